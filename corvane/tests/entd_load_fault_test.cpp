// entd load writes four files in one journaled edit: a process killed at any of its
// changes leaves an image that undo, or the next command, makes whole again, and a
// journal that cannot be written refuses the load before the image changes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corvane/entd_command.h"
#include "corvane/tests/test_image.h"
#include "disc/testing/faulty_files.h"
#include "disc/commands/undo_command.h"
#include "disc/journal/undo_journal.h"
#include "toolkit/testing/temp_dir.h"

namespace corvane {
namespace {

using testing::Bytes;
using toolkit::cli::kExitFailed;
using toolkit::cli::kExitOk;

class EntdLoadFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    original_ = testing::PatternWindow(image_);
    // One unit in each of the four files (128 events each).
    std::ofstream(Csv(), std::ios::binary) << "event,slot,level\n20,3,77\n150,3,77\n300,3,77\n480,3,77\n";
  }

  void Reset() {
    std::filesystem::remove(image_);
    std::filesystem::remove(disc::UndoJournalPath(image_));
    testing::MakeImage(image_, testing::kSmallestImage);
  }
  int Load(const toolkit::FileOpener& opener = {}) {
    return Entd({"load", Image(), Csv(), "--no-size-check"}, opener);
  }
  int Entd(const toolkit::cli::Arguments& args, const toolkit::FileOpener& opener = {}) {
    err_.str({});
    return cli::RunEntdCommandWith(args, {out_, err_}, opener);
  }
  int Undo() {
    err_.str({});
    return disc::cli::RunUndoCommand({Image()}, {out_, err_});
  }
  // The sectors an edit can change, and the image's size.
  void ExpectImage(const Bytes& window, const std::string& when) {
    EXPECT_EQ(std::filesystem::file_size(image_), testing::kSmallestImage) << when;
    EXPECT_TRUE(testing::PatternWindow(image_) == window) << when << ": " << err_.str();
  }
  std::string Image() const { return toolkit::PathText(image_); }
  std::string Csv() const { return toolkit::PathText(dir_ / "units.csv"); }

  toolkit::testing::TempDir dir_;
  std::filesystem::path image_ = dir_ / "kessa.img";
  Bytes original_;
  std::ostringstream out_, err_;
};

TEST_F(EntdLoadFaultTest, AKillAtAnyChangeIsUndoneOrRolledBackByTheNextCommand) {
  ASSERT_EQ(Load(), kExitOk) << err_.str();
  const Bytes loaded = testing::PatternWindow(image_);
  for (const std::size_t event : {20, 150, 300, 480}) {
    const std::size_t store = event * 640 + 3 * 40 + 3;  // slot 3's level
    const disc::Lba lba = kEntityFiles[0].first_lba + static_cast<disc::Lba>(store / 2048);
    ASSERT_EQ(testing::ReadRange(image_, disc::UserDataOffset(lba) + store % 2048, 1).at(0), 77) << event;
  }
  std::uint64_t kill_at = 0;
  for (;; ++kill_at) {
    Reset();
    disc::testing::KillSwitch kill(kill_at);
    const int code = Load(kill.Opener());
    if (!kill.killed()) {
      ASSERT_EQ(code, kExitOk) << err_.str();
      break;
    }
    ASSERT_EQ(code, kExitFailed) << "change " << kill_at;
    const std::string when = "change " + std::to_string(kill_at);
    if (kill_at % 2 == 0) {
      Undo();
      ExpectImage(original_, when + ", then undo");
    } else {
      ASSERT_EQ(Load(), kExitOk) << when << ": " << err_.str();
      ExpectImage(loaded, when + ", then load again");
    }
  }
  EXPECT_GT(kill_at, 4u) << "the four files and the journal are several changes";
  EXPECT_TRUE(testing::ZeroOutsideWindow(image_));
}

TEST_F(EntdLoadFaultTest, AFullDiskUnderTheJournalRefusesBeforeAnyByteChanges) {
  // Half of the record the load makes: room enough for its start, not for its end.
  Reset();
  ASSERT_EQ(Load(), kExitOk) << err_.str();
  const std::uint64_t record = std::filesystem::file_size(disc::UndoJournalPath(image_));
  for (const std::uint64_t room : {std::uint64_t{0}, std::uint64_t{30}, std::uint64_t{100}, record / 2}) {
    Reset();
    const std::string when = "room " + std::to_string(room);
    EXPECT_EQ(Load(disc::testing::FullDiskFor(".kessa-undo", room)), kExitFailed) << when;
    EXPECT_NE(err_.str().find("No space left on device"), std::string::npos) << err_.str();
    ExpectImage(original_, when);
    EXPECT_EQ(Undo(), kExitFailed) << when << ": nothing to undo";
    ExpectImage(original_, when + ", then undo");
  }
}

}  // namespace
}  // namespace corvane
