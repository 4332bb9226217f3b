// The kessa program as a shell runs it: exit codes, standard streams and the conventions
// every command shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include <sys/stat.h>

#include "demo/testing/libcdio_tools.h"
#include "kessa/tests/run_kessa.h"
#include "toolkit/file.h"
#include "toolkit/testing/json_reader.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa {
namespace {

using testing::ProgramRun;
using testing::RunOnTerminal;
using testing::RunProgram;
using toolkit::testing::JsonValue;
using toolkit::testing::ParseJson;
using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSectorBytes = 2352;

std::string Text(const std::filesystem::path& path) { return toolkit::PathText(path); }

Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The user data of count sectors from lba, read by the published Mode 2 Form 1 layout
// (24 bytes of sync, header and subheader, then 2048 bytes of user data).
Bytes UserData(const std::filesystem::path& image, std::uint64_t lba, std::uint64_t count) {
  std::ifstream in(image, std::ios::binary);
  Bytes data(count * 2048);
  for (std::uint64_t i = 0; i < count; ++i) {
    in.seekg(static_cast<std::streamoff>((lba + i) * kSectorBytes + 24));
    in.read(reinterpret_cast<char*>(data.data() + i * 2048), 2048);
  }
  return data;
}

Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) % 251 + 1);
  return bytes;
}

// One demo workspace for the whole suite; the tests read it and never write it.
class KessaProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    workspace_ = new toolkit::testing::TempDir;
    const ProgramRun made = RunProgram({"demo", Text(workspace_->path()), "--sectors", "60513", "-q"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    ASSERT_EQ(made.out, "") << "-q leaves out the list of files";
  }
  static void TearDownTestSuite() {
    delete workspace_;
    workspace_ = nullptr;
  }
  static std::string Image() { return Text(*workspace_ / "kessa.img"); }
  // A copy of the demo image that a test may write.
  std::filesystem::path WritableImage() {
    const auto copy = dir_ / "copy.img";
    const auto copied = demo::testing::RunShell("cp --sparse=always " + demo::testing::ShellQuote(Image()) + " " +
                                                demo::testing::ShellQuote(copy));
    EXPECT_EQ(copied.exit_code, 0) << copied.output;
    return copy;
  }
  static std::filesystem::path Workspace() { return workspace_->path(); }

  toolkit::testing::TempDir dir_;

 private:
  static toolkit::testing::TempDir* workspace_;
};
toolkit::testing::TempDir* KessaProgramTest::workspace_ = nullptr;

// Every command that prints a report, as it runs on the demo image.
std::vector<Args> ReportCommands(const std::string& image) {
  return {{"disc", "info", image},
          {"disc", "info", image, "--json"},
          {"disc", "read", image, "16", "2"},
          {"sprite", "list", image},
          {"sprite", "list", image, "--json"},
          {"sprite", "ferrolist", image},
          {"entd", "show", image, "1", "--no-size-check"},
          {"entd", "show", image, "1", "2", "--json", "--no-size-check"},
          {"entd", "dump", image, "--no-size-check"},
          {"entd", "dump", image, "-o", "-", "--no-size-check"},
          {"disc", "verify", image},
          {"disc", "verify", image, "--json"},
          {"iso", "ls", image},
          {"iso", "ls", image, "--json"},
          {"--help"},
          {"help", "disc"},
          {"--version"}};
}

TEST_F(KessaProgramTest, AReportThatCannotBeWrittenFailsWithTheReason) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const Args& args : ReportCommands(Image())) {
    const std::string shown = args.size() > 1 ? args[0] + " " + args[1] : args[0];
    const ProgramRun full = RunProgram(args, {.stdin_path = "/dev/null", .stdout_path = "/dev/full"});
    EXPECT_EQ(full.exit_code, 1) << shown;
    EXPECT_NE(full.err.find("kessa: cannot write to standard output (" + std::string(std::strerror(ENOSPC)) + ")"),
              std::string::npos)
        << shown << ": " << full.err;
    const ProgramRun captured = RunProgram(args);
    EXPECT_EQ(captured.exit_code, 0) << shown << ": " << captured.err;
    EXPECT_FALSE(captured.out.empty()) << shown;
  }
}

// Under a file size limit (ulimit -f, in blocks of 512 bytes) a write past it fails with
// EFBIG: the failure is reported and nothing is left half written.
TEST_F(KessaProgramTest, AWritePastTheFileSizeLimitIsReportedAndChangesNothing) {
  const std::string kessa = demo::testing::ShellQuote(KESSA_BINARY);
  const std::string too_large = std::strerror(EFBIG);
  const auto out = dir_ / "sectors.bin";
  const auto read = demo::testing::RunShell("ulimit -f 100; exec " + kessa + " disc read " +
                                            demo::testing::ShellQuote(Image()) + " 16 100 -o " +
                                            demo::testing::ShellQuote(out) + " 2>&1");
  EXPECT_EQ(read.exit_code, 1) << read.output;
  EXPECT_NE(read.output.find("kessa disc read: cannot write " + Text(out)), std::string::npos) << read.output;
  EXPECT_NE(read.output.find(too_large), std::string::npos) << read.output;
  EXPECT_FALSE(std::filesystem::exists(out)) << "no partial output";

  // The image lies far past the limit: its journal and its sectors cannot be written.
  const auto image = WritableImage();
  const Bytes before = UserData(image, 40000, 2);
  const auto size = std::filesystem::file_size(image);
  const auto payload = dir_ / "payload.bin";
  std::ofstream(payload, std::ios::binary) << std::string(4096, 'x');
  const auto placed = demo::testing::RunShell("ulimit -f 100; exec " + kessa + " disc place " +
                                              demo::testing::ShellQuote(image) + " 40000 " +
                                              demo::testing::ShellQuote(payload) + " --yes 2>&1");
  EXPECT_EQ(placed.exit_code, 1) << placed.output;
  EXPECT_NE(placed.output.find(too_large), std::string::npos) << placed.output;
  EXPECT_EQ(UserData(image, 40000, 2), before) << "the sectors are as they were";
  EXPECT_EQ(std::filesystem::file_size(image), size);
}

// A recorded command line is shown with its control characters escaped: a file name
// holding terminal escapes clears no screen and sets no title when the edits are listed.
TEST_F(KessaProgramTest, UndoListShowsTheRecordedCommandLineEscaped) {
  const auto image = WritableImage();
  const std::string name = "a\x1B[2J\x1B]0;owned\x07" "b\xC2\x9B" "31mc.bin";
  std::ofstream(dir_ / name, std::ios::binary) << std::string(100, 'x');
  const ProgramRun placed = RunProgram({"disc", "place", Text(image), "40000", Text(dir_ / name), "--yes"});
  ASSERT_EQ(placed.exit_code, 0) << placed.err;
  const ProgramRun listed = RunProgram({"undo", "--list", Text(image)});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("a\\x1B[2J\\x1B]0;owned\\x07b\\u009B31mc.bin --yes\n   sector 40000\n"), std::string::npos)
      << listed.out;
  for (const char control : {'\x1B', '\x07'}) EXPECT_EQ(listed.out.find(control), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("\xC2\x9B"), std::string::npos) << listed.out;
  const ProgramRun undone = RunProgram({"undo", Text(image)});
  ASSERT_EQ(undone.exit_code, 0) << undone.err;
  EXPECT_NE(undone.out.find("undid 'kessa disc place "), std::string::npos) << undone.out;
  EXPECT_EQ(undone.out.find('\x1B'), std::string::npos) << undone.out;
}

struct FailedWriteCase {
  const char* name;
  std::vector<std::string> args;  // IMAGE stands for the copy of the image
  std::string says;               // how the failure starts
  std::string left;               // what it says the failure left
};

// A write that fails (here past a file size limit of two 512-byte blocks, as on a full
// disk) says once what it left: nothing changed, or an image that may be partly written
// and is rolled back by the next command; never both, and never a success line first.
TEST_F(KessaProgramTest, AFailedWriteSaysOnceWhatItLeft) {
  const std::string rolled_back = "; nothing was changed";
  const std::string partly =
      "; the image may be partly written: the next kessa command on it rolls the edit back (the roll-back failed: ";
  const auto payload = dir_ / "payload.bin";
  std::ofstream(payload, std::ios::binary) << std::string(3000, 'x');
  const FailedWriteCase cases[] = {
      // The old bytes of sector 16 (data) do not fit the journal.
      {"place", {"disc", "place", "IMAGE", "16", Text(payload), "--yes"}, "kessa disc place: the write failed: ", rolled_back},
      {"entd set", {"entd", "set", "IMAGE", "0", "0", "level=77", "--no-size-check"}, "kessa entd set: the write failed: ",
       rolled_back},
      // A repair journals only what it rewrites, which fits; the image itself lies past the limit.
      {"fix", {"disc", "fix", "IMAGE"}, "kessa disc fix: the repair failed: ", partly},
  };
  for (const FailedWriteCase& c : cases) {
    const auto image = WritableImage();
    std::filesystem::remove(image.string() + ".kessa-undo");
    {
      // Sector 17 made faulty for the repair: one user-data byte changed.
      std::fstream bytes(image, std::ios::binary | std::ios::in | std::ios::out);
      bytes.seekp(17 * kSectorBytes + 100);
      bytes.put('\x55');
    }
    const Bytes before = UserData(image, 16, 2);
    std::string command = "ulimit -f 2; exec " + demo::testing::ShellQuote(KESSA_BINARY);
    for (const std::string& arg : c.args) command += " " + demo::testing::ShellQuote(arg == "IMAGE" ? Text(image) : arg);
    const auto run = demo::testing::RunShell(command + " 2>&1");
    EXPECT_EQ(run.exit_code, 1) << c.name << ": " << run.output;
    EXPECT_EQ(run.output.rfind(c.says, 0), 0u) << c.name << ": " << run.output;
    EXPECT_NE(run.output.find(c.left), std::string::npos) << c.name << ": " << run.output;
    const bool says_unchanged = run.output.find("nothing was") != std::string::npos;
    const bool says_partly = run.output.find("partly") != std::string::npos;
    EXPECT_FALSE(says_unchanged && says_partly) << c.name << ": " << run.output;
    for (const char* success : {"unit, ", "wrote ", "repaired"}) {
      EXPECT_EQ(run.output.find(success), std::string::npos) << c.name << ": no success line: " << run.output;
    }
    if (c.left == partly) {
      const ProgramRun undone = RunProgram({"undo", Text(image)});
      EXPECT_NE(undone.err.find("rolled back the interrupted edit"), std::string::npos) << c.name << ": " << undone.err;
    }
    EXPECT_EQ(UserData(image, 16, 2), before) << c.name;
  }
}

// An image torn as a crash or a full disk leaves it: a placement whose write and roll-back
// both fail past the file size limit, so its unfinished record stays in the journal.
void TearImage(const std::filesystem::path& image, const std::filesystem::path& payload) {
  const auto torn = demo::testing::RunShell("ulimit -f 100; exec " + demo::testing::ShellQuote(KESSA_BINARY) +
                                            " disc place " + demo::testing::ShellQuote(image) + " 40000 " +
                                            demo::testing::ShellQuote(payload) + " --yes 2>&1");
  ASSERT_EQ(torn.exit_code, 1) << torn.output;
  ASSERT_NE(torn.output.find("the image may be partly written"), std::string::npos) << torn.output;
}

struct TornReadCase {
  std::vector<std::string> args;  // IMAGE, PATCH and OUT stand for the test's files
  bool report;                    // takes --as-is
};

// Every command that reads an image refuses one that an interrupted edit left torn,
// naming the edit and how to resolve it; reports read it with --as-is after saying so.
TEST_F(KessaProgramTest, ReadingCommandsRefuseATornImageNamingTheInterruptedEdit) {
  const auto payload = dir_ / "payload.bin";
  std::ofstream(payload, std::ios::binary) << std::string(3000, 'x');
  const auto image = WritableImage();
  const auto patched = dir_ / "patched.img";
  std::filesystem::rename(image, patched);
  ASSERT_EQ(RunProgram({"disc", "place", Text(patched), "30000", Text(payload), "--yes"}).exit_code, 0);
  const auto patch = dir_ / "edit.ppf";
  ASSERT_EQ(RunProgram({"patch", "make", Image(), Text(patched), "-o", Text(patch)}).exit_code, 0);
  const auto torn = WritableImage();
  TearImage(torn, payload);
  const auto out = dir_ / "out.bin";

  const TornReadCase cases[] = {
      {{"disc", "info", "IMAGE"}, true},
      {{"disc", "verify", "IMAGE"}, true},
      {{"disc", "fix", "IMAGE", "--dry-run"}, true},
      {{"disc", "read", "IMAGE", "16", "1", "-o", "OUT"}, false},
      {{"iso", "ls", "IMAGE"}, true},
      {{"iso", "get", "IMAGE", "/README.TXT", "-o", "OUT"}, false},
      {{"iso", "lbalist", "IMAGE", "-o", "OUT"}, false},
      {{"entd", "show", "IMAGE", "1", "--no-size-check"}, true},
      {{"entd", "set", "IMAGE", "0", "0", "level=77", "--dry-run", "--no-size-check"}, true},
      {{"entd", "dump", "IMAGE", "-o", "OUT", "--no-size-check"}, false},
      {{"entd", "export", "IMAGE", "OUT", "--no-size-check"}, false},
      {{"sprite", "list", "IMAGE"}, true},
      {{"sprite", "ferrolist", "IMAGE"}, false},
      {{"patch", "info", "PATCH", "--image", "IMAGE"}, true},
      {{"patch", "apply", "IMAGE", "PATCH", "--dry-run"}, true},
      {{"patch", "make", "IMAGE", Image(), "-o", "OUT"}, false},
      {{"patch", "make", Image(), "IMAGE", "-o", "OUT"}, false},
      {{"patch", "diff", "IMAGE", "PATCH"}, false},
      {{"patch", "check", "IMAGE", "PATCH", "PATCH"}, false},
      {{"patch", "merge", "IMAGE", "PATCH", "PATCH", "-o", "OUT"}, false},
      {{"diff", "IMAGE", Image()}, true},
      {{"diff", Image(), "IMAGE"}, true},
  };
  const std::string edit = Text(torn) + " is torn: the edit 'kessa disc place " + Text(torn) + " 40000 " +
                           Text(payload) + " --yes' of ";
  const std::string resolve = "was interrupted (sectors 40000-40001, size " + std::to_string(std::filesystem::file_size(torn)) +
                              " bytes before); run kessa undo " + Text(torn) + " to roll the edit back";
  for (const TornReadCase& c : cases) {
    Args args;
    for (const std::string& arg : c.args) {
      args.push_back(arg == "IMAGE" ? Text(torn) : arg == "PATCH" ? Text(patch) : arg == "OUT" ? Text(out) : arg);
    }
    const std::string shown = c.args[0] + " " + c.args[1] + " " + c.args[2];
    const ProgramRun refused = RunProgram(args);
    EXPECT_EQ(refused.exit_code, 1) << shown << ": " << refused.err;
    EXPECT_EQ(refused.err.rfind("kessa " + c.args[0], 0), 0u) << shown << ": " << refused.err;
    EXPECT_NE(refused.err.find(edit), std::string::npos) << shown << ": " << refused.err;
    EXPECT_NE(refused.err.find(resolve + (c.report ? ", or pass --as-is to read it as it is\n" : "\n")),
              std::string::npos)
        << shown << ": " << refused.err;
    EXPECT_TRUE(refused.out.empty()) << shown << ": " << refused.out;
    EXPECT_FALSE(std::filesystem::exists(out)) << shown << " wrote its output";
    if (!c.report) continue;
    args.push_back("--as-is");
    const ProgramRun as_is = RunProgram(args);
    EXPECT_EQ(as_is.exit_code, 0) << shown << " --as-is: " << as_is.err;
    EXPECT_NE(as_is.err.find("warning: " + edit), std::string::npos) << shown << " --as-is: " << as_is.err;
    EXPECT_FALSE(as_is.out.empty()) << shown << " --as-is";
  }

  // Rolled back, the image is whole again and read as before.
  const ProgramRun undone = RunProgram({"undo", Text(torn)});
  EXPECT_NE(undone.err.find("rolled back the interrupted edit"), std::string::npos) << undone.err;
  const ProgramRun info = RunProgram({"disc", "info", Text(torn)});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_TRUE(info.err.empty()) << info.err;
}

TEST_F(KessaProgramTest, DiscInfoJsonGivesTheSizeAndSectorCount) {
  const ProgramRun run = RunProgram({"disc", "info", Image(), "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto doc = ParseJson(run.out);
  ASSERT_TRUE(doc && doc->is_object()) << run.out;
  const auto size = std::filesystem::file_size(Image());
  EXPECT_EQ((*doc)["size"].number(), static_cast<double>(size));
  EXPECT_EQ((*doc)["sectors"].number(), static_cast<double>(size / kSectorBytes));
  EXPECT_EQ((*doc)["partialSectorBytes"].number(), static_cast<double>(size % kSectorBytes));
  EXPECT_FALSE((*doc)["gameSize"].boolean());
  EXPECT_TRUE((*doc)["game"].boolean()) << "smaller than the game's image, but its content";
  EXPECT_EQ((*doc)["image"].string(), Image());
  EXPECT_EQ(doc->key_order,
            (std::vector<std::string>{"image", "size", "sectors", "sectorBytes", "partialSectorBytes", "gameSize", "volume",
                                      "kind", "game", "gameReason"}));
}

TEST_F(KessaProgramTest, SpriteListJsonAgreesWithLibcdio) {
  const ProgramRun run = RunProgram({"sprite", "list", Image(), "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto doc = ParseJson(run.out);
  ASSERT_TRUE(doc && doc->is_array()) << run.out.substr(0, 200);
  ASSERT_EQ(doc->array().size(), 151u);
  for (std::size_t i = 0; i < 151; ++i) {
    EXPECT_EQ((*doc)[i]["position"].number(), static_cast<double>(i));
    EXPECT_EQ((*doc)[i].key_order, (std::vector<std::string>{"position", "name", "lba", "size", "usableSectors"}));
  }
  if (!demo::testing::HaveLibcdioTools()) GTEST_SKIP() << "no libcdio tools to compare with";
  ASSERT_TRUE(demo::testing::WriteUserDataIso(Image(), dir_ / "user.iso").ok());
  const auto listing = demo::testing::RunShell("iso-info --no-header -l -i " + demo::testing::ShellQuote(dir_ / "user.iso"));
  ASSERT_EQ(listing.exit_code, 0) << listing.output;
  const auto files = demo::testing::ParseIsoListing(listing.output);
  std::size_t compared = 0;
  for (const JsonValue& row : doc->array()) {
    if (!std::holds_alternative<std::string>(row["name"].value)) continue;
    std::string name = row["name"].string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = files.find("/sprites/" + name);
    ASSERT_NE(found, files.end()) << name;
    EXPECT_EQ(row["lba"].number(), static_cast<double>(found->second.lsn)) << name;
    EXPECT_EQ(row["size"].number(), static_cast<double>(found->second.size)) << name;
    ++compared;
  }
  EXPECT_GT(compared, 100u);
}

TEST_F(KessaProgramTest, EntdShowJsonValuesAreWhatSetTakes) {
  const ProgramRun run = RunProgram({"entd", "show", Image(), "3", "--json", "--no-size-check"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto doc = ParseJson(run.out);
  ASSERT_TRUE(doc && doc->is_array());
  ASSERT_EQ(doc->array().size(), 16u);
  const JsonValue& unit = (*doc)[5];
  EXPECT_EQ(unit["event"].number(), 3.0);
  EXPECT_EQ(unit["slot"].number(), 5.0);
  EXPECT_EQ(unit["file"].string(), "ENTD1.ENT");
  EXPECT_EQ(unit["storeOffset"].number(), 3.0 * 640 + 5 * 40);
  // Every field given back to set as it was shown changes nothing.
  Args set{"entd", "set", Image(), "3", "5", "--dry-run", "--no-size-check"};
  for (const JsonValue& field : unit["fields"].array()) {
    set.push_back(field["key"].string() + "=" + std::to_string(static_cast<long long>(field["value"].number())));
  }
  ASSERT_EQ(unit["fields"].array().size(), 49u);
  const ProgramRun same = RunProgram(set);
  ASSERT_EQ(same.exit_code, 0) << same.err;
  EXPECT_NE(same.out.find("0 units, 0 bytes changed"), std::string::npos) << same.out;
  // The text form shows the same values.
  const ProgramRun text = RunProgram({"entd", "show", Image(), "3", "5", "--no-size-check"});
  for (const JsonValue& field : unit["fields"].array()) {
    EXPECT_NE(text.out.find(": " + field["shown"].string() + "\n"), std::string::npos) << field["key"].string();
  }
}

TEST_F(KessaProgramTest, DashReadsStandardInputAndWritesStandardOutputByteExact) {
  // Sectors 16 to 19 as libcdio's cd-read gives them, against "disc read -o -".
  const ProgramRun read = RunProgram({"disc", "read", Image(), "16", "4", "-o", "-"});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  ASSERT_EQ(read.out.size(), 4u * 2048);
  const ProgramRun to_file = RunProgram({"disc", "read", Image(), "16", "4", "-o", Text(dir_ / "sectors.bin")});
  ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
  EXPECT_EQ(Bytes(read.out.begin(), read.out.end()), ReadAll(dir_ / "sectors.bin"));
  if (demo::testing::HaveLibcdioTools()) {
    auto cue = demo::testing::PrepareCueSheet(Image(), dir_.path(), "raw");
    ASSERT_TRUE(cue.ok());
    const auto cd_read = demo::testing::RunShell("cd-read --no-header --cue-file " + demo::testing::ShellQuote(*cue) +
                                                 " --mode=m2f1 --start=16 --number=4 --output-file=" +
                                                 demo::testing::ShellQuote(dir_ / "cd-read.bin"));
    ASSERT_EQ(cd_read.exit_code, 0) << cd_read.output;
    EXPECT_EQ(Bytes(read.out.begin(), read.out.end()), ReadAll(dir_ / "cd-read.bin"));
  }

  // A bitmap from standard input builds the same sheet as from its file.
  const std::string bitmap = Text(Workspace() / "bitmaps" / "wait.bmp");
  ASSERT_TRUE(std::filesystem::exists(bitmap)) << bitmap;
  ASSERT_EQ(RunProgram({"sheet", "build", "-o", Text(dir_ / "file.sp2"), "--sheet", bitmap}).exit_code, 0);
  const ProgramRun piped = RunProgram({"sheet", "build", "-o", "-", "--kind", "sp2", "--sheet", "-"}, {.stdin_path = bitmap, .stdout_path = std::nullopt});
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), ReadAll(dir_ / "file.sp2"));
}

TEST_F(KessaProgramTest, EveryJsonReportIsOneValue) {
  for (const Args& args : ReportCommands(Image())) {
    if (std::find(args.begin(), args.end(), "--json") == args.end()) continue;
    const ProgramRun run = RunProgram(args);
    ASSERT_EQ(run.exit_code, 0) << args[0] << " " << args[1] << ": " << run.err;
    EXPECT_TRUE(ParseJson(run.out).has_value()) << args[0] << " " << args[1] << ": " << run.out.substr(0, 300);
  }
}

TEST_F(KessaProgramTest, InputFromAPipeOrStandardInputIsPlacedInFull) {
  const auto image = WritableImage();
  // A sprite larger than a pipe's buffer, through a named pipe (what <(cat f) hands over).
  const Bytes sprite = Pattern(30'000, 3);
  const auto fifo = dir_ / "sprite.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary).write(reinterpret_cast<const char*>(sprite.data()), static_cast<std::streamsize>(sprite.size())); });
  const ProgramRun replaced = RunProgram({"sprite", "replace", Text(image), "0", Text(fifo), "--yes"});
  writer.join();
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  const ProgramRun listed = RunProgram({"sprite", "list", Text(image), "--json"});
  const auto rows = ParseJson(listed.out);
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0]["size"].number(), 30'000.0);
  const auto lba = static_cast<std::uint64_t>((*rows)[0]["lba"].number());
  Bytes placed = UserData(image, lba, 15);
  placed.resize(sprite.size());
  EXPECT_EQ(placed, sprite);

  // A file on standard input ("-") placed at a sector.
  const Bytes blob = Pattern(5 * 2048 + 100, 7);
  {
    std::ofstream(dir_ / "blob.bin", std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  }
  const ProgramRun placed_run =
      RunProgram({"disc", "place", Text(image), "40000", "-", "--yes"}, {.stdin_path = dir_ / "blob.bin", .stdout_path = std::nullopt});
  ASSERT_EQ(placed_run.exit_code, 0) << placed_run.err;
  EXPECT_NE(placed_run.out.find("wrote 10340 bytes (6 sectors)"), std::string::npos) << placed_run.out;
  Bytes back = UserData(image, 40000, 6);
  EXPECT_TRUE(std::all_of(back.begin() + static_cast<std::ptrdiff_t>(blob.size()), back.end(), [](std::uint8_t b) { return b == 0; }));
  back.resize(blob.size());
  EXPECT_EQ(back, blob);
}

TEST_F(KessaProgramTest, ProgressShowsOnATerminalOnly) {
  const Args demo{"demo", Text(dir_ / "ws"), "--sectors", "60513", "--every-sector"};
  const ProgramRun terminal = RunOnTerminal(demo);
  EXPECT_EQ(terminal.exit_code, 0) << terminal.out;
  EXPECT_NE(terminal.out.find("\rwriting kessa.img: 0%"), std::string::npos) << terminal.out.substr(0, 200);
  EXPECT_NE(terminal.out.find("\rwriting kessa.img: 100%"), std::string::npos);
  EXPECT_NE(terminal.out.find("wrote the demo workspace"), std::string::npos);

  const ProgramRun piped = RunProgram({"demo", Text(dir_ / "ws"), "--sectors", "60513", "--every-sector", "--force"});
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_NE(piped.out.find("wrote the demo workspace"), std::string::npos);

  const ProgramRun quiet = RunOnTerminal({"-q", "demo", Text(dir_ / "ws"), "--sectors", "60513", "--every-sector", "--force"});
  EXPECT_EQ(quiet.exit_code, 0) << quiet.out;
  EXPECT_EQ(quiet.out, "") << "-q: no progress and no success lines";
}

TEST_F(KessaProgramTest, EveryCommandReportsAnUnknownOptionAlike) {
  const std::string image = Image();
  const std::string csv = Text(dir_ / "units.csv");
  const std::vector<Args> commands{
      {"disc", "info", image}, {"disc", "read", image, "16", "1"}, {"disc", "place", image, "16", csv},
      {"sprite", "replace", image, "0", csv}, {"entd", "show", image, "0"}, {"entd", "dump", image}, {"entd", "load", image, csv},
      {"entd", "set", image, "0", "0", "level=1"}, {"entd", "export", image, Text(dir_.path())},
      {"sprite", "list", image}, {"sprite", "ferrolist", image}, {"sheet", "build", "-o", Text(dir_ / "x.spr")},
      {"unitimage", "export", "unit.bin", Text(dir_.path())}, {"demo", Text(dir_ / "ws")}};
  for (Args args : commands) {
    for (const std::string bogus : {"--bogus", "-z"}) {
      Args with = args;
      with.push_back(bogus);
      const ProgramRun run = RunProgram(with);
      EXPECT_EQ(run.exit_code, 2) << args[0] << " " << args[1] << " " << bogus;
      EXPECT_NE(run.err.find("unknown option '" + bogus + "'"), std::string::npos) << args[0] << " " << args[1] << ": " << run.err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ws"));
}

TEST_F(KessaProgramTest, ANegativeNumberIsABadValueOfItsArgument) {
  const std::string image = Image();
  struct Case {
    Args args;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {{"entd", "show", image, "-1", "--no-size-check"}, "EVENT must be a number 0-511, not '-1'"},
           {{"entd", "show", image, "0", "-3", "--no-size-check"}, "SLOT must be a number 0-15, not '-3'"},
           {{"unitimage", "import", "unit.bin", "-1", "x.bmp"}, "no slot '-1'"},
           {{"disc", "read", image, "-5", "1"}, "LBA must be a sector number, not '-5'"},
           {{"disc", "place", image, "-5", "x.bin"}, "LBA must be a sector number, not '-5'"},
           {{"sprite", "replace", image, "-1", "x.spr"}, "POSITION must be a number from 0 to 150, not '-1'"},
           {{"sprite", "replace", image, "0", "x.spr", "--at", "-16"}, "--at needs a sector from 16 to 230100, not '-16'"},
           {{"demo", Text(dir_ / "ws"), "--sectors", "-5"}, "not '-5'"}}) {
    const ProgramRun run = RunProgram(c.args);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << run.err;
  }
}

TEST_F(KessaProgramTest, MessagesEscapeControlBytesAndCutLongValues) {
  const ProgramRun run = RunProgram({"entd", "show", Image(), "1\r\x1B[2J", "--no-size-check"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("not '1\\r\\x1B[2J'"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  EXPECT_EQ(run.err.find('\x1B'), std::string::npos);

  // A cell of 10 MB in a CSV is named, not echoed.
  {
    std::ofstream csv(dir_ / "huge.csv", std::ios::binary);
    csv << "event,slot,level\n0,0," << std::string(10u << 20, '9') << "x\n";
  }
  const ProgramRun load = RunProgram({"entd", "load", Image(), Text(dir_ / "huge.csv"), "--dry-run", "--no-size-check"});
  EXPECT_EQ(load.exit_code, 1);
  EXPECT_LT(load.err.size(), 400u) << load.err.substr(0, 400);
  EXPECT_NE(load.err.find("line 2: level: '999"), std::string::npos) << load.err.substr(0, 400);
  EXPECT_NE(load.err.find("...'"), std::string::npos);
}

TEST_F(KessaProgramTest, ACsvCutShortOrEmptyIsRefusedByName) {
  const ProgramRun dump = RunProgram({"entd", "dump", Image(), "-o", Text(dir_ / "units.csv"), "--no-size-check"});
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  const Bytes whole = ReadAll(dir_ / "units.csv");
  const std::string text(whole.begin(), whole.end());
  struct Case {
    std::string csv;
    std::string message;
  };
  // A header and 8,192 rows: the last row is line 8193. Cut inside it: no line end; cut
  // after its second comma and ended: fewer cells than the header's 2 + 37.
  const std::size_t last_row = text.rfind('\n', text.size() - 2) + 1;
  for (const Case& c : std::vector<Case>{
           {text.substr(0, text.size() - 1), "line 8193: the last line has no line end"},
           {text.substr(0, last_row + 7) + "\n", "line 8193: 3 cells, the header has 39"},
           {"", "the file is empty"},
           {"\n\n", "the file is empty"}}) {
    {
      std::ofstream(dir_ / "cut.csv", std::ios::binary) << c.csv;
    }
    const ProgramRun run = RunProgram({"entd", "load", Image(), Text(dir_ / "cut.csv"), "--dry-run", "--no-size-check"});
    EXPECT_EQ(run.exit_code, 1) << c.message;
    EXPECT_NE(run.err.find(Text(dir_ / "cut.csv") + ": " + c.message), std::string::npos) << run.err;
  }
}

TEST_F(KessaProgramTest, VersionAndHelpForEveryCommand) {
  const ProgramRun version = RunProgram({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("kessa ") + KESSA_PROJECT_VERSION + "\n");
  EXPECT_EQ(RunProgram({"entd", "--version"}).out, version.out);
  for (const std::string command : {"disc", "entd", "sprite", "sheet", "unitimage", "demo"}) {
    const ProgramRun help = RunProgram({"help", command});
    EXPECT_EQ(help.exit_code, 0) << command;
    EXPECT_NE(help.out.find("usage: kessa " + command), std::string::npos) << command << ": " << help.out;
    EXPECT_EQ(help.out, RunProgram({command, "--help"}).out) << command;
  }
  const ProgramRun unknown = RunProgram({"help", "frobnicate"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos);
}

}  // namespace
}  // namespace kessa

namespace kessa {
namespace {

// The demo's example mod builds on its image: the manifest names the image by the SHA-1
// sha1sum gives, and the output verifies, holds the units the mod's CSV sets and the
// sprites and unit images its pictures give.
TEST(KessaDemoMod, TheExampleManifestBuildsOnTheDemoImage) {
  toolkit::testing::TempDir dir;
  const std::string root = Text(dir.path());
  ASSERT_EQ(RunProgram({"demo", root, "--sectors", "60513", "-q"}).exit_code, 0);
  const auto sum = demo::testing::RunShell("sha1sum " + demo::testing::ShellQuote(root + "/kessa.img"));
  ASSERT_EQ(sum.exit_code, 0);
  const Bytes manifest = ReadAll(dir / "mod" / "kessa-mod.toml");
  EXPECT_NE(std::string(manifest.begin(), manifest.end()).find("sha1 = \"" + sum.output.substr(0, 40) + "\""),
            std::string::npos);

  const ProgramRun built = RunProgram({"build", root + "/mod/kessa-mod.toml", "-q"});
  ASSERT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(built.out, "");
  const std::string output = root + "/mod/build/mod.img";
  EXPECT_EQ(RunProgram({"disc", "verify", output}).exit_code, 0);
  const ProgramRun unit = RunProgram({"entd", "show", output, "0", "0", "--json", "--no-size-check"});
  ASSERT_EQ(unit.exit_code, 0) << unit.err;
  const std::size_t level = unit.out.find("\"key\":\"level\"");
  ASSERT_NE(level, std::string::npos) << unit.out;
  const std::size_t value = unit.out.find("\"value\":", level);
  EXPECT_EQ(unit.out.substr(value, 11), "\"value\":99,") << unit.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "mod" / "build" / "mod.ppf"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "mod" / "build" / "report.html"));
  // The steps from pictures changed what they name, as kessa diff reads the two images.
  const ProgramRun diff = RunProgram({"diff", root + "/kessa.img", output, "--unit-image", "/UNIT.BIN"});
  ASSERT_EQ(diff.exit_code, 0) << diff.err;
  EXPECT_NE(diff.out.find("\n  7 007.SPR: record sector 233, "), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("\n  12 012SP.SPR: file content changed"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("unit image slots of /UNIT.BIN (2): 0 (pixels, palette) 62 (pixels, palette)"),
            std::string::npos) << diff.out;
}

}  // namespace
}  // namespace kessa
