/*
 * Feeds manifest texts to ParseManifest and checks either the values it returns or the refusal
 * message with its line number. One test reads a text holding all six kinds of step; the
 * parameterised suites run tables of broken texts, each paired with the message it must give. The
 * step cases and the report-map cases are joined to one shared header of eight lines, so a line
 * added to or taken from that header shifts the line numbers expected in those tables. The tests
 * create no files: the manifest's path serves to name it in messages and as the anchor for the
 * relative paths inside it.
 */
#include "modbuild/manifest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace modbuild {
namespace {

namespace fs = std::filesystem;

// The path has two folder levels so that a ".." in the manifest still lands on a named folder:
// "../game.img" seen from mods/knight becomes mods/game.img. It is built with the / operator so
// that the expected strings carry the platform's own separator.
const fs::path kManifest = fs::path("mods") / "knight" / "kessa-mod.toml";
const fs::path kFolder = fs::path("mods") / "knight";

constexpr const char* kHeader =
    "[base]\n"
    "image = \"../game.img\"\n"
    "sha1 = \"0123456789abcdef0123456789ABCDEF01234567\"\n"
    "\n"
    "[output]\n"
    "image = \"build/mod.img\"\n"
    "patch = \"build/mod.ppf\"\n"
    "description = \"A knight\"\n";

TEST(Manifest, ReadsEveryKindOfStepInOrder) {
  const std::string text = std::string(kHeader) +
                           "\n[[step]]\n"                                     // line 10
                           "units = \"units.csv\"\n"
                           "\n[[step]]\n"                                     // line 13
                           "sprite = 12\n"
                           "file = \"sprites/knight.spr\"\n"
                           "at = \"free\"\n"
                           "\n[[step]]\n"                                     // line 18
                           "sprite = 13\n"
                           "sheet = { wait = \"w.png\", face = \"f.bmp\", palettes = { 3 = \"p.pal\" } }\n"
                           "\n[[step]]\n"                                     // line 22
                           "iso_put = \"/DATA/FILE.BIN\"\n"
                           "file = \"file.bin\"\n"
                           "at = \"end\"\n"
                           "clear_old = true\n"
                           "\n[[step]]\n"                                     // line 28
                           "place = 200000\n"
                           "file = \"extra.bin\"\n"
                           "\n[[step]]\n"                                     // line 32
                           "set_bytes = \"/DATA/FILE.BIN\"\n"
                           "offset = 0x120\n"
                           "bytes = \"01 02 ff\"\n"
                           "expect = \"000000\"\n"
                           "\n[[step]]\n"                                     // line 38
                           "unit_images = \"/DATA/UNIT.BIN\"\n"
                           "folder = \"unit-images\"\n"
                           "palette = 2\n"
                           "\n[[step]]\n"                                     // line 43
                           "sprite = 14\n"
                           "[step.sheet]\n"
                           "kind = \"sp2\"\n"
                           "sheet = \"s.png\"\n"
                           "palettes = { 0 = \"s.pal\" }\n";
  // The assertion must stop the test on failure, because the manifest is dereferenced straight
  // afterwards.
  const toolkit::Result<Manifest> read = ParseManifest(text, kManifest);
  ASSERT_TRUE(read.ok()) << toolkit::ErrorText(read.error());
  const Manifest& manifest = *read;
  EXPECT_EQ(manifest.base_image, fs::path("mods") / "game.img");
  // The first and last bytes of the 20-byte digest show that the 40 digits are read in pairs from
  // the left: "01" gives byte 0 and the closing "67" gives byte 19.
  EXPECT_EQ(manifest.base_sha1[0], 0x01);
  EXPECT_EQ(manifest.base_sha1[19], 0x67);
  EXPECT_EQ(manifest.output_image, kFolder / "build" / "mod.img");
  EXPECT_EQ(manifest.output_patch, kFolder / "build" / "mod.ppf");
  // The header has no 'report' key, and its absence must show as an empty optional rather than as
  // an empty path.
  EXPECT_FALSE(manifest.report.has_value());
  EXPECT_EQ(manifest.description, "A knight");
  // This is an assertion because the loop and the lookups below index the steps, the arrays of
  // expected values having eight entries.
  ASSERT_EQ(manifest.steps.size(), 8u);

  // A step's line is that of its [[step]] heading, not of its first key.
  const std::uint32_t lines[] = {10, 13, 18, 22, 28, 32, 38, 43};
  const std::string_view kinds[] = {"units", "sprite", "sprite", "iso_put", "place", "set_bytes", "unit_images", "sprite"};
  for (std::size_t i = 0; i < manifest.steps.size(); ++i) {
    EXPECT_EQ(manifest.steps[i].number, i + 1);
    EXPECT_EQ(manifest.steps[i].line, lines[i]) << "step " << i + 1;
    EXPECT_EQ(StepKindName(manifest.steps[i].action), kinds[i]);
  }
  // std::get throws when the step holds another kind, so a wrongly read kind ends the test here
  // even though the loop above merely records a mismatch.
  EXPECT_EQ(std::get<UnitsStep>(manifest.steps[0].action).csv, kFolder / "units.csv");
  const auto& relocated = std::get<SpriteStep>(manifest.steps[1].action);
  EXPECT_EQ(relocated.position, 12u);
  EXPECT_EQ(relocated.file, kFolder / "sprites" / "knight.spr");
  EXPECT_EQ(relocated.at.kind, Placement::Kind::kFree);
  const auto& built = std::get<SpriteStep>(manifest.steps[2].action);
  // The third step names a sheet instead of a file, written as an inline table; the last step
  // writes the same thing as a [step.sheet] table. Both forms must fill the same structure.
  ASSERT_TRUE(built.sheet.has_value());
  EXPECT_EQ(built.sheet->main_sheet, kFolder / "w.png");
  EXPECT_EQ(built.sheet->face, kFolder / "f.bmp");
  ASSERT_EQ(built.sheet->palettes.size(), 1u);
  EXPECT_EQ(built.sheet->palettes[0].slot, 3u);
  EXPECT_EQ(built.sheet->palettes[0].path, kFolder / "p.pal");
  // No 'kind' was given in this sheet, so SPR is the default.
  EXPECT_EQ(built.sheet->kind, sheetbuilder::SheetKind::kSpr);
  // The addresses are compared: the sheet must point at the shared bitmap description itself,
  // which records that the main picture came from the 'wait' key.
  EXPECT_EQ(built.sheet->main_sheet_use, &sheetbuilder::kWaitBitmap);
  // A sprite step without 'at' stays in its place; the second step shows the other choice, "free".
  EXPECT_EQ(built.at.kind, Placement::Kind::kInPlace);
  const auto& put = std::get<IsoPutStep>(manifest.steps[3].action);
  EXPECT_EQ(put.iso_path, "/DATA/FILE.BIN");
  EXPECT_EQ(put.at.kind, Placement::Kind::kEnd);
  EXPECT_TRUE(put.clear_old);
  EXPECT_EQ(std::get<PlaceStep>(manifest.steps[4].action).lba, 200000u);
  const auto& bytes = std::get<BytesStep>(manifest.steps[5].action);
  // The offset is written in hexadecimal in the manifest, 0x120 being 288.
  EXPECT_EQ(bytes.offset, 0x120u);
  // The two byte strings differ in form on purpose of coverage: "01 02 ff" has spaces and "000000"
  // has none, and each must give three bytes.
  EXPECT_EQ(bytes.bytes, (std::vector<std::uint8_t>{0x01, 0x02, 0xFF}));
  EXPECT_EQ(bytes.expect, (std::vector<std::uint8_t>{0, 0, 0}));
  const auto& unit_images = std::get<UnitImagesStep>(manifest.steps[6].action);
  EXPECT_EQ(unit_images.folder, kFolder / "unit-images");
  // The manifest counts palettes from 1 and the step from 0, so palette = 2 is stored as 1.
  EXPECT_EQ(unit_images.palette, 1u);
  const auto& sp2 = std::get<SpriteStep>(manifest.steps[7].action);
  ASSERT_TRUE(sp2.sheet.has_value());
  EXPECT_EQ(sp2.sheet->kind, sheetbuilder::SheetKind::kSp2);
  EXPECT_EQ(sp2.sheet->main_sheet, kFolder / "s.png");
  // In an SP2 sheet the main picture comes from the key 'sheet', and the same field then points at
  // the SP2 description instead of the wait one.
  EXPECT_EQ(sp2.sheet->main_sheet_use, &sheetbuilder::kSp2Bitmap);
  ASSERT_EQ(sp2.sheet->palettes.size(), 1u);
  EXPECT_EQ(sp2.sheet->palettes[0].slot, 0u);
}

struct MistakeCase {
  const char* name;
  std::string steps;  // what follows the header (lines 9 on)
  const char* says;   // "LINE: reason" as the message ends
};

// Carries one broken text to each run of the test below; it needs no state of its own because
// parsing depends on the text and path alone.
class ManifestMistake : public testing::TestWithParam<MistakeCase> {};

// The whole message is compared, not a part of it, so any rewording in the parser must be repeated
// in the table below. The error code must be BadFormat for all of these cases.
TEST_P(ManifestMistake, IsRefusedNamingItsLine) {
  const toolkit::Result<Manifest> read = ParseManifest(kHeader + GetParam().steps, kManifest);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().code, toolkit::ErrorCode::BadFormat);
  const std::string expected = (kFolder / "kessa-mod.toml").string() + ":" + GetParam().says;
  EXPECT_EQ(read.error().detail, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestMistake,
    testing::Values(
        MistakeCase{"UnknownKeyInStep", "[[step]]\nunits = \"u.csv\"\ncolour = \"red\"\n",
                    "11: unknown key 'colour' in step 1 (units)"},
        MistakeCase{"UnknownTopKey", "[extras]\nx = 1\n", "9: unknown key 'extras'"},
        MistakeCase{"NoKind", "[[step]]\nfile = \"a.bin\"\n",
                    "9: step 1 names no kind (one of units, sprite, iso_put, place, set_bytes, unit_images)"},
        MistakeCase{"TwoKinds", "[[step]]\nplace = 100\nunits = \"u.csv\"\nfile = \"a\"\n",
                    "9: step 1 has both 'units' and 'place': one kind a step"},
        MistakeCase{"MissingFile", "[[step]]\nunits = \"u.csv\"\n[[step]]\nplace = 100\n",
                    "11: step 2 (place) needs 'file'"},
        MistakeCase{"NegativeLba", "[[step]]\nplace = -1\nfile = \"a\"\n",
                    "10: 'place' in step 1 (place) must be a whole number from 0 to 4294967295"},
        MistakeCase{"BadAt", "[[step]]\nsprite = 3\nfile = \"a.spr\"\nat = \"end\"\n",
                    "12: 'at' in step 1 (sprite) must be a sector number or \"free\""},
        MistakeCase{"SpriteFileAndSheet", "[[step]]\nsprite = 3\nfile = \"a.spr\"\nsheet = { face = \"f.bmp\" }\n",
                    "9: step 1 (sprite) needs either 'file' or 'sheet'"},
        MistakeCase{"OddHex", "[[step]]\nset_bytes = \"/A.BIN\"\noffset = 4\nbytes = \"012\"\nexpect = \"00\"\n",
                    "12: 'bytes' in step 1 (set_bytes) must be hex bytes such as \"0A 1B\""},
        MistakeCase{"ExpectLength", "[[step]]\nset_bytes = \"/A.BIN\"\noffset = 4\nbytes = \"0102\"\nexpect = \"00\"\n",
                    "9: step 1 (set_bytes): 'bytes' and 'expect' must hold as many bytes"},
        MistakeCase{"RelativeIsoPath", "[[step]]\nunit_images = \"UNIT.BIN\"\nfolder = \"u\"\n",
                    "10: 'unit_images' in step 1 (unit_images) must be a path of the disc's tree from \"/\""},
        MistakeCase{"SheetKind", "[[step]]\nsprite = 3\nsheet = { kind = \"bmp\", face = \"f.bmp\" }\n",
                    "11: 'kind' in the sheet of step 1 (sprite) must be \"spr\" or \"sp2\""},
        MistakeCase{"SheetUnknownKey", "[[step]]\nsprite = 3\n[step.sheet]\nface = \"f.bmp\"\nportrait = \"p.bmp\"\n",
                    "13: unknown key 'portrait' in the sheet of step 1 (sprite)"},
        MistakeCase{"PaletteSlotPast15", "[[step]]\nsprite = 3\n[step.sheet]\npalettes = { 16 = \"p.pal\" }\n",
                    "12: 'palettes' in the sheet of step 1 (sprite) maps palette slots 0 to 15 to files"},
        MistakeCase{"PaletteSlotTwice", "[[step]]\nsprite = 3\n[step.sheet]\npalettes = { 1 = \"a.pal\", 01 = \"b.pal\" }\n",
                    "11: the sheet of step 1 (sprite): palette slot 1 is given twice"},
        MistakeCase{"AttackInSp2", "[[step]]\nsprite = 3\n[step.sheet]\nkind = \"sp2\"\nattack = \"a.png\"\n",
                    "11: the sheet of step 1 (sprite): an SP2 file holds no attack picture: 'attack' is for kind = \"spr\""},
        MistakeCase{"PaletteSlotInSp2", "[[step]]\nsprite = 3\n[step.sheet]\nkind = \"sp2\"\npalettes = { 5 = \"a.pal\" }\n",
                    "11: the sheet of step 1 (sprite): an SP2 file holds no palettes: slot 5 is for kind = \"spr\" "
                    "(SP2 takes only 0 and 8, to index true-colour pictures)"},
        MistakeCase{"FaceSlotWithoutFace", "[[step]]\nsprite = 3\n[step.sheet]\nwait = \"w.png\"\npalettes = { 8 = \"f.pal\" }\n",
                    "11: the sheet of step 1 (sprite): palette slot 8 gives the colours of the face picture: give 'face'"},
        MistakeCase{"EmptySheet", "[[step]]\nsprite = 3\n[step.sheet]\nkind = \"spr\"\n",
                    "11: the sheet of step 1 (sprite) names no picture or palette"},
        MistakeCase{"UnitImagePalette", "[[step]]\nunit_images = \"/UNIT.BIN\"\nfolder = \"u\"\npalette = 4\n",
                    "12: 'palette' in step 1 (unit_images) must be 1, 2 or 3"},
        MistakeCase{"NoSteps", "", "1: the manifest has no [[step]]"}),
    [](const testing::TestParamInfo<MistakeCase>& param) { return std::string(param.param.name); });

TEST(Manifest, TextThatIsNotTomlIsRefusedWithTheParsersLine) {
  const toolkit::Result<Manifest> read = ParseManifest(kHeader + std::string("[[step]]\nunits = \"u.csv\n"), kManifest);
  ASSERT_FALSE(read.ok());
  EXPECT_TRUE(read.error().detail.starts_with((kFolder / "kessa-mod.toml").string() + ":10: not TOML: "))
      << read.error().detail;
}

struct HeaderCase {
  const char* name;
  std::string text;
  const char* says;
};

// Takes cases that replace the header entirely, which the step cases cannot do since they build
// upon a valid one.
class ManifestHeaderMistake : public testing::TestWithParam<HeaderCase> {};

// A valid step follows the header under test, so that the missing-step refusal does not come into
// play and the header's fault is what gets reported.
TEST_P(ManifestHeaderMistake, IsRefusedNamingItsLine) {
  const toolkit::Result<Manifest> read = ParseManifest(GetParam().text + "[[step]]\nunits = \"u.csv\"\n", kManifest);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().detail, (kFolder / "kessa-mod.toml").string() + ":" + GetParam().says);
}

// An output must lie inside the manifest's folder, which rules out both "../../elsewhere.img" and
// an absolute path. OutputIsBase writes "./g.img" against a base of "g.img": the two differ as
// text, so the comparison has to work on the resolved paths.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestHeaderMistake,
    testing::Values(
        HeaderCase{"NoBase", "[output]\nimage = \"o.img\"\n", "1: the manifest needs a [base] table"},
        HeaderCase{"ShortSha1", "[base]\nimage = \"g.img\"\nsha1 = \"0123\"\n[output]\nimage = \"o.img\"\n",
                   "3: 'sha1' in [base] must be 40 hex digits"},
        HeaderCase{"NoSha1", "[base]\nimage = \"g.img\"\n[output]\nimage = \"o.img\"\n", "1: [base] needs 'sha1'"},
        HeaderCase{"OutputOutsideFolder",
                   "[base]\nimage = \"g.img\"\nsha1 = \"0123456789abcdef0123456789abcdef01234567\"\n"
                   "[output]\nimage = \"../../elsewhere.img\"\n",
                   "5: 'image' in [output] must be a file inside the manifest's folder"},
        HeaderCase{"AbsoluteOutput",
                   "[base]\nimage = \"g.img\"\nsha1 = \"0123456789abcdef0123456789abcdef01234567\"\n"
                   "[output]\nimage = \"/tmp/o.img\"\n",
                   "5: 'image' in [output] must be a file inside the manifest's folder"},
        HeaderCase{"OutputIsBase",
                   "[base]\nimage = \"g.img\"\nsha1 = \"0123456789abcdef0123456789abcdef01234567\"\n"
                   "[output]\nimage = \"./g.img\"\n",
                   "4: [output] names one file twice, or the base image"}),
    [](const testing::TestParamInfo<HeaderCase>& param) { return std::string(param.param.name); });

// The report's battle maps: their folder, and the map chosen for an event.
TEST(Manifest, ReadsTheReportsMapFolderAndTheMapsChosenForEvents) {
  // TOML keys are text, so 300 and 7 have to be turned into numbers, while 0x47 is already an
  // integer value. They are given out of order, which does not matter as the map sorts by event.
  const toolkit::Result<Manifest> read = ParseManifest(
      std::string(kHeader) + "report_maps = \"..\"\nreport_event_maps = { 300 = 0x47, 7 = 2 }\n[[step]]\nunits = \"u.csv\"\n",
      kManifest);
  ASSERT_TRUE(read.ok()) << read.error().detail;
  // The trailing slash counts: the normal form of mods/knight/.. is "mods/", and std::filesystem
  // does not treat that as equal to "mods".
  EXPECT_EQ(read->report_maps, fs::path("mods/"));  // the folder the manifest names, made relative to it
  EXPECT_EQ(read->report_event_maps, (std::map<std::uint32_t, std::uint32_t>{{7, 2}, {300, 0x47}}));
}

// The limits are tested at the first value past the end: event 512 where 511 is the last, and map
// 120 where 119 is the last. For a bad map number the message names the event key it was given
// for, not the number.
class ReportMapMistake : public testing::TestWithParam<HeaderCase> {};

// A units step is added after the case's key, so the manifest is complete apart from the fault
// under test.
TEST_P(ReportMapMistake, IsRefusedNamingItsLine) {
  const toolkit::Result<Manifest> read =
      ParseManifest(std::string(kHeader) + GetParam().text + "[[step]]\nunits = \"u.csv\"\n", kManifest);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().detail, (kFolder / "kessa-mod.toml").string() + ":" + GetParam().says);
}

// kHeader ends on line 8: the key under test is on line 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportMapMistake,
    testing::Values(HeaderCase{"NotATable", "report_event_maps = 3\n",
                               "9: 'report_event_maps' in [output] must be a table of event = map"},
                    HeaderCase{"EventPastTheLast", "report_event_maps = { 512 = 1 }\n",
                               "9: '512' in report_event_maps must be an event number from 0 to 511"},
                    HeaderCase{"EventNotANumber", "report_event_maps = { first = 1 }\n",
                               "9: 'first' in report_event_maps must be an event number from 0 to 511"},
                    HeaderCase{"MapPastTheLast", "report_event_maps = { 5 = 120 }\n",
                               "9: '5' in report_event_maps must be a whole number from 0 to 119"}),
    [](const testing::TestParamInfo<HeaderCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace modbuild
