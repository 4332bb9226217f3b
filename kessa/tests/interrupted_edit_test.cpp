// A patch apply or iso put killed at any change it makes to the disk: the next run of the
// same command, or kessa undo, leaves no unfinished edit behind, and undo then gives back
// the image as it was, byte for byte.
#include <gtest/gtest.h>

#include <sstream>

#include "demo/synthetic_disc.h"
#include "disc/journal/image_edit.h"
#include "disc/iso9660/iso9660_put.h"
#include "disc/iso9660/iso9660_reader.h"
#include "disc/patch/ppf_apply.h"
#include "disc/testing/faulty_files.h"
#include "kessa/tests/demo_edits.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa::testing {
namespace {

constexpr disc::Lba kPutAt = demo::kMinimumSectorCount + 1;  // past the end, after one empty sector

enum class Command { PatchApply, IsoPut };
enum class NextRun { SameCommand, Undo };

struct Case {
  const char* name;
  Command command;
  NextRun next;
};

class InterruptedEditTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    CopyImage(PristineDemoImage(), image_);
    original_ = StateOf(image_);
    CopyImage(image_, dir_ / "modified.img");
    for (const std::size_t sector : {40u, 41u, 5000u}) {
      WriteAt(dir_ / "modified.img", sector * kSector + 100, Pattern(600, static_cast<std::uint8_t>(sector)));
    }
    const Outcome made = Kessa({"patch", "make", P(image_), P(dir_ / "modified.img"), "-o", P(patch_)});
    ASSERT_EQ(made.code, kExitOk) << made.err;
    std::filesystem::remove(dir_ / "modified.img");
    Save(file_, Pattern(3 * kUser + 5, 9));
  }

  std::vector<std::string> CommandArgs(Command command) const {
    if (command == Command::PatchApply) return {"patch", "apply", P(image_), P(patch_)};
    return {"iso", "put", P(image_), "/README.TXT", P(file_), "--at", std::to_string(kPutAt), "--yes"};
  }

  // The command's own steps through an edit whose files fail as a killed process's would.
  toolkit::Status RunKilled(Command command, disc::testing::KillSwitch& kill) {
    std::ostringstream notices;
    auto edit = disc::ImageEdit::Begin(image_, {"killed", command == Command::PatchApply, kill.Opener()}, notices);
    if (!edit) return edit.error();
    toolkit::Status written = toolkit::Ok();
    if (command == Command::PatchApply) {
      auto bytes = toolkit::ReadWholeFile(patch_);
      if (!bytes) return bytes.error();
      auto patch = disc::ParsePpf(*bytes);
      if (!patch) return patch.error();
      written = disc::WritePpfRecords(*patch, **edit, disc::PpfSide::kNew);
    } else {
      auto volume = disc::iso::ReadVolume((*edit)->image());
      if (!volume) return volume.error();
      std::size_t entry = 0;
      while (entry < volume->entries.size() && volume->entries[entry].path != "/README.TXT") ++entry;
      if (entry == volume->entries.size()) return toolkit::MakeError(toolkit::ErrorCode::BadFormat, "no /README.TXT");
      auto source = toolkit::OpenFile(file_, toolkit::FileAccess::ReadShared);
      if (!source) return source.error();
      auto plan = disc::iso::PlanPut((*edit)->image(), *volume, entry, 3 * kUser + 5, disc::iso::PutTarget{false, kPutAt});
      if (!plan) return plan.error();
      written = disc::iso::WritePut(**edit, *volume, *plan, **source);
    }
    return written ? (*edit)->Commit() : written;
  }

  toolkit::testing::TempDir dir_;
  std::filesystem::path image_ = dir_ / "kessa.img";
  std::filesystem::path patch_ = dir_ / "p.ppf";
  std::filesystem::path file_ = dir_ / "readme.new";
  ImageState original_;
};

TEST_P(InterruptedEditTest, TheNextRunLeavesNoUnfinishedEditAndUndoGivesTheImageBack) {
  const Case& c = GetParam();
  const std::vector<std::string> args = CommandArgs(c.command);
  const ImageState done = [&] {
    EXPECT_EQ(Kessa(args).code, kExitOk);
    ImageState bytes = StateOf(image_);
    EXPECT_EQ(Kessa({"undo", P(image_)}).code, kExitOk);
    return bytes;
  }();
  ASSERT_TRUE(StateOf(image_) == original_);

  std::uint64_t kill_at = 0;
  for (;; ++kill_at) {
    disc::testing::KillSwitch kill(kill_at);
    const toolkit::Status run = RunKilled(c.command, kill);
    if (!kill.killed()) {
      ASSERT_TRUE(run.ok()) << toolkit::ErrorText(run.error());
      break;
    }
    ASSERT_FALSE(run.ok()) << "change " << kill_at;
    if (c.next == NextRun::SameCommand) {
      const Outcome again = Kessa(args);
      ASSERT_EQ(again.code, kExitOk) << "change " << kill_at << ": " << again.err;
      ASSERT_TRUE(StateOf(image_) == done) << "change " << kill_at;
    } else {
      // Undo rolls the killed edit back; it undoes it when its record was complete.
      const Outcome undo = Kessa({"undo", P(image_)});
      ASSERT_TRUE(StateOf(image_) == original_) << "change " << kill_at << ": " << undo.err;
      if (undo.code != kExitOk) {
        ASSERT_EQ(undo.code, kExitFailed);
        EXPECT_NE(undo.err.find("nothing to undo"), std::string::npos) << undo.err;
      }
    }
    // Whatever the next run did, it finished or rolled back the killed edit.
    std::ostringstream notices;
    ASSERT_TRUE(disc::ImageEdit::Recover(image_, {}, notices).ok());
    EXPECT_EQ(notices.str(), "") << "change " << kill_at << ": an unfinished edit was left behind";
    // Undo back to the original: each undo succeeds until it is reached, then nothing is left.
    for (int undos = 0; StateOf(image_) != original_; ++undos) {
      ASSERT_LT(undos, 3) << "change " << kill_at;
      const Outcome undo = Kessa({"undo", P(image_)});
      ASSERT_EQ(undo.code, kExitOk) << "change " << kill_at << ": " << undo.err;
    }
    const Outcome nothing = Kessa({"undo", P(image_)});
    ASSERT_EQ(nothing.code, kExitFailed) << "change " << kill_at;
    ASSERT_NE(nothing.err.find("nothing to undo"), std::string::npos) << nothing.err;
  }
  EXPECT_GT(kill_at, 4u) << "the edit is made of several journaled steps";
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Commands, InterruptedEditTest,
                         ::testing::Values(Case{"PatchApplyThenAgain", Command::PatchApply, NextRun::SameCommand},
                                           Case{"PatchApplyThenUndo", Command::PatchApply, NextRun::Undo},
                                           Case{"IsoPutThenAgain", Command::IsoPut, NextRun::SameCommand},
                                           Case{"IsoPutThenUndo", Command::IsoPut, NextRun::Undo}),
                         CaseName);

}  // namespace
}  // namespace kessa::testing
