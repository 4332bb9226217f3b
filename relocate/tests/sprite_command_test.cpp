#include "relocate/sprite_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "relocate/sprite_list_file.h"
#include "relocate/tests/sprite_fixture.h"
#include "toolkit/list_file.h"
#include "toolkit/testing/command_run.h"
#include "toolkit/testing/temp_dir.h"

namespace relocate {
namespace {

using ::testing::HasSubstr;
using testing::Bytes;
using testing::FixtureImage;
using testing::kUser;

using toolkit::testing::CommandRun;

// The fixture is a small stand-in for the game's image, so every action is told to take it.
CommandRun Sprite(toolkit::cli::Arguments args) {
  if (!args.empty() && args[0] != "--help") args.push_back("--no-size-check");
  return toolkit::testing::RunCommand(cli::RunSpriteCommand, args);
}

class SpriteCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_.SetRecord(0, 40, 18 * 2048);
    fixture_.Fill(40, 19, 0xA1);
    fixture_.Save(image_);
  }
  void SaveSprite(std::size_t size) {
    ASSERT_TRUE(toolkit::WriteWholeFile(sprite_, testing::SpriteBytes(size)).ok());
  }

  FixtureImage fixture_{80};
  toolkit::testing::TempDir dir_;
  std::string image_ = (dir_ / "image.img").string();
  std::string sprite_ = (dir_ / "new.spr").string();
};

TEST_F(SpriteCommandTest, HelpNamesTheActions) {
  const CommandRun run = Sprite({"--help"});
  EXPECT_EQ(run.code, toolkit::cli::kExitOk);
  EXPECT_THAT(run.out, HasSubstr("replace IMAGE POSITION FILE.spr [--at LBA] [--yes]"));
  EXPECT_THAT(run.out, HasSubstr("ferrolist IMAGE"));
}

TEST_F(SpriteCommandTest, ListShowsEveryPositionsRecordAndSlot) {
  const CommandRun run = Sprite({"list", image_});
  ASSERT_EQ(run.code, toolkit::cli::kExitOk) << run.err;
  EXPECT_THAT(run.out, HasSubstr("sprite directory at sector 22"));
  EXPECT_THAT(run.out, ::testing::ContainsRegex("\n  0  S000\\.SPR +40 +36864 +19\n"));
  EXPECT_THAT(run.out, ::testing::ContainsRegex("\n150  S150\\.SPR +1150 +15000 +23\n"));
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2 + 151);
}

TEST_F(SpriteCommandTest, FerrolistWritesTheListFile) {
  const CommandRun run = Sprite({"ferrolist", image_});
  ASSERT_EQ(run.code, toolkit::cli::kExitOk) << run.err;
  const Bytes bytes(run.out.begin(), run.out.end());
  auto list = toolkit::ParseListFile(bytes, kSpritePositions);
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->count, kSpritePositions - 1);
  EXPECT_EQ(list->slots[0], u"000 S000.SPR");
  EXPECT_EQ(list->slots[150], u"150 S150.SPR");
}

struct UsageCase {
  toolkit::cli::Arguments args;
  const char* message;
};

TEST_F(SpriteCommandTest, BadUsageIsRefusedAndChangesNothing) {
  SaveSprite(100);
  const UsageCase cases[] = {
      {{}, "missing action"},
      {{"shuffle", image_}, "unknown action"},
      {{"list"}, "list takes one IMAGE"},
      {{"replace", image_, "0"}, "replace takes IMAGE POSITION FILE.spr"},
      {{"replace", image_, "151", sprite_}, "POSITION must be"},
      {{"replace", image_, "-1", sprite_}, "POSITION must be"},
      {{"replace", image_, "0", sprite_, "--at", "15"}, "--at needs"},
      {{"replace", image_, "0", sprite_, "--at", "230101"}, "--at needs"},
      {{"replace", image_, "0", sprite_, "--at"}, "--at needs"},
      {{"replace", image_, "0", sprite_, "--force"}, "unknown option"},
  };
  for (const UsageCase& c : cases) {
    const CommandRun run = Sprite(c.args);
    EXPECT_EQ(run.code, toolkit::cli::kExitUsage) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  EXPECT_EQ(testing::FileBytes(image_), fixture_.bytes());
}

TEST_F(SpriteCommandTest, ReplaceInPlaceAsksForYesOverData) {
  SaveSprite(19 * 2048);
  const CommandRun refused = Sprite({"replace", image_, "0", sprite_});
  EXPECT_EQ(refused.code, toolkit::cli::kExitFailed);
  // Sectors 40 to 57 hold the sprite it replaces, which is not asked about; 58 is not its own.
  EXPECT_THAT(refused.err, HasSubstr("sector 58 holds data; nothing written (pass --yes"));
  EXPECT_EQ(testing::FileBytes(image_), fixture_.bytes());

  const CommandRun done = Sprite({"replace", image_, "0", sprite_, "--yes"});
  ASSERT_EQ(done.code, toolkit::cli::kExitOk) << done.err;
  EXPECT_THAT(done.out, HasSubstr("in place at sector 40"));
  Bytes expected = testing::SpriteBytes(19 * 2048);
  EXPECT_EQ(testing::UserDataOf(testing::FileBytes(image_), 40, 19), expected);
}

TEST_F(SpriteCommandTest, ReplaceInPlaceKeepsTheSizeRule) {
  SaveSprite(19 * 2048 + 1);
  const CommandRun run = Sprite({"replace", image_, "0", sprite_, "--yes"});
  EXPECT_EQ(run.code, toolkit::cli::kExitFailed);
  EXPECT_THAT(run.err, HasSubstr("the sprite needs 20 sectors but position 0 has 19 usable sectors"));
  EXPECT_EQ(testing::FileBytes(image_), fixture_.bytes());
}

TEST_F(SpriteCommandTest, ReplaceAtRelocatesAndRecordsTheNewExtent) {
  SaveSprite(25 * 2048 - 3);
  const CommandRun refused = Sprite({"replace", image_, "0", sprite_, "--at", "45"});
  EXPECT_EQ(refused.code, toolkit::cli::kExitFailed);
  // Of 45 to 69, the sprite's own old sectors (up to 57) are not asked about.
  EXPECT_THAT(refused.err, HasSubstr("sectors 58 to 69 hold data; nothing written (pass --yes"));
  EXPECT_EQ(testing::FileBytes(image_), fixture_.bytes());

  // Sectors 60 to 84 are free; the last five lie past the end of the image, so the
  // image grows, which needs --yes.
  const CommandRun growing = Sprite({"replace", image_, "0", sprite_, "--at", "60"});
  EXPECT_EQ(growing.code, toolkit::cli::kExitFailed);
  EXPECT_THAT(growing.err, HasSubstr("grows the image from 80 to 85 sectors (by 5 sectors, 11760 bytes)"));
  EXPECT_EQ(testing::FileBytes(image_), fixture_.bytes());
  const CommandRun done = Sprite({"replace", image_, "0", sprite_, "--at", "60", "--yes"});
  ASSERT_EQ(done.code, toolkit::cli::kExitOk) << done.err;
  EXPECT_THAT(done.out, HasSubstr("relocated at sector 60"));
  const Bytes after = testing::FileBytes(image_);
  Bytes expected = testing::SpriteBytes(25 * 2048 - 3);
  expected.resize(25 * kUser, 0);
  EXPECT_EQ(testing::UserDataOf(after, 60, 25), expected);
  const CommandRun listed = Sprite({"list", image_});
  EXPECT_THAT(listed.out, ::testing::ContainsRegex("\n  0  S000\\.SPR +60 +51197 +19\n"));
}

TEST_F(SpriteCommandTest, AnImageOfAnotherDiscIsRefused) {
  fixture_.SetLocation(5'000'000);
  fixture_.Save(image_);
  SaveSprite(100);
  for (const toolkit::cli::Arguments& args :
       {toolkit::cli::Arguments{"list", image_}, toolkit::cli::Arguments{"replace", image_, "0", sprite_, "--yes"}}) {
    const CommandRun run = Sprite(args);
    EXPECT_EQ(run.code, toolkit::cli::kExitFailed) << args[0];
    EXPECT_THAT(run.err, HasSubstr("sprite directory")) << args[0];
  }
  EXPECT_EQ(testing::FileBytes(image_), fixture_.bytes());
}

TEST_F(SpriteCommandTest, MissingFilesAreReportedInEnglish) {
  const CommandRun run = Sprite({"replace", image_, "0", (dir_ / "absent.spr").string(), "--yes"});
  EXPECT_EQ(run.code, toolkit::cli::kExitFailed);
  EXPECT_THAT(run.err, HasSubstr("cannot open"));
  EXPECT_EQ(testing::FileBytes(image_), fixture_.bytes());
}

}  // namespace
}  // namespace relocate
