// The files modders keep, given as IMAGE to the real program: cue sheets (one track, data
// and audio in one bin, a file per track), a raw image, a 2048-byte ISO image, a CHD, a
// text file and a truncated image, each against the commands with its result and exit
// code. libcdio's cd-info reads the same cue sheets.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "demo/testing/libcdio_tools.h"
#include "kessa/tests/run_kessa.h"
#include "toolkit/file.h"
#include "toolkit/testing/json_reader.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa {
namespace {

using demo::testing::RunShell;
using demo::testing::ShellQuote;
using testing::ProgramRun;
using testing::RunProgram;
using toolkit::testing::ParseJson;
using Args = std::vector<std::string>;

constexpr std::uint64_t kSectorBytes = 2352;
constexpr std::uint64_t kDemoSectors = 60'513;  // the demo's smallest image: up to ENTD4.ENT
constexpr std::uint64_t kAudioSectors = 300;
constexpr std::uint64_t kPregapSectors = 150;  // the audio track's INDEX 00 to INDEX 01
constexpr std::uint64_t kTruncatedSectors = 30'000;

std::string Text(const std::filesystem::path& path) { return toolkit::PathText(path); }

// A cue sheet address, minutes:seconds:frames at 75 frames a second.
std::string Msf(std::uint64_t frames) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(frames / 4500),
                static_cast<unsigned>(frames / 75 % 60), static_cast<unsigned>(frames % 75));
  return text;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Audio samples no sector of a data track looks like.
void AppendAudio(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  for (std::uint64_t i = 0; i < kAudioSectors * kSectorBytes; ++i) out.put(static_cast<char>((i * 7 + i / 977) % 256));
}

std::string Sha1(const std::filesystem::path& path) {
  const auto run = RunShell("sha1sum " + ShellQuote(path));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return run.output.substr(0, 40);
}

void CopySparse(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto run = RunShell("cp --sparse=always " + ShellQuote(from) + " " + ShellQuote(to));
  ASSERT_EQ(run.exit_code, 0) << run.output;
}

// Every kind of file in one folder, made fresh for each test from the demo image.
class ImageKindsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo_ = new toolkit::testing::TempDir;
    const ProgramRun made =
        RunProgram({"demo", Text(demo_->path()), "--sectors", std::to_string(kDemoSectors), "-q"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  static void TearDownTestSuite() {
    delete demo_;
    demo_ = nullptr;
  }

  void SetUp() override {
    const auto demo = demo_->path() / "kessa.img";
    CopySparse(demo, Path("raw.bin"));
    CopySparse(demo, Path("one.bin"));
    WriteText(Path("one.cue"), "FILE \"one.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n");
    CopySparse(demo, Path("mixed.bin"));
    AppendAudio(Path("mixed.bin"));
    WriteText(Path("mixed.cue"), "REM data, then audio with a pregap, in one file\n"
                                 "FILE \"mixed.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    INDEX 00 " + Msf(kDemoSectors) + "\n    INDEX 01 " +
                                     Msf(kDemoSectors + kPregapSectors) + "\n");
    std::filesystem::create_directory(Path("tracks"));
    CopySparse(demo, Path("tracks/split (1).bin"));
    AppendAudio(Path("tracks/split (2).bin"));
    WriteText(Path("split.cue"), "FILE \"tracks\\split (1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                 "FILE \"tracks/split (2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(demo::testing::WriteUserDataIso(demo, Path("game.iso")).ok());
    // A CHD starts with its tag and header length, then compressed hunks.
    std::string chd("MComprHD\0\0\0\x7C\0\0\0\x05", 16);
    chd.append(200'000, '\x5A');
    WriteText(Path("game.chd"), chd);
    WriteText(Path("notes.txt"), std::string(5000, 'x') + "\nnot an image\n");
    const auto cut = RunShell("head -c " + std::to_string(kTruncatedSectors * kSectorBytes + 1000) + " " +
                              ShellQuote(demo) + " > " + ShellQuote(Path("truncated.img")));
    ASSERT_EQ(cut.exit_code, 0) << cut.output;
    WriteText(Path("small.dat"), std::string(4096, '\x11'));
  }

  std::filesystem::path Path(const std::string& name) const { return dir_.path() / name; }

  toolkit::testing::TempDir dir_;
  static toolkit::testing::TempDir* demo_;
};
toolkit::testing::TempDir* ImageKindsTest::demo_ = nullptr;

// What a command must do with a kind: its exit code and a text its output must hold.
struct Expect {
  int exit_code;
  std::string says;  // in standard output on success, in standard error on failure
};

enum Command { kInfo, kIsoLs, kVerify, kEntdShow, kSpriteList, kPlaceAtEnd, kCommandCount };

Args CommandFor(Command command, const std::string& image, const std::string& file) {
  switch (command) {
    case kInfo: return {"disc", "info", image};
    case kIsoLs: return {"iso", "ls", image, "/STAGE"};
    case kVerify: return {"disc", "verify", image, "--from", "16", "--count", "20"};
    case kEntdShow: return {"entd", "show", image, "0", "0"};
    case kSpriteList: return {"sprite", "list", image};
    case kPlaceAtEnd: return {"disc", "place", image, std::to_string(kDemoSectors), file, "--yes"};
    default: return {};
  }
}

struct KindCase {
  std::string name;
  std::string image;
  std::array<Expect, kCommandCount> expect;
};

const std::string kIsoRefusal = "is a 2048-byte ISO image, not a raw CD image (";
const std::string kChdWayOut = "`chdman extractcd -i IMAGE.chd -o IMAGE.cue`";

std::vector<KindCase> Kinds() {
  const Expect listed{0, "ENTD1.ENT"}, verified{0, "sectors:  16-35 (20 sectors)"}, shown{0, "slot 0"}, sprites{0, "000.SPR"};
  const Expect grown{0, "the image grew from 60513 to 60515 sectors"};  // small.dat fills two
  return {
      {"cue with one track", "one.cue",
       {{{0, "track 1 of a cue sheet (MODE2/2352)"}, listed, verified, shown, sprites, grown}}},
      {"cue with data and audio tracks in one bin", "mixed.cue",
       {{{0, "   2  AUDIO      mixed.bin from byte " + std::to_string((kDemoSectors + kPregapSectors) * kSectorBytes)},
         listed, verified, shown, sprites,
         {1, "would reach track 2 (AUDIO), which follows the data track in the same file"}}}},
      {"cue with a file per track", "split.cue",
       {{{0, "   2  AUDIO      split (2).bin from byte 0, 300 sectors"}, listed, verified, shown, sprites, grown}}},
      {"raw bin", "raw.bin", {{{0, "kind:     raw CD image (Mode 2)"}, listed, verified, shown, sprites, grown}}},
      {"2048-byte ISO", "game.iso",
       {{{0, "kind:     2048-byte ISO image"}, listed, {1, "game.iso " + kIsoRefusal}, shown, sprites,
         {1, "game.iso " + kIsoRefusal}}}},
      {"CHD header", "game.chd",
       {{{1, kChdWayOut}, {1, kChdWayOut}, {1, kChdWayOut}, {1, kChdWayOut}, {1, kChdWayOut}, {1, kChdWayOut}}}},
      {"text file", "notes.txt",
       {{{1, "notes.txt is not a disc image"}, {1, "notes.txt is not a disc image"},
         {1, "notes.txt is not a disc image"}, {1, "notes.txt is not a disc image"},
         {1, "notes.txt is not a disc image"}, {1, "notes.txt is not a disc image"}}}},
      {"truncated image", "truncated.img",
       {{{0, "game:     no (no readable ISO 9660 volume"},
         {1, "past"},
         verified,
         {1, "truncated.img is not the game's image: no readable ISO 9660 volume"},
         {1, "truncated.img is not the game's image"},
         {0, "the image grew from 30000 to 60515 sectors"}}}},
  };
}

TEST_F(ImageKindsTest, EachKindGetsItsResultFromEveryCommand) {
  for (const KindCase& kind : Kinds()) {
    SetUp();  // the write of the row before is not seen by this one
    for (int command = 0; command < kCommandCount; ++command) {
      const Args args = CommandFor(static_cast<Command>(command), Text(Path(kind.image)), Text(Path("small.dat")));
      const Expect& expect = kind.expect[static_cast<std::size_t>(command)];
      const ProgramRun run = RunProgram(args);
      const std::string shown = kind.name + ": " + args[0] + " " + args[1];
      EXPECT_EQ(run.exit_code, expect.exit_code) << shown << "\n" << run.out << run.err;
      const std::string& said = expect.exit_code == 0 ? run.out : run.err;
      EXPECT_NE(said.find(expect.says), std::string::npos) << shown << ": wanted \"" << expect.says << "\" in\n" << said;
    }
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
  }
}

TEST_F(ImageKindsTest, NoWriteReachesTheAudioTrackAfterTheDataTrack) {
  const std::string before = Sha1(Path("mixed.bin"));
  const ProgramRun grow = RunProgram({"disc", "place", Text(Path("mixed.cue")), std::to_string(kDemoSectors - 1),
                                      Text(Path("notes.txt")), "--yes"});
  EXPECT_EQ(grow.exit_code, 1) << grow.out << grow.err;
  EXPECT_NE(grow.err.find("would reach track 2 (AUDIO)"), std::string::npos) << grow.err;
  EXPECT_EQ(Sha1(Path("mixed.bin")), before) << "nothing written, not even the first sector";

  // Inside the data track the same write goes through, and the audio stays as it was.
  const std::string audio_before =
      RunShell("tail -c " + std::to_string(kAudioSectors * kSectorBytes) + " " + ShellQuote(Path("mixed.bin")) +
               " | sha1sum").output;
  const ProgramRun inside =
      RunProgram({"disc", "place", Text(Path("mixed.cue")), "40000", Text(Path("notes.txt")), "--yes"});
  EXPECT_EQ(inside.exit_code, 0) << inside.err;
  EXPECT_EQ(std::filesystem::file_size(Path("mixed.bin")), (kDemoSectors + kAudioSectors) * kSectorBytes);
  EXPECT_EQ(RunShell("tail -c " + std::to_string(kAudioSectors * kSectorBytes) + " " + ShellQuote(Path("mixed.bin")) +
                     " | sha1sum").output,
            audio_before);
  const ProgramRun listed = RunProgram({"undo", Text(Path("mixed.cue")), "--list"});
  EXPECT_NE(listed.out.find("disc place"), std::string::npos) << listed.out << listed.err;
  EXPECT_EQ(RunProgram({"undo", Text(Path("mixed.cue"))}).exit_code, 0);
  EXPECT_EQ(Sha1(Path("mixed.bin")), before);
  EXPECT_FALSE(std::filesystem::exists(Path("mixed.bin.kessa-undo"))) << "the last edit undone, the journal goes";
}

TEST_F(ImageKindsTest, AFileGivenForTheImageIsRefusedBeforeAnythingIsWritten) {
  // IMAGE and FILE swapped: the file to place is no disc image, and stays as it was.
  const std::string small = Sha1(Path("small.dat")), raw = Sha1(Path("raw.bin"));
  WriteText(Path("rnd.bin"), std::string(300'000, '\x3C'));
  const std::string rnd = Sha1(Path("rnd.bin"));
  const ProgramRun swapped =
      RunProgram({"disc", "place", Text(Path("rnd.bin")), "100000", Text(Path("raw.bin")), "--yes"});
  EXPECT_EQ(swapped.exit_code, 1);
  EXPECT_NE(swapped.err.find("rnd.bin is not a disc image: there is no CD sync pattern at sector 16"),
            std::string::npos)
      << swapped.err;
  EXPECT_EQ(Sha1(Path("rnd.bin")), rnd);
  EXPECT_EQ(Sha1(Path("raw.bin")), raw);
  EXPECT_EQ(std::filesystem::file_size(Path("rnd.bin")), 300'000u);
  for (const Args& write : {Args{"entd", "set", Text(Path("small.dat")), "0", "0", "level=5"},
                            Args{"disc", "fix", Text(Path("small.dat")), "--yes"},
                            Args{"iso", "put", Text(Path("small.dat")), "/STAGE/ENTD1.ENT", Text(Path("notes.txt"))}}) {
    const ProgramRun run = RunProgram(write);
    EXPECT_EQ(run.exit_code, 1) << write[0] << " " << write[1];
    EXPECT_NE(run.err.find("small.dat is not a disc image"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Sha1(Path("small.dat")), small);
  EXPECT_FALSE(std::filesystem::exists(Path("small.dat.kessa-undo")));
}

TEST_F(ImageKindsTest, APatchIsMadeFromTheFileACueSheetNames) {
  ASSERT_EQ(RunProgram({"disc", "place", Text(Path("one.cue")), "40000", Text(Path("notes.txt"))}).exit_code, 0);
  const ProgramRun made =
      RunProgram({"patch", "make", Text(Path("raw.bin")), Text(Path("one.cue")), "-o", Text(Path("mod.ppf"))});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const ProgramRun applied = RunProgram({"patch", "apply", Text(Path("raw.bin")), Text(Path("mod.ppf"))});
  ASSERT_EQ(applied.exit_code, 0) << applied.err;
  EXPECT_EQ(Sha1(Path("raw.bin")), Sha1(Path("one.bin")));
}

// The game is known by its content: grown past its files it stays the game's, and
// another volume of the game's size (here the battle files' records moved) is not.
TEST_F(ImageKindsTest, TheGameIsKnownByItsContentNotItsSize) {
  ASSERT_EQ(RunProgram({"disc", "place", Text(Path("raw.bin")), "100000", Text(Path("notes.txt")), "--yes"}).exit_code, 0);
  const ProgramRun grown = RunProgram({"entd", "show", Text(Path("raw.bin")), "0", "0"});
  EXPECT_EQ(grown.exit_code, 0) << grown.err;
  EXPECT_EQ(RunProgram({"sprite", "list", Text(Path("raw.bin"))}).exit_code, 0);

  // ENTD3.ENT's record in the battle file directory (sector 29) made to point elsewhere,
  // in an image of exactly the game's size.
  std::filesystem::resize_file(Path("one.bin"), 541'315'152);
  {
    std::fstream image(Path("one.bin"), std::ios::binary | std::ios::in | std::ios::out);
    std::string directory(2048, '\0');
    image.seekg(29 * kSectorBytes + 24);
    image.read(directory.data(), 2048);
    const std::size_t name = directory.find("ENTD3.ENT;1");
    ASSERT_NE(name, std::string::npos);
    // ISO 9660: the extent is both-endian at record bytes 2 to 9; the name starts at 33.
    const std::uint32_t moved = 70'000;
    const char extent[8] = {static_cast<char>(moved & 0xFF), static_cast<char>(moved >> 8 & 0xFF),
                            static_cast<char>(moved >> 16 & 0xFF), 0, 0, static_cast<char>(moved >> 16 & 0xFF),
                            static_cast<char>(moved >> 8 & 0xFF), static_cast<char>(moved & 0xFF)};
    image.seekp(static_cast<std::streamoff>(29 * kSectorBytes + 24 + name - 33 + 2));
    image.write(extent, sizeof extent);
  }
  const ProgramRun info = RunProgram({"disc", "info", Text(Path("one.bin"))});
  EXPECT_NE(info.out.find("game size: yes"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("game:     no (volume \"KESSA_DEMO\": STAGE/ENTD3.ENT lies at sector 70000"),
            std::string::npos)
      << info.out;
  for (const Args& args : {Args{"entd", "show", Text(Path("one.bin")), "0", "0"}, Args{"sprite", "list", Text(Path("one.bin"))}}) {
    const ProgramRun refused = RunProgram(args);
    EXPECT_EQ(refused.exit_code, 1) << args[0];
    EXPECT_NE(refused.err.find("one.bin is not the game's image: volume \"KESSA_DEMO\": STAGE/ENTD3.ENT lies at "
                               "sector 70000 (81,920 bytes), not at sector 60433"),
              std::string::npos)
        << refused.err;
    Args anyway = args;
    anyway.push_back("--no-size-check");
    EXPECT_EQ(RunProgram(anyway).exit_code, 0) << args[0];
  }
}

// cd-info's track list: number, LSN and type, as libcdio's BIN/CUE driver reads the sheet.
struct CdTrack {
  unsigned number;
  std::uint64_t lsn;
  std::string type;
};

std::vector<CdTrack> CdInfoTracks(const std::string& output) {
  std::vector<CdTrack> tracks;
  const std::regex line(R"(^\s*(\d+): \d\d:\d\d:\d\d\s+(\d+)\s+(\w+))");
  std::istringstream in(output);
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    if (std::regex_search(text, match, line) && match[3] != "leadout") {
      tracks.push_back({static_cast<unsigned>(std::stoul(match[1])), std::stoull(match[2]), match[3]});
    }
  }
  return tracks;
}

// disc info --hash of a cue sheet: the checksums of every file its tracks name, as
// sha1sum gives them.
TEST_F(ImageKindsTest, HashesNameEachTrackFileOfACueSheet) {
  const ProgramRun run = RunProgram({"disc", "info", Text(Path("split.cue")), "--hash", "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto doc = toolkit::testing::ParseJson(run.out);
  ASSERT_TRUE(doc.has_value()) << run.out;
  const auto& files = (*doc)["trackFiles"].array();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["sha1"].string(), Sha1(Path("tracks/split (1).bin")));
  EXPECT_EQ(files[1]["sha1"].string(), Sha1(Path("tracks/split (2).bin")));
  EXPECT_EQ(files[1]["size"].number(), static_cast<double>(std::filesystem::file_size(Path("tracks/split (2).bin"))));
  // One file for both tracks: listed once.
  const ProgramRun mixed = RunProgram({"disc", "info", Text(Path("mixed.cue")), "--hash", "--json"});
  const auto mixed_doc = toolkit::testing::ParseJson(mixed.out);
  ASSERT_TRUE(mixed_doc.has_value()) << mixed.out << mixed.err;
  ASSERT_EQ((*mixed_doc)["trackFiles"].array().size(), 1u);
  EXPECT_EQ((*mixed_doc)["trackFiles"][0]["sha1"].string(), Sha1(Path("mixed.bin")));
}

// libcdio's BIN/CUE driver reads one bin named after its cue sheet, so the sheet with a
// file per track is left to kessa alone.
TEST_F(ImageKindsTest, CdInfoReadsTheSameCueSheetsAsKessa) {
  if (!demo::testing::HaveLibcdioTools()) GTEST_SKIP() << "libcdio-utils is not installed";
  for (const std::string cue : {"one.cue", "mixed.cue"}) {
    const auto info = RunShell("cd " + ShellQuote(dir_.path()) + " && cd-info --no-device-info --no-cddb -c " + cue);
    ASSERT_EQ(info.exit_code, 0) << info.output;
    const std::vector<CdTrack> expected = CdInfoTracks(info.output);
    const ProgramRun run = RunProgram({"disc", "info", Text(Path(cue)), "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto doc = ParseJson(run.out);
    ASSERT_TRUE(doc && doc->is_object()) << run.out;
    EXPECT_NE(info.output.find("Volume     : " + (*doc)["volume"].string()), std::string::npos) << cue;
    const auto& tracks = (*doc)["tracks"].array();
    ASSERT_EQ(tracks.size(), expected.size()) << cue << "\n" << info.output;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      EXPECT_EQ(tracks[i]["number"].number(), expected[i].number) << cue;
      EXPECT_EQ(tracks[i]["mode"].string() == "AUDIO", expected[i].type == "audio") << cue << " track " << i + 1;
      EXPECT_EQ(tracks[i]["image"].boolean(), expected[i].type == "XA") << cue << " track " << i + 1;
      // The track starts where cd-info's address says (LSNs have no 150-sector lead).
      EXPECT_EQ(tracks[i]["firstByte"].number(), static_cast<double>(expected[i].lsn * kSectorBytes)) << cue;
    }
  }
}

}  // namespace
}  // namespace kessa
