/*
 * Runs whole builds on a synthetic disc image and checks the files they leave. A suite writes the
 * base image once and takes its SHA-1 before any build; each test then saves its input files in a
 * folder of its own, writes a manifest there, reads it back through ReadManifest and passes it to
 * RunBuild. Successful builds are judged by reading the output image sector by sector or by its
 * digest, failed ones by the message and by an output folder with nothing in it. Since the tests
 * of a suite share the base image, none of them may write to it.
 */
#include "modbuild/mod_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "demo/bmp_writer.h"
#include "demo/demo_unit_image.h"
#include "demo/picture_fixture.h"
#include "demo/synthetic_disc.h"
#include "demo/synthetic_image.h"
#include "pictures/picture_output.h"
#include "toolkit/checksums.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"
#include "unitimage/display_bitmap.h"
#include "unitimage/unit_image_file.h"

namespace modbuild {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Size of a raw sector in the image, so sector n begins at byte n * 2352; sector 50000, for
// example, begins at byte 117,600,000.
constexpr std::uint64_t kSector = 2352;

// The buffer is sized by fs::file_size, which throws when the file does not exist, so a build that
// left no output fails the test here instead of yielding an empty result.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(fs::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Replaces a file of the same name. It does not create folders, so tests that save into a
// subfolder must create it first.
void Save(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The user data of a sector by the published Mode 2 Form 1 layout.
Bytes UserData(const Bytes& image, std::uint64_t lba) {
  // The sector must lie within the image, as the iterators are not checked against its end.
  const auto begin = image.begin() + static_cast<std::ptrdiff_t>(lba * kSector + 24);
  return Bytes(begin, begin + 2048);
}

// SHA-1 by the system's sha1sum, not by the code under test. Under Wine there is none:
// there the toolkit's SHA-1 stands in, itself checked against the published vectors.
std::string Sha1Sum(const fs::path& path) {
#ifdef _WIN32
  // Each stage passes on the error of the one before, so a failure to open, measure or read the
  // file ends as an empty string.
  auto file = toolkit::OpenFile(path, toolkit::FileAccess::ReadShared);
  auto size = file ? (*file)->Size() : toolkit::Result<std::uint64_t>(file.error());
  auto sums = size ? toolkit::ChecksumFile(**file, *size, {false, false, true}) : toolkit::Result<toolkit::FileChecksums>(size.error());
  return sums ? toolkit::HexText(sums->sha1) : std::string();
#else
  // The tool prints the digest first and the file name after it, so the first 40 characters are
  // all that is needed.
  const std::string command = "sha1sum '" + path.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::array<char, 41> digest{};
  const std::size_t got = std::fread(digest.data(), 1, 40, pipe);
  pclose(pipe);
  // The string has the length actually read. If the tool prints nothing the result is empty, which
  // the length check in the suite's setup catches.
  return std::string(digest.data(), got);
#endif
}

// Writes bytes in the form a manifest's hex strings take, with a space after each one: AB CD
// becomes "ab cd ". Tests use it to put the disc's real content into 'expect'.
std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) text += std::string{kDigits[b >> 4], kDigits[b & 15], ' '};
  return text;
}

// A 16-colour bitmap of the demo's pictures, width x height.
Bytes DemoBitmap(int width, int height) { return demo::EncodeBmp(demo::BuildDemoPicture(width, height)); }

// A 24-bit bitmap, grey, by the published BMP layout: 14-byte file header, 40-byte
// information header, rows bottom up padded to 4 bytes.
Bytes TrueColourBitmap(int width, int height) {
  // Rounds the row up to a multiple of 4 bytes. A width of 256 needs 768 bytes and stays there; a
  // width of 5 needs 15 and becomes 16.
  const std::uint32_t row = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  // The header is made of zeros first and the resize then fills just the added pixel bytes with
  // grey. Header fields not set below stay zero, among them the compression field, where zero
  // means uncompressed.
  Bytes bmp(54, 0);
  bmp.resize(54 + row * static_cast<std::uint32_t>(height), 0x80);
  // BMP numbers are little-endian, so the lowest byte goes first: 256 is stored as 00 01 00 00.
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bmp[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bmp.size()));
  put32(10, 54);  // pixel data offset
  put32(14, 40);  // information header size
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  bmp[26] = 1;   // planes
  bmp[28] = 24;  // bits per pixel
  return bmp;
}

// Sets up the shared base image and offers the steps common to the tests: writing a manifest, and
// checking that a failed build left nothing. The base is costly enough to share within a suite,
// whereas dir_ is new for each test because the framework makes a fresh fixture object every time.
class ModBuildTest : public ::testing::Test {
 protected:
  // Runs once for each suite, so once for ModBuildTest and again for ModBuildMistake, which
  // inherits it. The second run puts a new folder in base_dir_ after the first suite's teardown
  // has deleted the old one.
  static void SetUpTestSuite() {
    base_dir_ = new toolkit::testing::TempDir;
    const toolkit::Status written = demo::WriteSyntheticImage(
        *base_dir_ / "base.img", {demo::kMinimumSectorCount, demo::SectorFill::kUsedSectors});
    ASSERT_TRUE(written.ok()) << toolkit::ErrorText(written.error());
    // Taken before any build, this digest serves both as the one the manifests ask for and as the
    // proof afterwards that the base was not written.
    base_sha1_ = Sha1Sum(*base_dir_ / "base.img");
    ASSERT_EQ(base_sha1_.size(), 40u);
  }
  static void TearDownTestSuite() { delete base_dir_; }

  fs::path Base() const { return *base_dir_ / "base.img"; }

  // A manifest in the test's folder over the shared base, with steps after its header.
  Manifest Write(const std::string& steps, const std::string& sha1 = base_sha1_, const std::string& more = "") {
    const std::string text = "[base]\nimage = \"" + Base().generic_string() + "\"\nsha1 = \"" + sha1 +
                             "\"\n[output]\nimage = \"out/mod.img\"\npatch = \"out/mod.ppf\"\n"
                             "description = \"test mod\"\n" + more +
                             steps;  // steps start on line 8
    const fs::path file = dir_ / "kessa-mod.toml";
    Save(file, Bytes(text.begin(), text.end()));
    auto manifest = ReadManifest(file);
    EXPECT_TRUE(manifest.ok()) << toolkit::ErrorText(manifest.error());
    // A manifest that cannot be read is recorded as a failure, and an empty one is returned so
    // that the caller can go on.
    return manifest.ok() ? *manifest : Manifest{};
  }

  // Nothing of the build is left in its output folder.
  void ExpectNoOutput() {
    // The folder itself may remain or may never have been made; what counts is that it holds no
    // file. Every entry is reported separately, so one run shows all that was left.
    const fs::path out = dir_ / "out";
    if (!fs::exists(out)) return;
    for (const auto& entry : fs::directory_iterator(out)) ADD_FAILURE() << "left behind: " << entry.path();
  }

  Bytes Readme() const { return UserData(ReadAll(Base()), demo::kReadmeLba); }

  // A pointer, so that the folder is made when the suite starts and removed when it ends, rather
  // than living as long as the program.
  static toolkit::testing::TempDir* base_dir_;
  static std::string base_sha1_;
  toolkit::testing::TempDir dir_;
};

toolkit::testing::TempDir* ModBuildTest::base_dir_ = nullptr;
std::string ModBuildTest::base_sha1_;

// The 'expect' bytes are cut from the real readme at the same offset, since a set_bytes step is
// refused when the disc holds something else.
TEST_F(ModBuildTest, WritesTheStepsIntoANewImageAndPatchAndNeverTheBase) {
  Save(dir_ / "extra.bin", Bytes(5000, 0x5A));
  const Bytes readme = Readme();
  const Manifest manifest = Write(
      "[[step]]\nset_bytes = \"/README.TXT\"\noffset = 2\nbytes = \"AB CD\"\nexpect = \"" +
      Hex(Bytes(readme.begin() + 2, readme.begin() + 4)) +
      "\"\n"
      "[[step]]\nplace = 50000\nfile = \"extra.bin\"\n");
  auto report = RunBuild(manifest, {});
  ASSERT_TRUE(report.ok()) << toolkit::ErrorText(report.error());
  ASSERT_EQ(report->steps.size(), 2u);

  // The base is checked before it is read for comparison; otherwise the comparisons below could be
  // made against a changed base.
  EXPECT_EQ(Sha1Sum(Base()), base_sha1_);
  const Bytes out = ReadAll(dir_ / "out" / "mod.img");
  const Bytes base = ReadAll(Base());
  ASSERT_EQ(out.size(), base.size());
  Bytes expected_readme = readme;
  expected_readme[2] = 0xAB;
  expected_readme[3] = 0xCD;
  EXPECT_EQ(UserData(out, demo::kReadmeLba), expected_readme);
  EXPECT_EQ(UserData(out, 50000), Bytes(2048, 0x5A));
  EXPECT_EQ(UserData(out, 50001), Bytes(2048, 0x5A));
  // The 5000 bytes fill two sectors of 2048 and leave 904 for the third, whose remaining 1144
  // bytes must be zero.
  Bytes last(904, 0x5A);
  last.resize(2048, 0);
  EXPECT_EQ(UserData(out, 50002), last);
  // Only the two steps' sectors differ in their user data.
  for (std::uint64_t lba = 0; lba < base.size() / kSector; ++lba) {
    // Skips the readme's sector and the three sectors of the placed file, all compared above.
    if (lba == demo::kReadmeLba || (lba >= 50000 && lba <= 50002)) continue;
    // Compares the 2048 bytes of user data alone, leaving out the sector's header and check bytes.
    const std::size_t at = lba * kSector + 24;
    if (std::memcmp(out.data() + at, base.data() + at, 2048) != 0) ADD_FAILURE() << "sector " << lba << " changed";
  }
  // The changed bytes the steps report are exactly where they wrote.
  const std::uint64_t readme_at = demo::kReadmeLba * kSector + 24 + 2;
  // Offset 2 of the readme is counted from the start of its user data, hence the 24 bytes added.
  // The range excludes its end, so two changed bytes give readme_at to readme_at + 2, and no other
  // part of the sector may be listed.
  ASSERT_EQ(report->steps[0].changed.size(), 1u);
  EXPECT_EQ(report->steps[0].changed[0], (ByteRange{readme_at, readme_at + 2}));
  EXPECT_TRUE(fs::exists(dir_ / "out" / "mod.ppf"));
  // The working copy is renamed to its final name, so neither that copy nor the undo file named
  // after it may still be there.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "mod.img.kessa-new"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "mod.img.kessa-new.kessa-undo"));
}

// The first results are read into memory before the second build, which replaces the same two
// files. Anything that varied between runs, such as a time written into the image or patch, would
// show up here.
TEST_F(ModBuildTest, ARebuildIsByteIdentical) {
  Save(dir_ / "extra.bin", Bytes(3000, 0x33));
  const Manifest manifest = Write("[[step]]\nplace = 40000\nfile = \"extra.bin\"\n");
  ASSERT_TRUE(RunBuild(manifest, {}).ok());
  const Bytes image = ReadAll(dir_ / "out" / "mod.img");
  const Bytes patch = ReadAll(dir_ / "out" / "mod.ppf");
  ASSERT_TRUE(RunBuild(manifest, {}).ok());
  EXPECT_EQ(ReadAll(dir_ / "out" / "mod.img"), image);
  EXPECT_EQ(ReadAll(dir_ / "out" / "mod.ppf"), patch);
}

// The 'report' key is passed through the argument that adds lines to [output]. The page must trace
// the changed byte back to the file on the disc that holds it and must be renamed from its
// temporary name like the other outputs.
TEST_F(ModBuildTest, TheReportPageNamesWhatChanged) {
  Save(dir_ / "extra.bin", Bytes(3000, 0x33));
  const Bytes readme = Readme();
  const Manifest manifest = Write("[[step]]\nset_bytes = \"/README.TXT\"\noffset = 0\nbytes = \"00\"\nexpect = \"" +
                                      Hex(Bytes(readme.begin(), readme.begin() + 1)) + "\"\n",
                                  base_sha1_, "report = \"out/report.html\"\n");
  ASSERT_TRUE(RunBuild(manifest, {}).ok());
  const Bytes page = ReadAll(dir_ / "out" / "report.html");
  const std::string html(page.begin(), page.end());
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(html.find("<td>/README.TXT</td><td>content</td>"), std::string::npos) << html;
  EXPECT_FALSE(fs::exists(dir_ / "out" / "report.html.kessa-new"));
}

// The step must still report changed bytes, which shows that it really ran on a scratch copy and
// was not merely skipped.
TEST_F(ModBuildTest, CheckOnlyRunsEveryStepAndWritesNoOutput) {
  Save(dir_ / "extra.bin", Bytes(100, 1));
  const Manifest manifest = Write("[[step]]\nplace = 40000\nfile = \"extra.bin\"\n");
  auto report = RunBuild(manifest, {.check_only = true});
  ASSERT_TRUE(report.ok()) << toolkit::ErrorText(report.error());
  ASSERT_EQ(report->steps.size(), 1u);
  EXPECT_FALSE(report->steps[0].changed.empty());
  ExpectNoOutput();
}

// Exports a picture from the disc's own file and feeds it back in. The name 05.png assigns it to
// slot 5, and as the slot already shows that picture, no byte may be rewritten.
TEST_F(ModBuildTest, UnitImagesThatShowWhatTheirSlotsHoldChangeNothing) {
  // The demo's /UNIT.BIN is the demo unit image file: slot 5 exported from it as a PNG.
  auto file = unitimage::UnitImageFile::FromBytes(demo::BuildDemoUnitImageFile(), "demo");
  ASSERT_TRUE(file.ok());
  unitimage::DisplayBitmap shown;
  ASSERT_TRUE(unitimage::ShowSlot(*file, 5, 0, shown).ok());
  fs::create_directories(dir_ / "units");
  Save(dir_ / "units" / "05.png", pictures::EncodePicture(pictures::PictureFormat::kPng, static_cast<int>(shown.width),
                                                          static_cast<int>(shown.height), shown.colors(), shown.pixels()));
  const Manifest manifest = Write("[[step]]\nunit_images = \"/UNIT.BIN\"\nfolder = \"units\"\n");
  auto report = RunBuild(manifest, {});
  ASSERT_TRUE(report.ok()) << toolkit::ErrorText(report.error());
  ASSERT_EQ(report->steps.size(), 1u);
  EXPECT_TRUE(report->steps[0].changed.empty());
  EXPECT_NE(report->steps[0].summary.find("/UNIT.BIN: 1 picture of"), std::string::npos) << report->steps[0].summary;
  EXPECT_NE(report->steps[0].summary.find("with palette 1: each slot already shows its picture; nothing changed"),
            std::string::npos) << report->steps[0].summary;
  // An output image is written even though no step changed anything, and it must equal the base
  // byte for byte.
  EXPECT_EQ(Sha1Sum(dir_ / "out" / "mod.img"), base_sha1_);
}

// Covers a missing folder and a missing sheet picture, which are inputs found by different kinds
// of step. The progress lines tell how far the build got before it refused.
TEST_F(ModBuildTest, MissingInputsAreFoundBeforeTheBaseIsCopied) {
  for (const std::string steps : {"[[step]]\nunit_images = \"/UNIT.BIN\"\nfolder = \"none\"\n",
                                  "[[step]]\nsprite = 3\nsheet = { face = \"gone.bmp\" }\n"}) {
    const Manifest manifest = Write(steps);
    std::vector<std::string> told;
    auto report = RunBuild(manifest, {}, [&](const std::string& line) { told.push_back(line); });
    ASSERT_FALSE(report.ok()) << steps;
    EXPECT_NE(report.error().detail.find("step 1 (line 8, "), std::string::npos) << report.error().detail;
    // Relies on the exact wording of RunBuild's progress line, so the two must be changed
    // together.
    EXPECT_EQ(std::count(told.begin(), told.end(), "copying the base image"), 0) << steps;
    ExpectNoOutput();
  }
}

struct BrokenCase {
  const char* name;
  std::string steps;
  bool wrong_sha1;
  std::string says;  // a part of the message; {dir} stands for the manifest's folder and a slash
};

// Gets the shared base and the helpers from ModBuildTest. Because that class is already a test
// fixture, the parameter is added through WithParamInterface rather than TestWithParam.
class ModBuildMistake : public ModBuildTest, public ::testing::WithParamInterface<BrokenCase> {};

// All the input files are saved for every case, and each case's steps pick the ones they need.
// After the refusal the output folder must be empty and the base must still have its digest.
TEST_P(ModBuildMistake, FailsNamingTheStepAndLeavesNoOutput) {
  // At 3000 bytes this takes two sectors, so placed at 40000 it covers 40000 and 40001. The other
  // file placed at 40001 then meets it in that one sector.
  Save(dir_ / "a.bin", Bytes(3000, 7));
  Save(dir_ / "b.bin", Bytes(3000, 8));
  // Exactly 400 sectors, the number the expected message names.
  Save(dir_ / "big.spr", Bytes(400 * 2048, 9));
  Save(dir_ / "wait.bmp", DemoBitmap(256, 256));
  Save(dir_ / "small.bmp", DemoBitmap(24, 40));
  Save(dir_ / "grey.bmp", TrueColourBitmap(256, 256));
  fs::create_directories(dir_ / "units");
  // The picture is 48 x 48 while slot 0 takes 24 x 40, so its name is right and its size is what
  // gets it refused.
  Save(dir_ / "units" / "00.bmp", DemoBitmap(48, 48));
  fs::create_directories(dir_ / "both");
  Save(dir_ / "both" / "00.bmp", DemoBitmap(24, 40));
  // The content is a BMP despite the name. The case turns on two files claiming slot 0, not on
  // what is in them.
  Save(dir_ / "both" / "00.png", DemoBitmap(24, 40));
  // Forty digits make a well-formed SHA-1, so the manifest is read normally and the mismatch is
  // left for RunBuild to find.
  const std::string sha1 = GetParam().wrong_sha1 ? std::string(40, '0') : base_sha1_;
  const Manifest manifest = Write(GetParam().steps, sha1);
  auto report = RunBuild(manifest, {});
  ASSERT_FALSE(report.ok());
  std::string says = GetParam().says;
  for (std::size_t at = says.find("{dir}"); at != std::string::npos; at = says.find("{dir}")) {
    // Replaces the five characters of "{dir}". Joining an empty name to the folder adds the
    // trailing slash that the cases count on.
    says.replace(at, 5, (dir_ / "").generic_string());
  }
  std::string detail = report.error().detail;
  std::replace(detail.begin(), detail.end(), '\\', '/');  // the paths as Windows writes them
  EXPECT_NE(detail.find(says), std::string::npos) << report.error().detail;
  ExpectNoOutput();
  EXPECT_EQ(Sha1Sum(Base()), base_sha1_);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModBuildMistake,
    ::testing::Values(
        BrokenCase{"WrongBase", "[[step]]\nplace = 40000\nfile = \"a.bin\"\n", true,
                   "the manifest asks for 0000000000000000000000000000000000000000"},
        BrokenCase{"MissingInput", "[[step]]\nplace = 40000\nfile = \"a.bin\"\n[[step]]\nplace = 41000\nfile = \"gone.bin\"\n",
                   false, "step 2 (line 11, place): cannot open"},
        BrokenCase{"TwoStepsOneByte",
                   "[[step]]\nplace = 40000\nfile = \"a.bin\"\n[[step]]\nplace = 40001\nfile = \"b.bin\"\noverwrite = true\n",
                   false, "step 2 (line 11, place) changes bytes that step 1 (line 8, place) changed (sector 40001"},
        BrokenCase{"ExpectedBytesDiffer",
                   "[[step]]\nset_bytes = \"/README.TXT\"\noffset = 0\nbytes = \"00 00\"\nexpect = \"FF FF\"\n", false,
                   "step 1 (line 8, set_bytes): /README.TXT holds"},
        BrokenCase{"SpriteTooBigForItsSlot", "[[step]]\nsprite = 3\nfile = \"big.spr\"\n", false,
                   "step 1 (line 8, sprite): the sprite needs 400 sectors but position 3 has"},
        BrokenCase{"DataInTheWay", "[[step]]\nplace = 100\nfile = \"a.bin\"\n", false,
                   "step 1 (line 8, place): sectors 100 to 101 hold data; set overwrite = true"},
        BrokenCase{"SheetPictureOfTheWrongSize", "[[step]]\nsprite = 3\nsheet = { wait = \"small.bmp\" }\n", false,
                   "step 1 (line 8, sprite): {dir}small.bmp is 24 pixels wide; a wait bitmap must be 256"},
        BrokenCase{"SheetTrueColourPictureWithoutPalette", "[[step]]\nsprite = 3\nsheet = { wait = \"grey.bmp\" }\n",
                   false,
                   "step 1 (line 8, sprite): {dir}grey.bmp is a true-colour picture; give the palette its colours are "
                   "indexed by (palettes = { 0 = \"FILE\" } in the sheet)"},
        BrokenCase{"SheetPictureMissing", "[[step]]\nsprite = 3\nsheet = { face = \"gone.bmp\" }\n", false,
                   "step 1 (line 8, sprite): cannot open"},
        // An SPR file is at least 37,376 bytes (palettes, sheet, lower block): 19 sectors
        // with the short zero-run section of no attack picture; position 12 holds an SP2.
        BrokenCase{"SheetSpriteTooBigForItsSlot", "[[step]]\nsprite = 12\n[step.sheet]\nwait = \"wait.bmp\"\n", false,
                   "step 1 (line 8, sprite): the sprite needs 19 sectors but position 12 has 16 (set at = \"free\""},
        BrokenCase{"UnitImagesFolderMissing", "[[step]]\nunit_images = \"/UNIT.BIN\"\nfolder = \"none\"\n", false,
                   "step 1 (line 8, unit_images): {dir}none is not a directory"},
        BrokenCase{"UnitImagePictureOfTheWrongSize", "[[step]]\nunit_images = \"/UNIT.BIN\"\nfolder = \"units\"\n",
                   false, "step 1 (line 8, unit_images): {dir}units/00.bmp is 48 pixels wide; slot 0 takes 24 x 40 pixels"},
        BrokenCase{"UnitImagesAsBmpAndPng", "[[step]]\nunit_images = \"/UNIT.BIN\"\nfolder = \"both\"\n", false,
                   "step 1 (line 8, unit_images): both {dir}both/00.bmp and {dir}both/00.png are there for slot 0"},
        BrokenCase{"UnitImagesIntoAFileThatIsNotOne", "[[step]]\nunit_images = \"/README.TXT\"\nfolder = \"units\"\n",
                   false, "step 1 (line 8, unit_images): /README.TXT is not a unit image file: it holds"},
        BrokenCase{"UnitImagesIntoNoFile", "[[step]]\nunit_images = \"/SPRITES/NONE.BIN\"\nfolder = \"units\"\n",
                   false, "step 1 (line 8, unit_images): the disc has no file /SPRITES/NONE.BIN"}),
    [](const ::testing::TestParamInfo<BrokenCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace modbuild
