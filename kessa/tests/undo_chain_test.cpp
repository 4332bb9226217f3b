// Every kessa command that writes an image, one after another on one demo image: each
// undo gives back the image as it was before the last command, byte for byte and size
// included, until nothing is left to undo.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "demo/synthetic_disc.h"
#include "disc/journal/undo_journal.h"
#include "kessa/tests/demo_edits.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa::testing {
namespace {


class UndoChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyImage(PristineDemoImage(), image_);
    Save(file_, Pattern(3 * kUser - 100, 5));
    Save(dir_ / "readme.new", Pattern(3 * kUser + 5, 9));
  }

  // A unit dump with event 21 slot 2's level (the sixth column) made 99.
  void WriteEditedDump() {
    const Outcome dump = Kessa({"entd", "dump", P(image_), "-o", P(dir_ / "units.csv"), "--no-size-check"});
    ASSERT_EQ(dump.code, kExitOk) << dump.err;
    const Bytes bytes = ReadAll(dir_ / "units.csv");
    std::string csv(bytes.begin(), bytes.end());
    const std::size_t row = csv.find("\n21,2,");
    ASSERT_NE(row, std::string::npos);
    std::size_t cell = row + 1;
    for (int comma = 0; comma < 5; ++comma) cell = csv.find(',', cell) + 1;
    csv.replace(cell, csv.find(',', cell) - cell, "99");
    std::ofstream(dir_ / "edited.csv", std::ios::binary) << csv;
  }

  // A patch that writes three runs of new bytes into a copy of the image as it is now.
  void WritePatch() {
    CopyImage(image_, dir_ / "modified.img");
    for (const std::size_t sector : {40u, 41u, 5000u}) {
      WriteAt(dir_ / "modified.img", sector * kSector + 100, Pattern(300, static_cast<std::uint8_t>(sector)));
    }
    const Outcome made = Kessa({"patch", "make", P(image_), P(dir_ / "modified.img"), "-o", P(dir_ / "p.ppf")});
    ASSERT_EQ(made.code, kExitOk) << made.err;
  }

  toolkit::testing::TempDir dir_;
  std::filesystem::path image_ = dir_ / "kessa.img";
  std::filesystem::path file_ = dir_ / "file.bin";
};

TEST_F(UndoChainTest, EachUndoGivesBackTheImageBeforeTheLastWritingCommand) {
  const std::string image = P(image_), file = P(file_);
  struct Step {
    std::vector<std::string> args;
    std::function<void()> prepare;
  };
  const std::vector<Step> steps{
      {{"disc", "place", image, "30000", file, "--yes"}, {}},
      {{"entd", "set", image, "20", "3", "level=50", "brave=70", "--no-size-check"}, {}},
      {{"entd", "load", image, P(dir_ / "edited.csv"), "--no-size-check"}, [&] { WriteEditedDump(); }},
      {{"sprite", "replace", image, "0", file, "--yes"}, {}},
      {{"iso", "put", image, "/README.TXT", P(dir_ / "readme.new"), "--at", "end", "--yes"}, {}},
      {{"patch", "apply", image, P(dir_ / "p.ppf")}, [&] { WritePatch(); }},
      {{"disc", "place", image, "45000", file, "--yes", "--keep-tails"}, {}},  // leaves stale tails to fix
      {{"disc", "fix", image, "--yes"}, {}},
  };
  std::vector<ImageState> states{StateOf(image_)};
  for (const Step& step : steps) {
    if (step.prepare) step.prepare();
    if (HasFatalFailure()) return;
    const Outcome run = Kessa(step.args);
    ASSERT_EQ(run.code, kExitOk) << step.args[0] << ' ' << step.args[1] << ": " << run.err;
    states.push_back(StateOf(image_));
    ASSERT_NE(states.back(), states[states.size() - 2]) << step.args[0] << ' ' << step.args[1] << " changed nothing";
  }
  EXPECT_GT(states.back().size, states.front().size) << "the image grew";

  for (std::size_t step = steps.size(); step > 0; --step) {
    const Outcome undo = Kessa({"undo", image});
    const std::string& command = steps[step - 1].args[1];
    ASSERT_EQ(undo.code, kExitOk) << "undo of " << command << ": " << undo.err;
    ASSERT_TRUE(StateOf(image_) == states[step - 1]) << "undo of " << command << " did not give the image back";
  }
  const Outcome nothing = Kessa({"undo", image});
  EXPECT_EQ(nothing.code, kExitFailed);
  EXPECT_NE(nothing.err.find("nothing to undo"), std::string::npos) << nothing.err;
  EXPECT_TRUE(StateOf(image_) == states.front());
}

}  // namespace
}  // namespace kessa::testing
