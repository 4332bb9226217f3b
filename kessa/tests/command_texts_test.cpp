// The texts of kessa's reports and refusals as a user reads them, from the program itself.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kessa/tests/run_kessa.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa {
namespace {

using ::testing::HasSubstr;
using testing::ProgramRun;
using testing::Redirections;
using testing::RunProgram;
using Args = std::vector<std::string>;

std::string Text(const std::filesystem::path& path) { return toolkit::PathText(path); }

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Redirections FromStandardInput(const std::filesystem::path& path) {
  Redirections redirect;
  redirect.stdin_path = path;
  return redirect;
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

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
  static std::filesystem::path Workspace() { return workspace_->path(); }
  static const ProgramRun& Made() { return *made_; }
  // A copy of the demo image that a test may write.
  std::string WritableImage() {
    const auto copy = dir_.path() / "copy.img";
    std::filesystem::copy_file(Image(), copy);
    return Text(copy);
  }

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

struct TextCase {
  Args args;
  int exit_code;
  std::string out;  // the whole standard output
  std::string err;  // what standard error holds
};

void ExpectTexts(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    const ProgramRun run = RunProgram(c.args);
    std::string command;
    for (const std::string& arg : c.args) command += " " + arg;
    EXPECT_EQ(run.exit_code, c.exit_code) << command << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << command;
    EXPECT_THAT(run.err, HasSubstr(c.err)) << command;
  }
}

// A count of one and a run of one sector read in the singular.
TEST_F(CommandTextsTest, OneSectorIsNamedInTheSingular) {
  const std::string out = Text(dir_.path() / "read.bin");
  const std::string image = WritableImage();
  const std::string small = Text(dir_.path() / "small.bin");
  const std::string two = Text(dir_.path() / "two.bin");
  WriteAll(small, std::string(100, 'x'));
  WriteAll(two, std::string(2049, 'y'));
  ExpectTexts({
      {{"disc", "read", Image(), "30", "1", "-o", out}, 0, "read 1 sector (2048 bytes) from sector 30 to " + out + "\n", ""},
      {{"disc", "read", Image(), "30", "2", "-o", out}, 0, "read 2 sectors (4096 bytes) from sector 30 to " + out + "\n", ""},
      {{"disc", "read", Image(), "60513", "1"}, 1, "", "sector 60513 is not inside the image (60513 sectors)\n"},
      {{"disc", "read", Image(), "60512", "2"}, 1, "", "sectors 60512 to 60513 are not all inside the image (60513 sectors)\n"},
      // sector 16 holds the primary volume descriptor
      {{"disc", "place", image, "16", small}, 1, "", "sector 16 holds data; nothing written (pass --yes to overwrite it)\n"},
      {{"disc", "place", image, "16", two}, 1, "", "sectors 16 to 17 hold data; nothing written (pass --yes to overwrite them)\n"},
      {{"disc", "place", image, "16", small, "--yes"}, 0, "wrote 100 bytes (1 sector) at sector 16\n", ""},
      {{"disc", "place", image, "16", two, "--yes"}, 0, "wrote 2049 bytes (2 sectors) at sector 16\n", ""},
  });
}

// The game size line names the image's own size beside the game's.
TEST_F(CommandTextsTest, TheGameSizeLineSaysWhatSizeTheImageIsAndWhatIsExpected) {
  const std::filesystem::path game_size = dir_.path() / "game";
  const ProgramRun made = RunProgram({"demo", Text(game_size), "-q"});  // the game's 230151 sectors
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // 60513 and 230151 sectors of 2352 bytes
  const ProgramRun small = RunProgram({"disc", "info", Image()});
  EXPECT_THAT(small.out, HasSubstr("\ngame size: no (this image is 142326576 bytes, the game's 541315152)\n"));
  const ProgramRun full = RunProgram({"disc", "info", Text(game_size / "kessa.img")});
  EXPECT_THAT(full.out, HasSubstr("\ngame size: yes (541315152 bytes)\n"));
}

// An IMAGE is read at any offset and written in place, which standard input cannot be:
// "-" is refused by name, with the image on standard input left unread.
TEST_F(CommandTextsTest, StandardInputAsAnImageIsRefusedByName) {
  const std::string out = Text(dir_.path() / "out");
  const std::vector<Args> commands = {
      {"disc", "info", "-"},
      {"disc", "read", "-", "16", "1", "-o", out},
      {"disc", "verify", "-"},
      {"disc", "place", "-", "16", Text(Workspace() / "unit.bin")},
      {"iso", "ls", "-"},
      {"iso", "get", "-", "/SYSTEM.CNF", "-o", out},
      {"entd", "show", "-", "0", "0"},
      {"sprite", "list", "-"},
      {"patch", "make", "-", Image(), "-o", out},
      {"patch", "make", Image(), "-", "-o", out},
      {"undo", "-"},
  };
  for (const Args& args : commands) {
    std::string command;
    for (const std::string& arg : args) command += " " + arg;
    const ProgramRun run = RunProgram(args, FromStandardInput(Image()));
    EXPECT_EQ(run.exit_code, 1) << command << "\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr(": IMAGE must be a file, not standard input (a file named - is ./-)\n")) << command;
    EXPECT_FALSE(std::filesystem::exists(out)) << command;
  }
}

// A sprite file is read whole, so it may come from standard input.
TEST_F(CommandTextsTest, SheetSplitReadsTheSpriteFromStandardInput) {
  const std::filesystem::path sprite = dir_.path() / "demo.spr";
  const ProgramRun built = RunProgram({"sheet", "build", "-o", Text(sprite), "--attack", Text(Workspace() / "bitmaps/attack.bmp"),
                                       "--wait", Text(Workspace() / "bitmaps/wait.bmp"), "-q"});
  ASSERT_EQ(built.exit_code, 0) << built.err;
  const ProgramRun by_name = RunProgram({"sheet", "split", Text(sprite), Text(dir_.path() / "named"), "-q"});
  ASSERT_EQ(by_name.exit_code, 0) << by_name.err;
  const ProgramRun streamed =
      RunProgram({"sheet", "split", "-", Text(dir_.path() / "streamed"), "--kind", "spr", "-q"}, FromStandardInput(sprite));
  ASSERT_EQ(streamed.exit_code, 0) << streamed.err;
  for (const char* part : {"attack.bmp", "wait.bmp"}) {
    EXPECT_EQ(ReadAll(dir_.path() / "streamed" / part), ReadAll(dir_.path() / "named" / part)) << part;
    EXPECT_FALSE(ReadAll(dir_.path() / "streamed" / part).empty()) << part;
  }
  const ProgramRun unnamed = RunProgram({"sheet", "split", "-", Text(dir_.path() / "unnamed")}, FromStandardInput(sprite));
  EXPECT_EQ(unnamed.exit_code, 2);
  EXPECT_THAT(unnamed.err, HasSubstr("standard input has no name to tell SPR from SP2: give --kind spr or --kind sp2"));
}

}  // namespace
}  // namespace kessa
