// The rules every kessa command keeps, checked on the program itself: a bad argument
// exits 2 with one line and where to look; -q leaves nothing on the screen after a
// success; the command list's columns; one key style in every JSON report, each key
// listed in docs/json-reports.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "demo/testing/libcdio_tools.h"
#include "kessa/tests/run_kessa.h"
#include "toolkit/file.h"
#include "toolkit/testing/json_reader.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using toolkit::testing::JsonValue;
using toolkit::testing::ParseJson;
using Args = std::vector<std::string>;

std::string Text(const std::filesystem::path& path) { return toolkit::PathText(path); }

// Binary mode keeps the bytes as they are, so two results can be compared as strings. A file that
// cannot be opened reads as an empty string, without an error of its own.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether two files hold the same bytes, compared by cmp (images are too large to read here).
bool SameFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
  // A file that cmp cannot open also counts as different, because cmp exits above 0 for it too.
  return demo::testing::RunShell("cmp -s " + demo::testing::ShellQuote(a) + " " + demo::testing::ShellQuote(b)).exit_code == 0;
}

// Puts the arguments in one line for failure messages, such as "disc info x.img". Nothing is
// quoted, so the result is for reading and not for a shell.
std::string Joined(const Args& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

// Gives each test its own directory with a demo workspace made by kessa itself. Tests that write
// should work on a copy of the image, since Image() is the untouched original that the copies are
// compared with.
class CommandRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The image has sectors 0 to 60512. The growth test and the sector range test count on 60513
    // being the first sector past the end, so a new size here means new numbers there. If this run
    // fails, the ASSERT in SetUp keeps the test body from running.
    const ProgramRun made = RunProgram({"demo", Text(Workspace()), "--sectors", "60513", "-q"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  std::filesystem::path Workspace() const { return dir_ / "ws"; }
  std::string Image() const { return Text(Workspace() / "kessa.img"); }
  // Only builds the path; nothing is created, so a test can also use it to name a file that must
  // not appear.
  std::string In(const std::string& name) const { return Text(dir_ / name); }
  // A sparse copy of the demo image under name.
  std::string CopyOfImage(const std::string& name) const {
    // At 2352 bytes a sector the image is about 142 MB, and several tests make more than one copy.
    // Sparse copying leaves the zero blocks as holes, which saves disk space and time.
    const auto copied = demo::testing::RunShell("cp --sparse=always " + demo::testing::ShellQuote(Image()) + " " +
                                                demo::testing::ShellQuote(dir_ / name));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a string.
    EXPECT_EQ(copied.exit_code, 0) << copied.output;
    return In(name);
  }

  toolkit::testing::TempDir dir_;
};

// Runs each bad command line and checks the whole shape of the answer: "kessa HELP: reason", then
// "see kessa help HELP", exit code 2 and nothing on standard output.
TEST_F(CommandRulesTest, ABadArgumentExitsTwoWithOneLineAndTheHelpToRead) {
  const std::string image = Image();
  const std::string unit = Text(Workspace() / "unit.bin");
  struct Case {
    Args args;
    std::string help;  // what "see kessa help ..." names
  };
  // The help named is as exact as the arguments allow. An action that is missing or unknown points
  // to the command ("disc frobnicate" to "disc"), while a known action with a bad argument points
  // to that action ("disc info --bogus" to "disc info"). A new action belongs in this list with at
  // least one bad call.
  const Case cases[] = {
      {{"disc"}, "disc"},
      {{"disc", "frobnicate", image}, "disc"},
      {{"disc", "info", image, "--bogus"}, "disc info"},
      {{"disc", "read", image, "x", "1"}, "disc read"},
      {{"disc", "place", image, "16"}, "disc place"},
      {{"disc", "verify", image, "--from", "x"}, "disc verify"},
      {{"disc", "fix", image, "--count"}, "disc fix"},
      {{"iso", "ls"}, "iso ls"},
      {{"iso", "put", image, "/README.TXT", In("x"), "--at", "x"}, "iso put"},
      {{"iso", "frobnicate"}, "iso"},
      {{"patch", "apply", image}, "patch apply"},
      {{"patch", "make", image, image}, "patch make"},
      {{"patch", "frobnicate"}, "patch"},
      {{"patch", "check", image, In("p.ppf")}, "patch check"},
      {{"diff", image}, "diff"},
      {{"undo"}, "undo"},
      {{"undo", image, "--bogus"}, "undo"},
      {{"undo", image, image}, "undo"},
      {{"undo", "--list", "--forget", image}, "undo"},
      {{"entd"}, "entd"},
      {{"entd", "show", image, "512", "--no-size-check"}, "entd show"},
      {{"entd", "set", image, "0", "0", "level", "--no-size-check"}, "entd set"},
      {{"entd", "set", image, "0", "0", "colour=1", "--no-size-check"}, "entd set"},
      {{"entd", "frobnicate"}, "entd"},
      {{"sprite"}, "sprite"},
      {{"sprite", "replace", image, "151", In("x.spr")}, "sprite replace"},
      {{"sheet", "build"}, "sheet build"},
      {{"sheet", "split", In("x.bmp"), In("out")}, "sheet split"},
      {{"unitimage", "palette", unit, "82", In("x.pal")}, "unitimage palette"},
      {{"unitimage", "import", unit}, "unitimage import"},
      {{"unitimage", "export", unit, In("out"), "--palette", "4"}, "unitimage export"},
      {{"demo"}, "demo"},
      {{"demo", In("ws2"), "--sectors", "5"}, "demo"},
      {{"build", "--bogus"}, "build"},
      {{"iso", "free"}, "iso free"},
      {{"iso", "get", image}, "iso get"},
      {{"patch", "info"}, "patch info"},
      {{"patch", "undo", image}, "patch undo"},
      {{"patch", "diff", image}, "patch diff"},
      {{"patch", "merge", image, In("p.ppf")}, "patch merge"},
      {{"sprite", "list", image, "--bogus"}, "sprite list"},
      {{"entd", "dump", image, "--bogus"}, "entd dump"},
      {{"sheet", "frobnicate"}, "sheet"},
      {{"unitimage", "frobnicate"}, "unitimage"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(c.args);
    EXPECT_EQ(run.exit_code, 2) << Joined(c.args) << ": " << run.err;
    const std::string prefix = "kessa " + c.help + ": ";
    const std::string ending = "\nsee kessa help " + c.help + "\n";
    // Stops the test before the substr calls below: with a shorter text the subtraction of the
    // ending's size could wrap around. Being strictly longer also means that some reason stands
    // between prefix and ending.
    ASSERT_GT(run.err.size(), prefix.size() + ending.size()) << Joined(c.args) << ": " << run.err;
    EXPECT_EQ(run.err.substr(0, prefix.size()), prefix) << Joined(c.args) << ": " << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - ending.size()), ending) << Joined(c.args) << ": " << run.err;
    // One newline ends the reason and one ends the hint. The first of them is the one that ending
    // starts with, so a reason that runs over two lines gives 3 and fails.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << Joined(c.args) << ": " << run.err;
    EXPECT_EQ(run.out, "") << Joined(c.args);
  }
  // Bad usage has to be found before any output is made: ws2 was named to demo, and out to sheet
  // split and unitimage export.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ws2"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

// Every command that succeeds with a line saying what it did, in an order in which each
// finds what the ones before made; IMAGE, WS and DIR stand for the image, the demo
// workspace and this test's directory.
std::vector<Args> SucceedingCommands() {
  // DIR/unit.bin is made by no command here, so the caller has to copy it in first. The order
  // matters: disc read writes the sectors.bin that disc place puts back, patch make writes the
  // mod.ppf that merge, undo and apply take, and unitimage export fills the DIR/units that the
  // last import reads. The patch is made with --undo so that patch undo has the old data. The
  // entry with "-o -" must keep "-" and "--undo" as its last two arguments, because the quiet test
  // knows it by them.
  return {
      {"disc", "read", "IMAGE", "16", "2", "-o", "DIR/sectors.bin"},
      {"disc", "place", "IMAGE", "50000", "DIR/sectors.bin"},
      {"disc", "fix", "IMAGE"},
      {"iso", "get", "IMAGE", "/README.TXT", "-o", "DIR/readme.txt"},
      {"iso", "lbalist", "IMAGE", "-o", "DIR/list.txt"},
      {"iso", "put", "IMAGE", "/README.TXT", "DIR/readme.txt", "--yes"},
      {"entd", "set", "IMAGE", "0", "0", "level=5", "--no-size-check"},
      {"entd", "dump", "IMAGE", "-o", "DIR/units.csv", "--no-size-check"},
      {"entd", "load", "IMAGE", "DIR/units.csv", "--no-size-check"},
      {"entd", "export", "IMAGE", "DIR/entd", "--no-size-check"},
      {"sprite", "replace", "IMAGE", "2", "DIR/readme.txt", "--yes"},
      {"undo", "IMAGE"},
      {"patch", "make", "WS/kessa.img", "IMAGE", "-o", "DIR/mod.ppf", "--undo"},
      {"patch", "make", "WS/kessa.img", "IMAGE", "-o", "-", "--undo"},
      {"patch", "merge", "WS/kessa.img", "DIR/mod.ppf", "DIR/mod.ppf", "-o", "DIR/all.ppf"},
      {"patch", "undo", "IMAGE", "DIR/mod.ppf"},
      {"patch", "apply", "IMAGE", "DIR/mod.ppf"},
      {"undo", "--forget", "IMAGE"},
      {"sheet", "build", "-o", "DIR/x.spr", "--wait", "WS/bitmaps/wait.bmp"},
      {"sheet", "split", "DIR/x.spr", "DIR/split"},
      {"unitimage", "export", "DIR/unit.bin", "DIR/units"},
      {"unitimage", "palette", "DIR/unit.bin", "62", "WS/palettes/grey.pal"},
      {"unitimage", "import", "DIR/unit.bin", "0", "WS/bitmaps/unit24x40.bmp"},
      {"unitimage", "import", "DIR/unit.bin", "DIR/units"},
      {"demo", "DIR/demo", "--sectors", "60513"},
      {"build", "DIR/demo/mod/kessa-mod.toml"},
  };
}

// The commands with IMAGE, WS and DIR put in; standard output of "-o -" goes to a file.
std::vector<Args> Filled(const std::vector<Args>& commands, const std::string& image, const std::string& workspace,
                         const std::string& dir) {
  std::vector<Args> filled;
  // args is a copy, so the words can be replaced in place without touching the caller's list.
  for (Args args : commands) {
    for (std::string& arg : args) {
      // The first pair spells out its type and the other two take it from there; a plain brace
      // list would not compile.
      for (const auto& [name, value] : {std::pair{"IMAGE", image}, {"WS", workspace}, {"DIR", dir}}) {
        // Only a word at the start of an argument is replaced, and what follows it is kept: with
        // dir "/tmp/t/told", "DIR/x.spr" becomes "/tmp/t/told/x.spr". An argument such as
        // "/README.TXT" passes unchanged.
        if (arg.rfind(name, 0) == 0) arg = value + arg.substr(std::string_view(name).size());
      }
    }
    filled.push_back(args);
  }
  return filled;
}

// Text without its warning lines, which -q keeps.
std::string WithoutWarnings(const std::string& text) {
  // Works line by line: a line containing ": warning: " is dropped and the others are joined
  // again, each with a newline. Empty text stays empty, which is what the quiet test compares
  // with.
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": warning: ") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

// Runs the whole list twice, command by command, once speaking and once with -q. Each side has its
// own image copy and directory, so both start from the same state and neither sees what the other
// wrote.
TEST_F(CommandRulesTest, QuietLeavesNothingOnTheScreenAfterEverySuccess) {
  std::filesystem::create_directories(dir_ / "told");
  std::filesystem::create_directories(dir_ / "quiet");
  for (const char* run_dir : {"told", "quiet"}) {
    // The unitimage commands change unit.bin where it lies, so each side needs its own copy and
    // the workspace keeps the original for other uses.
    std::filesystem::copy_file(Workspace() / "unit.bin", dir_ / run_dir / "unit.bin");
  }
  const std::vector<Args> told =
      Filled(SucceedingCommands(), CopyOfImage("told.img"), Text(Workspace()), In("told"));
  const std::vector<Args> quiet =
      Filled(SucceedingCommands(), CopyOfImage("quiet.img"), Text(Workspace()), In("quiet"));
  for (std::size_t i = 0; i < told.size(); ++i) {
    // True only for the patch written to standard output. The other patch make also ends in
    // "--undo", but has a file path before it. The index cannot go below zero, since the shortest
    // commands in the list have two arguments.
    const bool to_stdout = told[i].back() == "--undo" && told[i][told[i].size() - 2] == "-";
    // Sends the patch bytes to a file, so that they are not taken for a message on the screen.
    const testing::Redirections data{"/dev/null", dir_ / "data.out"};
    // Without -q each says what it did; the same run under -q says nothing at all.
    const ProgramRun spoken = to_stdout ? RunProgram(told[i], data) : RunProgram(told[i]);
    ASSERT_EQ(spoken.exit_code, 0) << Joined(told[i]) << ": " << spoken.err;
    // When standard output carries the patch, the line saying what was done has to come on
    // standard error, so that is where it is looked for.
    EXPECT_FALSE((to_stdout ? spoken.err : spoken.out).empty()) << Joined(told[i]);
    // quiet[i] is the same command as told[i] with other paths. Here -q stands before the command
    // name, a place where only RunKessa can take it out, as the first argument left must be the
    // command.
    Args with_q = quiet[i];
    with_q.insert(with_q.begin(), "-q");
    const ProgramRun silent = to_stdout ? RunProgram(with_q, data) : RunProgram(with_q);
    ASSERT_EQ(silent.exit_code, 0) << Joined(with_q) << ": " << silent.err;
    EXPECT_EQ(silent.out, "") << Joined(with_q);
    // Warnings may stay under -q, so they are taken out before the check; any other line on
    // standard error fails it.
    EXPECT_EQ(WithoutWarnings(silent.err), "") << Joined(with_q);
  }
  // The two runs did the same work.
  EXPECT_EQ(ReadText(dir_ / "told" / "unit.bin"), ReadText(dir_ / "quiet" / "unit.bin"));
  EXPECT_EQ(ReadText(dir_ / "told" / "x.spr"), ReadText(dir_ / "quiet" / "x.spr"));
}

// Whether text from a terminal redraws a line: a carriage return not ending a line (the
// terminal ends every line with CR LF).
bool RedrawsALine(const std::string& text) {
  // "10%\r20%\r\n" is a redraw because a 2 follows the first carriage return; "done\r\n" is not. A
  // carriage return as the very last character counts as a redraw, and testing for that first
  // keeps the index in range.
  for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
    if (at + 1 >= text.size() || text[at + 1] != '\n') return true;
  }
  return false;
}

// On a terminal the long commands redraw a progress line; -q leaves only their reports.
TEST_F(CommandRulesTest, QuietSilencesEveryProgressLineOnATerminal) {
  // kessa shows progress only if descriptor 2 is a terminal, so these runs go through
  // RunOnTerminal.
  const std::string image = Image();
  const std::string copy = CopyOfImage("copy.img");
  const std::string manifest = Text(Workspace() / "mod" / "kessa-mod.toml");
  // copy has the same bytes as image. The last two commands therefore compare equal images, and
  // must still show progress and exit 0.
  const Args reports[] = {
      {"disc", "verify", image},
      {"disc", "info", image, "--hash"},
      {"diff", image, copy},
      {"patch", "make", image, copy, "-o", In("same.ppf")},
  };
  for (const Args& args : reports) {
    const ProgramRun shown = testing::RunOnTerminal(args);
    EXPECT_EQ(shown.exit_code, 0) << Joined(args) << ": " << shown.out;
    // Without this check the quiet half would also pass for a command that never shows any
    // progress.
    EXPECT_TRUE(RedrawsALine(shown.out)) << Joined(args) << " shows no progress";
    Args quiet = args;
    quiet.insert(quiet.begin(), "-q");
    const ProgramRun silent = testing::RunOnTerminal(quiet);
    EXPECT_EQ(silent.exit_code, 0) << Joined(quiet) << ": " << silent.out;
    // A report is still printed under -q, so the output need not be empty here; it only must not
    // redraw a line.
    EXPECT_FALSE(RedrawsALine(silent.out)) << Joined(quiet) << ": " << silent.out;
  }
  // A build's progress is a line a step: under -q nothing is left.
  const ProgramRun built = testing::RunOnTerminal({"build", manifest, "--check"});
  EXPECT_EQ(built.exit_code, 0) << built.out;
  EXPECT_NE(built.out.find("check passed"), std::string::npos) << built.out;
  const ProgramRun quiet_build = testing::RunOnTerminal({"-q", "build", manifest, "--check"});
  EXPECT_EQ(quiet_build.exit_code, 0) << quiet_build.out;
  EXPECT_EQ(quiet_build.out, "");
}

TEST_F(CommandRulesTest, TheCommandListLinesUpAfterTheLongestName) {
  const ProgramRun help = RunProgram({"--help"});
  ASSERT_EQ(help.exit_code, 0);
  // 10 is the length of "commands:\n", so reading starts at the first row of the list.
  std::istringstream lines(help.out.substr(help.out.find("commands:\n") + 10));
  std::vector<std::pair<std::string, std::size_t>> rows;  // name, column of its summary
  // The list ends at the first blank line; the general notes on -q and exit codes after it are not
  // rows.
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    ASSERT_EQ(line.rfind("  ", 0), 0u) << line;
    // The name starts after an indent of two, so the search does too. For a row that starts with "
    // disc " name_end is 6 and the name is the 4 characters from column 2.
    const std::size_t name_end = line.find(' ', 2);
    rows.emplace_back(line.substr(2, name_end - 2), line.find_first_not_of(' ', name_end));
  }
  // Guards against a list that was not read at all, because the loops below would pass over no
  // rows without checking anything.
  ASSERT_GE(rows.size(), 9u) << help.out;
  std::size_t longest = 0;
  for (const auto& row : rows) longest = std::max(longest, row.first.size());
  for (const auto& [name, column] : rows) EXPECT_EQ(column, 2 + longest + 2) << name;
}

// A refused picture or palette is named in English by the check it failed, the same
// reason the programs' windows show in Japanese.
TEST_F(CommandRulesTest, ARefusedPictureIsNamedByTheCheckItFailed) {
  const std::string bitmaps = Text(Workspace() / "bitmaps");
  std::filesystem::copy_file(Workspace() / "unit.bin", dir_ / "unit.bin");
  const std::string unit = In("unit.bin");
  // Kept to prove at the end that none of the refused imports and palettes changed a byte of
  // unit.bin.
  const std::string before = ReadText(dir_ / "unit.bin");
  // The unnamed stream is closed at the end of the statement, so the file is complete before kessa
  // reads it.
  std::ofstream(dir_ / "words.txt") << "not a palette\n";
  struct Case {
    Args args;
    std::string says;
  };
  // The arguments are well formed and only the file's content is refused, so these exit 1 and not
  // 2. The two unit bitmaps are each tried on the other's slot: slot 0 takes 24 x 40 and slot 62
  // takes 48 x 48, so each is a good picture in the wrong place.
  const Case cases[] = {
      {{"sheet", "build", "-o", In("x.spr"), "--attack", bitmaps + "/wait.bmp"},
       bitmaps + "/wait.bmp is 256 pixels high; an attack bitmap must be 232"},
      {{"sheet", "build", "-o", In("x.spr"), "--face", bitmaps + "/attack.bmp"},
       bitmaps + "/attack.bmp is 256 pixels wide; a face bitmap must be 32"},
      {{"sheet", "build", "-o", In("x.spr"), "--palette", "1=" + In("words.txt")},
       In("words.txt") + " is not a supported palette file"},
      {{"unitimage", "import", unit, "0", bitmaps + "/unit48x48.bmp"},
       bitmaps + "/unit48x48.bmp is 48 pixels wide; slot 0 takes 24 x 40 pixels"},
      {{"unitimage", "import", unit, "62", bitmaps + "/unit24x40.bmp"},
       bitmaps + "/unit24x40.bmp is 24 pixels wide; slot 62 takes 48 x 48 pixels"},
      {{"unitimage", "palette", unit, "62", In("words.txt")}, In("words.txt") + " is not a supported palette file"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(c.args);
    EXPECT_EQ(run.exit_code, 1) << Joined(c.args) << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << Joined(c.args) << ": " << run.err;
    // The cast is needed where char is signed: a byte such as E3h would be negative there and pass
    // the comparison. The message includes the file's path, so the temporary directory must have
    // an ASCII name as well.
    EXPECT_TRUE(std::all_of(run.err.begin(), run.err.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        << run.err;
  }
  // A refused sheet build leaves no output file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.spr"));
  EXPECT_EQ(ReadText(dir_ / "unit.bin"), before);
}

// Every command that writes into the image passes the same checks with the same words:
// growing the image and overwriting other data need --yes; a file's own old sectors are
// no data to ask about.
TEST_F(CommandRulesTest, EveryWriteAsksTheSameBeforeGrowingTheImageOrOverwritingData) {
  const std::string image = CopyOfImage("guarded.img");
  // A sector takes 2048 bytes of a file, and each file is named after the sectors it needs: 4097
  // bytes spill one byte into a third sector, 6149 bytes need four, and 100 bytes need one.
  std::ofstream(dir_ / "three.bin", std::ios::binary) << std::string(2 * 2048 + 1, 'x');
  std::ofstream(dir_ / "four.bin", std::ios::binary) << std::string(3 * 2048 + 5, 'y');
  std::ofstream(dir_ / "one.bin", std::ios::binary) << std::string(100, 'z');
  // A patch made from an image one sector longer.
  const std::string longer = CopyOfImage("longer.img");
  // Sector 60513 is the first one past the end, so this makes the image exactly one sector longer.
  // The patch made next needs --allow-growth to take in that extra sector.
  ASSERT_EQ(RunProgram({"disc", "place", longer, "60513", In("one.bin"), "--yes"}).exit_code, 0);
  ASSERT_EQ(RunProgram({"patch", "make", Image(), longer, "-o", In("grow.ppf"), "--allow-growth"}).exit_code, 0);
  const std::string grows = ": the write grows the image from 60513 to ";
  const std::string ends = "; nothing written (pass --yes to grow it)\n";
  struct Case {
    Args args;
    std::string says;
  };
  // Three sectors from 60512 reach 60514, so the image would have 60515 sectors: 2 more, or 2 x
  // 2352 = 4704 bytes. Four sectors at the end give 60517 and 9408 bytes. The last case passes
  // --yes and is refused all the same, since no CD address lies past 99:59:74: (99 x 60 + 59) x 75
  // + 74 = 449999, less the 150 sectors before sector 0, is 449849.
  const Case refused[] = {
      {{"disc", "place", image, "60512", In("three.bin")}, "kessa disc place" + grows + "60515 sectors (by 2 sectors, 4704 bytes)" + ends},
      {{"iso", "put", image, "/README.TXT", In("four.bin"), "--at", "end"},
       "kessa iso put" + grows + "60517 sectors (by 4 sectors, 9408 bytes)" + ends},
      {{"sprite", "replace", image, "2", In("one.bin"), "--at", "60513"},
       "kessa sprite replace" + grows + "60514 sectors (by 1 sector, 2352 bytes)" + ends},
      {{"patch", "apply", image, In("grow.ppf")}, "kessa patch apply" + grows + "60514 sectors (by 1 sector, 2352 bytes)" + ends},
      {{"disc", "place", image, "30", In("one.bin")},
       "kessa disc place: sector 30 holds data; nothing written (pass --yes to overwrite it)\n"},
      {{"sprite", "replace", image, "2", In("one.bin"), "--at", "30"},
       "kessa sprite replace: sector 30 holds data; nothing written (pass --yes to overwrite it)\n"},
      {{"disc", "place", image, "449849", In("three.bin"), "--yes"},
       "kessa disc place: sectors 449849 to 449851 pass the last sector a CD holds (449849, at 99:59:74); nothing "
       "written\n"},
  };
  for (const Case& c : refused) {
    const ProgramRun run = RunProgram(c.args);
    EXPECT_EQ(run.exit_code, 1) << Joined(c.args);
    // Compares all of standard error, so a second message or a changed word fails as well.
    EXPECT_EQ(run.err, c.says) << Joined(c.args);
    // Checked after every command, so that a write shows up at the command that made it.
    EXPECT_TRUE(SameFiles(dir_ / "guarded.img", Image())) << Joined(c.args);
  }
  // No undo journal may appear either, as no command got as far as writing.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "guarded.img.kessa-undo"));
  // In place over their own old sectors the same files go in without --yes.
  for (const Args& args : {Args{"iso", "put", image, "/README.TXT", In("one.bin")}, Args{"sprite", "replace", image, "2", In("one.bin")}}) {
    // These two do change guarded.img, so they have to come after the comparisons with the
    // original.
    const ProgramRun run = RunProgram(args);
    EXPECT_EQ(run.exit_code, 0) << Joined(args) << ": " << run.err;
    EXPECT_NE(run.out.find("in place"), std::string::npos) << run.out;
  }
}

// A write that fails is cancelled: the image is as it was and one message says so,
// whichever command wrote.
TEST_F(CommandRulesTest, AFailedWriteIsCancelledAndSaysSoAlike) {
  std::ofstream(dir_ / "one.bin", std::ios::binary) << std::string(100, 'z');
  const std::string kessa = demo::testing::ShellQuote(KESSA_BINARY);
  // Here IMAGE is replaced only where it is the whole argument. The path is not known yet, because
  // the copy is made anew for each command.
  const Args writes[] = {
      {"disc", "place", "IMAGE", "30", In("one.bin"), "--yes"},
      {"iso", "put", "IMAGE", "/README.TXT", In("one.bin")},
      {"sprite", "replace", "IMAGE", "2", In("one.bin")},
  };
  for (const Args& args : writes) {
    // The copy is made by a shell of its own, before the limit is set; under the limit cp itself
    // would fail.
    const std::string image = CopyOfImage("failing.img");
    // Under a file size limit of 512 bytes the journal of the old sectors cannot be written.
    std::string command = "ulimit -f 1; exec " + kessa;
    for (const std::string& arg : args) command += " " + demo::testing::ShellQuote(arg == "IMAGE" ? image : arg);
    // Standard error is joined to standard output because the checks below read the message from
    // run.output.
    const auto run = demo::testing::RunShell(command + " 2>&1");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    const std::string says = "kessa " + args[0] + " " + args[1] + ": the write failed: ";
    // The message must come first in the output, so nothing may be printed before the failure.
    EXPECT_EQ(run.output.rfind(says, 0), 0u) << run.output;
    EXPECT_NE(run.output.find("; nothing was changed\n"), std::string::npos) << run.output;
    EXPECT_TRUE(SameFiles(dir_ / "failing.img", Image())) << Joined(args);
  }
}

// A list of sector ranges reads the same in every command: "60513, 60515-60516", the
// first few, then "and N more ranges up to LAST"; one sector is "sector N".
TEST_F(CommandRulesTest, EveryListOfSectorRangesReadsAlike) {
  std::ofstream(dir_ / "one.bin", std::ios::binary) << std::string(100, 'z');
  const ProgramRun free_runs = RunProgram({"iso", "free", Image(), "--json"});
  ASSERT_EQ(free_runs.exit_code, 0) << free_runs.err;
  const auto runs = ParseJson(free_runs.out);
  ASSERT_TRUE(runs.has_value()) << free_runs.out;
  // 0 stands for "none found"; the ASSERT after the loop stops the test in that case.
  std::uint64_t free_at = 0;
  for (const JsonValue& run : runs->array()) {
    // The ten sectors are placed at free_at + 0, 2, up to 18, a span of 19, so a run of 20 holds
    // them with one sector to spare.
    if (run["sectors"].number() >= 20) {
      free_at = static_cast<std::uint64_t>(run["lba"].number());
      break;
    }
  }
  ASSERT_NE(free_at, 0u) << free_runs.out;
  // Ten single sectors with one untouched sector between each two: ten ranges.
  const auto list = [](std::uint64_t first) {
    std::string text;
    for (std::uint64_t i = 0; i < 8; ++i) text += (i ? ", " : "") + std::to_string(first + 2 * i);
    return text + " and 2 more ranges up to " + std::to_string(first + 18);
  };
  const std::string spread = CopyOfImage("spread.img");
  for (std::uint64_t i = 0; i < 10; ++i) {
    const ProgramRun placed = RunProgram({"disc", "place", spread, std::to_string(free_at + 2 * i), In("one.bin"), "--yes", "-q"});
    ASSERT_EQ(placed.exit_code, 0) << placed.err;
  }
  const ProgramRun diff = RunProgram({"diff", Image(), spread});
  // Finding differences is a success for diff, so the exit code is 0 although the images differ.
  EXPECT_EQ(diff.exit_code, 0) << diff.err;
  // The ": " before and the newline after pin the list as the whole end of its line, so a longer
  // or differently cut list is not accepted.
  EXPECT_NE(diff.out.find(": " + list(free_at) + "\n"), std::string::npos) << diff.out;
  const ProgramRun edits = RunProgram({"undo", "--list", spread});
  EXPECT_EQ(edits.exit_code, 0) << edits.err;
  // The last placement touched one sector only, so its line in the edit list must read "sector N"
  // and not show a range.
  EXPECT_NE(edits.out.find("\n   sector " + std::to_string(free_at + 18) + "\n"), std::string::npos) << edits.out;

  // Written as the windows write past the end, the sectors have no sync: fix names them.
  const std::string appended = CopyOfImage("appended.img");
  // The first sector past the end, 60513 for this image. The list expected from fix is then
  // "60513, 60515" and so on to 60527, "and 2 more ranges up to 60531".
  const std::uint64_t end = std::filesystem::file_size(Image()) / 2352;
  for (std::uint64_t i = 0; i < 10; ++i) {
    const ProgramRun placed =
        RunProgram({"disc", "place", appended, std::to_string(end + 2 * i), In("one.bin"), "--yes", "--keep-tails", "-q"});
    ASSERT_EQ(placed.exit_code, 0) << placed.err;
  }
  const ProgramRun fix = RunProgram({"disc", "fix", appended});
  // Unlike diff above, fix exits 1 here and names the sectors on standard error.
  EXPECT_EQ(fix.exit_code, 1) << fix.out;
  EXPECT_NE(fix.err.find("kessa disc fix: 10 sectors are not sectors: " + list(end) + "\n"), std::string::npos) << fix.err;
}

// Every key of value and the values below it.
void CollectKeys(const JsonValue& value, std::vector<std::string>& keys) {
  // Goes depth first and keeps repeats: {"a": [{"b": 1}, {"b": 2}]} gives a, b, b. An array adds
  // no key of its own, and a plain value ends the descent.
  if (value.is_object()) {
    for (const auto& [key, child] : value.object()) {
      keys.push_back(key);
      CollectKeys(child, keys);
    }
  } else if (value.is_array()) {
    for (const JsonValue& child : value.array()) CollectKeys(child, keys);
  }
}

TEST_F(CommandRulesTest, EveryJsonKeyIsLowerCamelCaseAndListedInTheDocs) {
  const std::string image = Image();
  // An edited copy and a patch between the two images give the diff and patch reports a real
  // difference to describe, and so more keys to check.
  const std::string edited = CopyOfImage("edited.img");
  ASSERT_EQ(RunProgram({"entd", "set", edited, "0", "0", "level=9", "--no-size-check"}).exit_code, 0);
  ASSERT_EQ(RunProgram({"patch", "make", image, edited, "-o", In("mod.ppf"), "--undo"}).exit_code, 0);
  // The two commands that would write into image run with --dry-run, since the later reports still
  // compare it with the patch and the edited copy.
  const std::vector<Args> reports{
      {"disc", "info", image, "--json"},
      {"disc", "verify", image, "--json", "--count", "40"},
      {"iso", "ls", image, "-R", "--json"},
      {"sprite", "list", image, "--json"},
      {"entd", "show", image, "0", "0", "--json", "--no-size-check"},
      {"entd", "set", image, "0", "0", "level=7", "--dry-run", "--json", "--no-size-check"},
      {"patch", "info", In("mod.ppf"), "--json", "--image", image},
      {"patch", "apply", image, In("mod.ppf"), "--dry-run", "--json"},
      {"disc", "info", image, "--hash", "--json"},
      {"diff", image, edited, "--json"},
      {"patch", "diff", image, In("mod.ppf"), "--json"},
      {"patch", "check", image, In("mod.ppf"), In("mod.ppf"), "--json"},
      {"iso", "free", image, "--json"},
      {"build", Text(Workspace() / "mod" / "kessa-mod.toml"), "--check", "--json"},
  };
  const std::string docs = ReadText(std::filesystem::path(KESSA_SOURCE_DIR) / "docs" / "json-reports.md");
  // A docs file that could not be read comes back empty; stopping here gives one clear failure
  // instead of one for every key.
  ASSERT_FALSE(docs.empty());
  // The whole key has to match: "lba" and "sizeBytes" pass, while "size_bytes" and "Size" do not.
  // Several capitals in a row, as in "imageLBA", pass too, because a group may be a single
  // capital.
  const std::regex camel("[a-z][a-z0-9]*([A-Z][a-z0-9]*)*");
  for (const Args& args : reports) {
    const ProgramRun run = RunProgram(args);
    ASSERT_EQ(run.exit_code, 0) << Joined(args) << ": " << run.err;
    const auto json = ParseJson(run.out);
    ASSERT_TRUE(json) << Joined(args) << ": " << run.out.substr(0, 200);
    std::vector<std::string> keys;
    CollectKeys(*json, keys);
    // A report without keys would pass the loop below unchecked. For a report that is an array
    // this means it must hold at least one object.
    EXPECT_FALSE(keys.empty()) << Joined(args);
    for (const std::string& key : keys) {
      EXPECT_TRUE(std::regex_match(key, camel)) << Joined(args) << ": " << key;
      // The character on either side must not be a letter or digit, so "lbaCount" in the docs does
      // not stand in for "lba". A camel case key has only letters and digits, so it needs no
      // escaping inside the pattern.
      EXPECT_TRUE(std::regex_search(docs, std::regex("[^A-Za-z0-9]" + key + "[^A-Za-z0-9]")))
          << Joined(args) << ": " << key << " is not in the docs";
    }
  }
}

}  // namespace
}  // namespace kessa
