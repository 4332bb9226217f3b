// kessa sprite replace reads its sprite a chunk at a time: the image it leaves is the one
// the window's in-memory write leaves, a refusal never opens the sprite, and a pipe is
// read to its end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "relocate/sprelay_engine.h"
#include "relocate/sprite_command.h"
#include "disc/testing/open_recorder.h"
#include "relocate/tests/sprite_fixture.h"
#include "toolkit/testing/temp_dir.h"

namespace relocate {
namespace {

using ::testing::HasSubstr;
using testing::Bytes;
using testing::FixtureImage;
using testing::kUser;
using toolkit::cli::Arguments;
using toolkit::cli::kExitFailed;
using toolkit::cli::kExitOk;

constexpr std::uint32_t kImageSectors = 700;
constexpr std::size_t kChunk = 256 * kUser;

class SpriteReplaceStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_.SetRecord(0, 40, 18 * 2048);    // a 19-sector slot that the sprite may fill
    fixture_.SetRecord(1, 100, 400 * 2048);  // a file that already overruns its slot
    fixture_.Fill(40, 19, 0xA1);
    fixture_.Fill(100, 400, 0xB2);
  }

  // The fixture is a small stand-in for the game's image, so every action is told to take it.
  int Run(Arguments args, const toolkit::FileOpener& opener = {}) {
    args.push_back("--no-size-check");
    out_.str({});
    err_.str({});
    return cli::RunSpriteCommandWith(args, {out_, err_}, opener);
  }

  // The image the window's write leaves: the whole sprite read first, then written
  // through the in-memory path.
  Bytes WindowWrite(std::size_t position, std::optional<disc::Lba> at, const Bytes& sprite) {
    const auto image = dir_ / "window.img";
    const auto file = dir_ / "window.spr";
    fixture_.Save(image);
    EXPECT_TRUE(toolkit::WriteWholeFile(file, sprite).ok());
    {
      SprelaySession session;
      EXPECT_EQ(OpenSpriteImage(session, image).value(), Refusal::None);
      EXPECT_TRUE(OpenSpriteFile(session, file).ok());
      EXPECT_TRUE(SelectPosition(session, position).ok());
      if (at) {
        SetTargetSector(session, {*at, false});
        EXPECT_TRUE(PrepareTargetSector(session, {*at, false}).ok());
        EXPECT_EQ(ApplyTargetSector(session, true).value(), Refusal::None);
      }
      EXPECT_EQ(WriteSprite(session, true).value(), Refusal::None);
    }
    return testing::FileBytes(image);
  }

  FixtureImage fixture_{kImageSectors};
  toolkit::testing::TempDir dir_;
  std::filesystem::path image_ = dir_ / "image.img";
  std::filesystem::path sprite_ = dir_ / "new.spr";
  std::ostringstream out_;
  std::ostringstream err_;
};

struct StreamCase {
  const char* name;
  std::size_t position;
  std::optional<disc::Lba> at;
  std::size_t size;
  disc::Lba lba;  // where the sprite lands
};

TEST_F(SpriteReplaceStreamTest, TheStreamedWriteLeavesTheWindowsImage) {
  const StreamCase cases[] = {
      {"empty in place: the slot is cleared", 0, std::nullopt, 0, 40},
      {"in place, the rest of the slot cleared", 0, std::nullopt, 10 * kUser + 7, 40},
      {"in place over an overrun slot, past one chunk", 1, std::nullopt, kChunk + 37 * kUser - 5, 100},
      {"relocated, two chunks and a part", 0, disc::Lba{150}, 2 * kChunk + 3000, 150},
      {"relocated over the end: appended", 0, disc::Lba{600}, kChunk + 1, 600},
  };
  for (const StreamCase& c : cases) {
    const Bytes sprite = testing::SpriteBytes(c.size, static_cast<std::uint8_t>(c.position + 3));
    const Bytes expected = WindowWrite(c.position, c.at, sprite);
    fixture_.Save(image_);
    ASSERT_TRUE(toolkit::WriteWholeFile(sprite_, sprite).ok());
    Arguments args{"replace", image_.string(), std::to_string(c.position), sprite_.string(), "--yes", "--keep-tails"};
    if (c.at) args.insert(args.end(), {"--at", std::to_string(*c.at)});
    ASSERT_EQ(Run(args), kExitOk) << c.name << ": " << err_.str();
    const Bytes after = testing::FileBytes(image_);
    EXPECT_TRUE(after == expected) << c.name;
    // And independently of both writes: the sprite's bytes, then zeros to the sector's end.
    const auto sectors = static_cast<std::uint32_t>((c.size + kUser - 1) / kUser);
    Bytes padded = sprite;
    padded.resize(std::size_t{sectors} * kUser, 0);
    EXPECT_TRUE(testing::UserDataOf(after, c.lba, sectors) == padded) << c.name;
  }
}

using disc::testing::OpenRecorder;

TEST_F(SpriteReplaceStreamTest, ARefusedReplaceNeverOpensItsSprite) {
  fixture_.Save(image_);
  const Bytes before = testing::FileBytes(image_);
  OpenRecorder recorder{sprite_};
  struct Case {
    Arguments extra;
    std::size_t size;
    const char* message;
  };
  const Case cases[] = {
      {{}, 19 * kUser, "holds data; nothing written (pass --yes"},
      {{"--yes"}, 19 * kUser + 1, "the sprite needs 20 sectors but position 0 has 19 usable sectors"},
      {{"--at", "600"}, kChunk, "grows the image from 700 to 856 sectors"},
      {{"--at", "16", "--yes"}, 100, "would overlap"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(toolkit::WriteWholeFile(sprite_, testing::SpriteBytes(c.size)).ok());
    Arguments args{"replace", image_.string(), "0", sprite_.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Run(args, recorder.Opener()), kExitFailed) << c.message;
    EXPECT_THAT(err_.str(), HasSubstr(c.message));
  }
  EXPECT_EQ(recorder.opens, 0);
  EXPECT_TRUE(testing::FileBytes(image_) == before);
  ASSERT_EQ(Run({"replace", image_.string(), "0", sprite_.string(), "--yes"}, recorder.Opener()), kExitOk)
      << err_.str();
  EXPECT_EQ(recorder.opens, 1) << "the sprite is opened once, to be read";
}

#ifndef _WIN32
TEST_F(SpriteReplaceStreamTest, PipeInputIsReplacedInFull) {
  fixture_.Save(image_);
  const auto fifo = dir_ / "sprite.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Bytes sprite = testing::SpriteBytes(kChunk + 5 * kUser + 11);
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    out.write(reinterpret_cast<const char*>(sprite.data()), static_cast<std::streamsize>(sprite.size()));
  });
  const int replaced = Run({"replace", image_.string(), "0", fifo.string(), "--at", "200", "--yes"});
  writer.join();
  ASSERT_EQ(replaced, kExitOk) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("wrote " + std::to_string(sprite.size()) + " bytes (262 sectors) relocated at sector 200"));
  Bytes padded = sprite;
  padded.resize(262 * kUser, 0);
  EXPECT_TRUE(testing::UserDataOf(testing::FileBytes(image_), 200, 262) == padded);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "image.img.kessa-input")) << "the spool copy is removed";
  ASSERT_EQ(Run({"list", image_.string()}), kExitOk);
  EXPECT_THAT(out_.str(), ::testing::ContainsRegex("\n  0  S000\\.SPR +200 +" + std::to_string(sprite.size()) + " +19\n"));
}
#endif

}  // namespace
}  // namespace relocate
