// The texts of kessa's reports and refusals as a user reads them, from the program itself.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "kessa/tests/run_kessa.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa {
namespace {

using ::testing::HasSubstr;
using testing::ProgramRun;
using testing::RunProgram;

std::string Text(const std::filesystem::path& path) { return toolkit::PathText(path); }

// One demo workspace for the suite, and the list of files its making printed.
class CommandTextsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    workspace_ = new toolkit::testing::TempDir;
    made_ = new ProgramRun(RunProgram({"demo", Text(workspace_->path()), "--sectors", "60513"}));
  }
  static void TearDownTestSuite() {
    delete made_;
    delete workspace_;
  }
  static std::string Image() { return Text(workspace_->path() / "kessa.img"); }
  static const ProgramRun& Made() { return *made_; }

  toolkit::testing::TempDir dir_;

 private:
  static toolkit::testing::TempDir* workspace_;
  static ProgramRun* made_;
};
toolkit::testing::TempDir* CommandTextsTest::workspace_ = nullptr;
ProgramRun* CommandTextsTest::made_ = nullptr;

// The map bitmaps are named by the map number in hex, so "0 .. 77" are 120 files, not 78.
TEST_F(CommandTextsTest, TheDemoListSaysTheMapNamesAreHex) {
  ASSERT_EQ(Made().exit_code, 0) << Made().err;
  // 120 bitmaps of 288 x 288 at 8 bits: 14 + 40 header bytes, 256 x 4 palette bytes, 288 x 288 pixels.
  constexpr int kMapFileBytes = 14 + 40 + 256 * 4 + 288 * 288;
  EXPECT_THAT(Made().out, HasSubstr("  mapdata/0.bmp .. mapdata/77.bmp (120 files)  " + std::to_string(120 * kMapFileBytes) +
                                    " bytes  map bitmaps, maps 0 to 119 named in hex, 288 x 288, 8 bits\n"));
}

}  // namespace
}  // namespace kessa
