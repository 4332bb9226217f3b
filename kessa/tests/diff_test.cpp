// kessa diff, patch diff, check and merge, and disc info --hash on the demo image: the
// reports name exactly the files, units, positions and sectors the edits changed, as the
// edits define them; merges are applied with an applier written apart from kessa, from the
// published PPF 3.0 layout (ppf3_apply.py); checksums come from sha1sum, md5sum and
// Python's zlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "corvane/entd_store.h"
#include "demo/synthetic_disc.h"
#include "demo/testing/libcdio_tools.h"
#include "kessa/tests/demo_edits.h"
#include "toolkit/testing/json_reader.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa::testing {
namespace {

namespace fs = std::filesystem;
using demo::testing::RunShell;
using demo::testing::ShellQuote;
using toolkit::testing::JsonValue;
using toolkit::testing::ParseJson;

// The unit edited and its two fields' bytes in the record (level 03h, brave 06h).
constexpr std::uint32_t kEvent = 20, kSlot = 3;
// An event takes 640 bytes and a slot 40, so this is 20 * 640 + 3 * 40 = 12920. ExpectTheEdits
// uses it as an offset inside ENTD1.ENT as well, which holds only while kEvent lies in that first
// file; an event of a later file would need that file's start subtracted.
constexpr std::uint64_t kUnitStoreOffset = kEvent * 640 + kSlot * 40;
constexpr std::uint64_t kLevelByte = 0x03, kBraveByte = 0x06;
constexpr disc::Lba kPlacedAt = 30000;     // a gap of the demo volume
constexpr disc::Lba kTailEdited = 40000;   // a sector whose EDC is overwritten
// Just short of three full sectors, so the last one is partly filled. The ranges expected below
// therefore run from a start to start + 2, while the reported size must be this exact byte count,
// not a multiple of a sector.
constexpr std::size_t kFileBytes = 3 * kUser - 100;

// Gathers one text member of each item into a set, so the order of the report does not matter and
// a name given twice counts once.
std::set<std::string> Strings(const JsonValue& array, const std::string& key) {
  std::set<std::string> values;
  for (const JsonValue& item : array.array()) values.insert(item[key].string());
  return values;
}

// Reads an array of [first, last] pairs, both ends inclusive, and keeps their order, so comparing
// the result also checks how the report sorts and splits its ranges. A single byte or sector has
// first equal to last.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Ranges(const JsonValue& array) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (const JsonValue& pair : array.array()) {
    ranges.emplace_back(static_cast<std::uint64_t>(pair[0].number()), static_cast<std::uint64_t>(pair[1].number()));
  }
  return ranges;
}

// Returns the first item whose member matches. The result refers into the array, so the parsed
// report must outlive it. A miss is recorded as a failure and gives an empty value, so the
// caller's checks go on against that.
const JsonValue& Named(const JsonValue& array, const std::string& key, const std::string& value) {
  for (const JsonValue& item : array.array()) {
    if (item[key].string() == value) return item;
  }
  ADD_FAILURE() << "no " << key << " " << value;
  // Static, because the function returns a reference that must stay valid after it ends.
  static const JsonValue none;
  return none;
}

// Each test gets its own fixture and so its own folder. The edits work on copies made by Copy,
// because the pristine demo image is the original side of nearly every comparison and must stay as
// it is.
class DiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Save(file_, Pattern(kFileBytes, 5));
    Save(readme_, Pattern(200, 9));  // shorter than the demo's README.TXT, one sector
  }

  // Gives the test an image it may edit, under a name of its own in the temporary folder.
  fs::path Copy(const std::string& name) {
    const fs::path path = dir_ / name;
    CopyImage(PristineDemoImage(), path);
    return path;
  }

  // For steps that must succeed. The assertion leaves only this helper: the test is marked as
  // failed but its next steps still run. The failure message reads args[0] and args[1], so a
  // command needs at least two words.
  void Run(const std::vector<std::string>& args) {
    const Outcome run = Kessa(args);
    ASSERT_EQ(run.code, kExitOk) << args[0] << ' ' << args[1] << ": " << run.err;
  }

  // Runs a command and parses its standard output. A command may fail on purpose and still print a
  // report, as patch check does on a conflict, hence expected_code. Output that does not parse
  // fails the test and gives an empty value instead of stopping it.
  JsonValue Json(const std::vector<std::string>& args, int expected_code = kExitOk) {
    const Outcome run = Kessa(args);
    EXPECT_EQ(run.code, expected_code) << run.err;
    auto json = ParseJson(run.out);
    EXPECT_TRUE(json.has_value()) << run.out << run.err;
    return json.value_or(JsonValue{});
  }

  // The edits of one modder's session, each with a different command.
  void EditEverything(const fs::path& image) {
    const std::string i = P(image), f = P(file_);
    // Every edit lands in a different place, so each group of the report has its own cause: this
    // one gives the unit and the two changed bytes of ENTD1.ENT.
    Run({"entd", "set", i, std::to_string(kEvent), std::to_string(kSlot), "level=50", "brave=70", "--no-size-check"});
    Run({"sprite", "replace", i, "0", f, "--yes"});
    // With --at the sprite moves, so its directory record gets a new start as well as a new size.
    // The sprite at position 0, replaced without it, keeps its sector.
    Run({"sprite", "replace", i, "1", f, "--at", std::to_string(relocated_at_), "--yes"});
    Run({"iso", "put", i, "/README.TXT", P(readme_), "--yes"});
    Run({"disc", "place", i, std::to_string(kPlacedAt), f, "--yes"});
    // A damaged tail: only the sector's EDC differs.
    WriteAt(image, disc::SectorOffset(kTailEdited) + disc::RawSectorLayout::kHeaderBytes + kUser, Bytes{0xEE, 0xEE});
  }

  // Makes a patch that turns the pristine image into the modified one, leaves it in the test's
  // folder under this name and returns its bytes. The undo flag matters to the tests below:
  // without undo data, apply judges an image by its SHA-1 instead.
  Bytes PatchMade(const fs::path& modified, const std::string& name, bool undo = true) {
    std::vector<std::string> args{"patch", "make", P(PristineDemoImage()), P(modified), "-o", P(dir_ / name)};
    if (undo) args.push_back("--undo");
    const Outcome run = Kessa(args);
    EXPECT_EQ(run.code, kExitOk) << run.err;
    return ReadAll(dir_ / name);
  }

  // Checks the report names exactly what EditEverything changed.
  void ExpectTheEdits(const JsonValue& report) {
    // The first two entries are the sprites that EditEverything replaces by the positions 0 and 1.
    const demo::SpriteFile& first = demo::SpriteFiles()[0];
    const demo::SpriteFile& second = demo::SpriteFiles()[1];
    const std::string stage = std::string("/") + std::string(demo::kStageDirectoryName) + "/";
    const std::string sprites = std::string("/") + std::string(demo::kSpriteDirectoryName) + "/";
    // The set is compared whole, so a file too many fails as well as one missing. The sectors
    // placed in the gap and the damaged tail belong to no file and must not add one here.
    EXPECT_EQ(Strings(report["files"], "path"),
              (std::set<std::string>{sprites + first.name, sprites + second.name, "/README.TXT", stage + "ENTD1.ENT"}));
    // The directories whose records the edits rewrote: the sprite records and README.TXT's size.
    EXPECT_EQ(Strings(report["directories"], "path"),
              (std::set<std::string>{"/", std::string("/") + std::string(demo::kSpriteDirectoryName)}));

    const JsonValue& entd = Named(report["files"], "path", stage + "ENTD1.ENT");
    // Inclusive offsets within the file: level at 12920 + 3 = 12923 and brave at 12920 + 6 =
    // 12926. They stay two ranges, since the two bytes between them are unchanged. This needs demo
    // values other than 50 and 70, or a byte would not differ at all.
    EXPECT_EQ(Ranges(entd["byteRanges"]), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                                               {kUnitStoreOffset + kLevelByte, kUnitStoreOffset + kLevelByte},
                                               {kUnitStoreOffset + kBraveByte, kUnitStoreOffset + kBraveByte}}));
    // Sectors are reported as addresses on the disc, not within the file. With 2048 user bytes a
    // sector, 12920 / 2048 is 6, so both bytes lie in the seventh sector of the file and one range
    // of one sector covers them.
    const disc::Lba entd_sector = demo::kEntdFirstLba + static_cast<disc::Lba>(kUnitStoreOffset / kUser);
    EXPECT_EQ(Ranges(entd["sectors"]), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{entd_sector, entd_sector}}));

    const JsonValue& in_place = Named(report["files"], "path", sprites + first.name);
    EXPECT_EQ(in_place["new"]["lba"].number(), first.lba);
    EXPECT_EQ(in_place["new"]["size"].number(), kFileBytes);
    const JsonValue& moved = Named(report["files"], "path", sprites + second.name);
    EXPECT_EQ(moved["old"]["lba"].number(), second.lba);
    EXPECT_EQ(moved["new"]["lba"].number(), relocated_at_);
    // Only the presence of the new place, three sectors from relocated_at_, is checked, so the
    // list may hold other ranges too.
    const auto moved_sectors = Ranges(moved["sectors"]);
    EXPECT_NE(std::find(moved_sectors.begin(), moved_sectors.end(), std::pair<std::uint64_t, std::uint64_t>{relocated_at_, relocated_at_ + 2}),
              moved_sectors.end());
    const JsonValue& readme = Named(report["files"], "path", "/README.TXT");
    EXPECT_EQ(readme["new"]["size"].number(), 200);
    EXPECT_EQ(readme["new"]["lba"].number(), demo::kReadmeLba);

    // The size is asserted before the first unit is read. A failure here leaves this helper, not
    // the test that called it.
    ASSERT_EQ(report["units"].array().size(), 1u);
    const JsonValue& unit = report["units"][0];
    EXPECT_EQ(unit["event"].number(), kEvent);
    EXPECT_EQ(unit["slot"].number(), kSlot);
    EXPECT_EQ(unit["file"].string(), "ENTD1.ENT");
    EXPECT_EQ(Strings(unit["fields"], "key"), (std::set<std::string>{"level", "brave"}));
    EXPECT_EQ(Named(unit["fields"], "key", "level")["new"].number(), 50);
    EXPECT_EQ(Named(unit["fields"], "key", "brave")["new"].number(), 70);

    // A set of doubles, because the JSON reader gives numbers as doubles; small whole numbers such
    // as these compare exactly.
    std::set<double> positions;
    for (const JsonValue& sprite : report["sprites"].array()) positions.insert(sprite["position"].number());
    EXPECT_EQ(positions, (std::set<double>{0, 1}));
    EXPECT_EQ(Named(report["sprites"], "name", second.name)["new"]["lba"].number(), relocated_at_);

    // Exactly one entry: the file placed in the gap. The sector with the overwritten EDC must not
    // show up here, as its user data is unchanged; it belongs to tailOnly, checked below.
    ASSERT_EQ(report["unowned"].array().size(), 1u);
    EXPECT_EQ(report["unowned"][0]["what"].string(), "gap");
    EXPECT_EQ(Ranges(report["unowned"][0]["sectors"]),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{kPlacedAt, kPlacedAt + 2}}));
    EXPECT_EQ(Ranges(report["tailOnly"]["sectors"]),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{kTailEdited, kTailEdited}}));
  }

  toolkit::testing::TempDir dir_;
  // dir_ must stay declared before this path and the next, because members are initialised in
  // order of declaration and both are built from it.
  fs::path file_ = dir_ / "file.bin";
  fs::path readme_ = dir_ / "readme.txt";
  // EditEverything passes this sector to --at and ExpectTheEdits looks for it in the report, so
  // both follow when it changes. It must stay clear of kPlacedAt and kTailEdited, whose sectors
  // are expected as ranges of their own.
  std::uint64_t relocated_at_ = demo::SpriteAreaEnd() + 10;
};

TEST_F(DiffTest, DiffAndPatchDiffNameExactlyWhatTheEditsChanged) {
  const fs::path modified = Copy("modified.img");
  EditEverything(modified);
  const JsonValue report = Json({"diff", P(PristineDemoImage()), P(modified), "--json"});
  ExpectTheEdits(report);
  EXPECT_EQ(report["sectorsChanged"].number() > 0, true);

  // A patch of the same edits reports the same, without writing anything.
  PatchMade(modified, "all.ppf");
  // Taken before patch diff runs, which is given the pristine image itself and not a copy, so that
  // a write to it would show in the comparison below.
  const ImageState before = StateOf(PristineDemoImage());
  const JsonValue patched = Json({"patch", "diff", P(PristineDemoImage()), P(dir_ / "all.ppf"), "--json"});
  // The same checks as for the two images, the damaged tail included, so the patch has to carry
  // changes outside the user data too.
  ExpectTheEdits(patched);
  EXPECT_EQ(StateOf(PristineDemoImage()), before);

  // The text names them too, the unit as "event E slot S field: old -> new".
  const Outcome text = Kessa({"diff", P(PristineDemoImage()), P(modified)});
  EXPECT_NE(text.out.find("event 20 slot 3 level: "), std::string::npos) << text.out;
  // Searched for apart from the label, so the test does not depend on the level the demo image
  // starts with.
  EXPECT_NE(text.out.find(" -> 50"), std::string::npos) << text.out;
}

TEST_F(DiffTest, IdenticalImagesHaveNothingToReport) {
  const fs::path copy = Copy("copy.img");
  // Json expects kExitOk here as it does for images that differ: the exit code of diff does not
  // tell the two cases apart, only the report does.
  const JsonValue report = Json({"diff", P(PristineDemoImage()), P(copy), "--json"});
  for (const char* group : {"files", "directories", "units", "sprites", "unowned"}) {
    EXPECT_TRUE(report[group].array().empty()) << group;
  }
  EXPECT_EQ(report["sectorsChanged"].number(), 0);
  EXPECT_NE(Kessa({"diff", P(PristineDemoImage()), P(copy)}).out.find("are identical"), std::string::npos);
}

// The report page's file: written beside its name and renamed into place, or to standard
// output for -; never over an image the report compares, nor into a folder that is not.
TEST_F(DiffTest, TheReportPageGoesWhereHtmlNamesItAndNeverOverAnImage) {
  // Copies on both sides, because the test names each of them as the output of --html. If a
  // refusal failed, the page would replace a copy and not the demo image the other tests share.
  const fs::path base = Copy("base.img"), changed = Copy("changed.img");
  Run({"entd", "set", P(changed), std::to_string(kEvent), std::to_string(kSlot), "level=50", "--no-size-check"});
  const Outcome to_stdout = Kessa({"diff", P(base), P(changed), "--html", "-"});
  ASSERT_EQ(to_stdout.code, kExitOk) << to_stdout.err;
  EXPECT_TRUE(to_stdout.out.starts_with("<!DOCTYPE html>")) << "the page alone, without the text report";
  EXPECT_TRUE(to_stdout.out.ends_with("</html>\n"));

  const fs::path page = dir_ / "page.html";
  // An ordinary file already stands under the page's name, so this run checks that it is replaced.
  // The --maps folder has no mapdata in it, which is no error: the command succeeds and the page
  // carries a note.
  Save(page, Pattern(100, 1));
  const Outcome replaced = Kessa({"diff", P(base), P(changed), "--html", P(page), "--maps", P(dir_.path())});
  ASSERT_EQ(replaced.code, kExitOk) << replaced.err;
  EXPECT_NE(replaced.err.find("wrote the report page " + P(page)), std::string::npos) << replaced.err;
  const Bytes html = ReadAll(page);
  const std::string text(html.begin(), html.end());
  EXPECT_TRUE(text.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(text.find(P(dir_.path()) + " holds no mapdata folder"), std::string::npos);
  // The name used while writing must be gone once the page is in place.
  EXPECT_FALSE(fs::exists(dir_ / "page.html.kessa-new"));

  // A page written over the image would change its length, so the size is enough to notice it. The
  // same number serves for base below: both are copies of one image, and setting a level does not
  // change the length.
  const std::uint64_t size = fs::file_size(changed);
  const Outcome over_image = Kessa({"diff", P(base), P(changed), "--html", P(changed)});
  EXPECT_EQ(over_image.code, kExitFailed);
  EXPECT_NE(over_image.err.find("would replace an image the report compares"), std::string::npos) << over_image.err;
  EXPECT_EQ(fs::file_size(changed), size);
  // Named through a cue sheet, the image is the cue's data file: the page must not replace that either.
  const std::string cue = "FILE \"base.img\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  Save(dir_ / "base.cue", Bytes(cue.begin(), cue.end()));
  const Outcome over_data_file = Kessa({"diff", P(dir_ / "base.cue"), P(changed), "--html", P(base)});
  EXPECT_EQ(over_data_file.code, kExitFailed);
  EXPECT_NE(over_data_file.err.find("would replace an image the report compares"), std::string::npos) << over_data_file.err;
  EXPECT_EQ(fs::file_size(base), size);
  const Outcome no_folder = Kessa({"diff", P(base), P(changed), "--html", P(dir_ / "none" / "page.html")});
  EXPECT_EQ(no_folder.code, kExitFailed);
  EXPECT_NE(no_folder.err.find("cannot write the report page " + P(dir_.path() / "none" / "page.html") + ": the folder " +
                               P(dir_.path() / "none") + " does not exist"),
            std::string::npos)
      << no_folder.err;
  EXPECT_TRUE(no_folder.out.empty()) << "refused before the images are compared";
  // patch diff writes the same page, of the image the patch would make, and never over the patch.
  PatchMade(changed, "p.ppf");
  // The patch was made from the image with one level changed, so the page must count exactly one
  // battle unit.
  const Outcome patch_page = Kessa({"patch", "diff", P(PristineDemoImage()), P(dir_ / "p.ppf"), "--html", P(page), "-q"});
  ASSERT_EQ(patch_page.code, kExitOk) << patch_page.err;
  const Bytes patched_html = ReadAll(page);
  const std::string patched_text(patched_html.begin(), patched_html.end());
  EXPECT_NE(patched_text.find("<h2>Battle units (1)</h2>"), std::string::npos);
  EXPECT_NE(patched_text.find("<h2>Battle maps</h2>"), std::string::npos);
  // The patch is an input here just as the images are above. It is compared byte for byte, since
  // it must survive its own name being given to --html.
  const Bytes patch_before = ReadAll(dir_ / "p.ppf");
  EXPECT_EQ(Kessa({"patch", "diff", P(PristineDemoImage()), P(dir_ / "p.ppf"), "--html", P(dir_ / "p.ppf")}).code, kExitFailed);
  EXPECT_EQ(ReadAll(dir_ / "p.ppf"), patch_before);
  // Options that do not go together, --html with --json and --maps without --html, end with the
  // usage code, unlike the refusals above, where the command line is well formed but the target is
  // not acceptable.
  EXPECT_EQ(Kessa({"diff", P(base), P(changed), "--html", "-", "--json"}).code, toolkit::cli::kExitUsage);
  EXPECT_EQ(Kessa({"diff", P(base), P(changed), "--maps", P(dir_.path())}).code, toolkit::cli::kExitUsage);
}

TEST_F(DiffTest, AppendedSectorsAndUnitImageSlotsAreNamed) {
  // A unit image file on the volume (at README.TXT's path, moved to the end), then a copy
  // of it with slot 5's first pixel row and slot 62's second palette changed.
  Bytes unit_image = Pattern(0x10000, 3);
  const fs::path base = Copy("base.img"), changed = Copy("changed.img");
  Save(dir_ / "unit.bin", unit_image);
  for (const fs::path& image : {base, changed}) {
    // Both images get the same file in the same place first, so that this step leaves no
    // difference between them and only the later edits are reported.
    Run({"iso", "put", P(image), "/README.TXT", P(dir_ / "unit.bin"), "--at", "end", "--yes"});
  }
  // Flipping all bits changes the byte whatever the pattern put there. Offset 5 * 12 = 60 is the
  // first byte of slot 5's top row.
  unit_image[5 * 12] ^= 0xFF;         // slot 5: band 0, column 5 of 12 bytes
  unit_image[0xFA20 + 7] ^= 0xFF;     // slot 62's palettes are 0xFA00, 0xFA20, 0xFA40
  Save(dir_ / "unit.bin", unit_image);
  // The file has the same length as before and no --at is given, so only its two changed bytes
  // should differ from base.
  Run({"iso", "put", P(changed), "/README.TXT", P(dir_ / "unit.bin"), "--yes"});
  const std::uint64_t base_sectors = std::filesystem::file_size(base) / kSector;
  // Sectors count from 0, so an image of N sectors ends at N - 1 and its first new sector is N.
  // Placing at N + 1 leaves sector N as filler and puts the file in N + 1 to N + 3, which makes
  // the appended range N to N + 3.
  Run({"disc", "place", P(changed), std::to_string(base_sectors + 1), P(file_), "--yes"});

  const JsonValue report = Json({"diff", P(base), P(changed), "--json", "--unit-image", "/README.TXT"});
  ASSERT_FALSE(report["unitImage"].is_object() == false);
  const JsonValue& slots = report["unitImage"]["slots"];
  // Asserted before the indexing below. Each slot must then show only its own kind of change: slot
  // 5 pixels without palette, slot 62 palette without pixels.
  ASSERT_EQ(slots.array().size(), 2u) << "slots 5 and 62";
  EXPECT_EQ(slots[0]["slot"].number(), 5);
  EXPECT_TRUE(slots[0]["pixels"].boolean());
  EXPECT_FALSE(slots[0]["palette"].boolean());
  EXPECT_EQ(slots[1]["slot"].number(), 62);
  EXPECT_FALSE(slots[1]["pixels"].boolean());
  EXPECT_TRUE(slots[1]["palette"].boolean());
  // File offsets, both ends inclusive: 60 for the pixel byte and 0xFA20 + 7 = 0xFA27 for the
  // palette byte.
  EXPECT_EQ(Ranges(Named(report["files"], "path", "/README.TXT")["byteRanges"]),
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{60, 60}, {0xFA27, 0xFA27}}));
  // Placed one sector past the end: the gap sector and the file's three, all appended.
  const JsonValue& appended = Named(report["unowned"], "what", "appended");
  EXPECT_EQ(Ranges(appended["sectors"]), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{base_sectors, base_sectors + 3}}));
}

TEST_F(DiffTest, TwoPatchesSettingOneFieldDifferentlyConflictTheSameChangeOnlyOverlaps) {
  const fs::path a = Copy("a.img"), b = Copy("b.img"), c = Copy("c.img");
  // a and b set different levels and so conflict; a and c set the same one, so their patches touch
  // the same bytes with the same values.
  for (const auto& [image, level] : {std::pair{a, "level=50"}, std::pair{b, "level=99"}, std::pair{c, "level=50"}}) {
    Run({"entd", "set", P(image), std::to_string(kEvent), std::to_string(kSlot), level, "--no-size-check"});
    // Event 3 slot 3 lies at store offset 2040: its record spans two sectors.
    Run({"entd", "set", P(image), "3", "3", level, "--no-size-check"});
  }
  PatchMade(a, "a.ppf");
  PatchMade(b, "b.ppf");
  PatchMade(c, "c.ppf");
  const std::string original = P(PristineDemoImage());

  // A conflict makes patch check exit with kExitFailed, yet the report is still printed and must
  // parse.
  const JsonValue conflict = Json({"patch", "check", original, P(dir_ / "a.ppf"), P(dir_ / "b.ppf"), "--json"}, kExitFailed);
  EXPECT_TRUE(conflict["conflict"].boolean());
  ASSERT_FALSE(conflict["conflicts"].array().empty());
  EXPECT_NE(conflict["conflicts"][0]["where"].string().find("/STAGE/ENTD1.ENT"), std::string::npos);
  // One entry for each unit. For event 3 slot 3 the level is at 2040 + 3 = 2043, before the sector
  // boundary at 2048, while the record runs on to 2079, so naming the unit takes data from both
  // sides of the boundary.
  ASSERT_EQ(conflict["unitConflicts"].array().size(), 2u);
  std::set<std::pair<double, double>> units;
  for (const JsonValue& unit : conflict["unitConflicts"].array()) {
    units.emplace(unit["event"].number(), unit["slot"].number());
    EXPECT_EQ(unit["key"].string(), "level");
    // The values come in the order the patches were given: a.ppf first with 50, then b.ppf with
    // 99.
    EXPECT_EQ(unit["values"][0]["value"].number(), 50);
    EXPECT_EQ(unit["values"][1]["value"].number(), 99);
  }
  EXPECT_EQ(units, (std::set<std::pair<double, double>>{{3, 3}, {kEvent, kSlot}}));

  // The default expected code applies: an overlap with equal bytes is reported but is not a
  // failure.
  const JsonValue same = Json({"patch", "check", original, P(dir_ / "a.ppf"), P(dir_ / "c.ppf"), "--json"});
  EXPECT_FALSE(same["conflict"].boolean());
  EXPECT_TRUE(same["conflicts"].array().empty());
  EXPECT_FALSE(same["overlaps"].array().empty());

  // A merge of conflicting patches is refused, naming the conflict, and writes nothing.
  const Outcome refused = Kessa({"patch", "merge", original, P(dir_ / "a.ppf"), P(dir_ / "b.ppf"), "-o", P(dir_ / "m.ppf")});
  EXPECT_EQ(refused.code, kExitFailed);
  EXPECT_NE(refused.err.find("event 20 slot 3 level"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir_ / "m.ppf"));
}

TEST_F(DiffTest, AMergeOfDisjointPatchesAppliedByAnotherApplierEqualsApplyingBoth) {
  if (!demo::testing::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  const fs::path units = Copy("units.img"), placed = Copy("placed.img");
  Run({"entd", "set", P(units), std::to_string(kEvent), std::to_string(kSlot), "level=50", "--no-size-check"});
  Run({"disc", "place", P(placed), std::to_string(kPlacedAt), P(file_), "--yes"});
  PatchMade(units, "units.ppf");
  PatchMade(placed, "placed.ppf");
  const std::string original = P(PristineDemoImage());
  // The two patches must pass the check before they are merged, so that a failing merge below
  // cannot be put down to a conflict.
  ASSERT_EQ(Kessa({"patch", "check", original, P(dir_ / "units.ppf"), P(dir_ / "placed.ppf")}).code, kExitOk);
  const Outcome merged = Kessa({"patch", "merge", original, P(dir_ / "units.ppf"), P(dir_ / "placed.ppf"), "-o", P(dir_ / "all.ppf")});
  ASSERT_EQ(merged.code, kExitOk) << merged.err;

  // Two fresh copies reach the result by different ways: one takes the two patches in turn through
  // kessa, the other takes the merged patch through the Python script. Equal states mean that the
  // merge lost nothing and that its file can be read without kessa.
  const fs::path by_kessa = Copy("by_kessa.img"), by_other = Copy("by_other.img");
  Run({"patch", "apply", P(by_kessa), P(dir_ / "units.ppf")});
  Run({"patch", "apply", P(by_kessa), P(dir_ / "placed.ppf")});
  const auto applied = RunShell("python3 " + ShellQuote(fs::path(KESSA_SOURCE_DIR) / "kessa/tests/ppf3_apply.py") + " " +
                                ShellQuote(by_other) + " " + ShellQuote(dir_ / "all.ppf"));
  ASSERT_EQ(applied.exit_code, 0) << applied.output;
  EXPECT_EQ(StateOf(by_other), StateOf(by_kessa));

  // Both inputs carry undo data, so the merge does: undoing it gives the original back.
  Run({"patch", "undo", P(by_other), P(dir_ / "all.ppf")});
  EXPECT_EQ(StateOf(by_other), StateOf(PristineDemoImage()));
}

TEST_F(DiffTest, HashesAreThoseOfSha1sumMd5sumAndZlib) {
  if (!demo::testing::HaveProgram("sha1sum") || !demo::testing::HaveProgram("md5sum") || !demo::testing::HaveProgram("python3")) {
    GTEST_SKIP() << "sha1sum, md5sum or python3 is not installed";
  }
  const fs::path image = PristineDemoImage();
  const JsonValue info = Json({"disc", "info", P(image), "--hash", "--json"});
  // sha1sum and md5sum print the checksum, a space and then the file name, so the text before the
  // first space is the checksum.
  auto first_word = [](const std::string& output) { return output.substr(0, output.find(' ')); };
  EXPECT_EQ(info["sha1"].string(), first_word(RunShell("sha1sum " + ShellQuote(image)).output));
  EXPECT_EQ(info["md5"].string(), first_word(RunShell("md5sum " + ShellQuote(image)).output));
  // Reads blocks of 1 << 22 bytes (4 MiB) and passes each result on as the start of the next,
  // which gives the CRC of the whole file without loading it at once. The %08x keeps leading
  // zeros, and print ends the line, hence the "\n" added in the comparison.
  const auto crc = RunShell("python3 -c 'import sys, zlib\nc = 0\nf = open(sys.argv[1], \"rb\")\nwhile True:\n  b = f.read(1 << 22)\n"
                            "  if not b: break\n  c = zlib.crc32(b, c)\nprint(\"%08x\" % c)' " + ShellQuote(image));
  ASSERT_EQ(crc.exit_code, 0) << crc.output;
  EXPECT_EQ(info["crc32"].string() + "\n", crc.output);
}

TEST_F(DiffTest, APatchNamesTheImageItWasMadeForBySha1) {
  const fs::path modified = Copy("modified.img"), other = Copy("other.img");
  Run({"entd", "set", P(modified), std::to_string(kEvent), std::to_string(kSlot), "level=50", "--no-size-check"});
  // Without undo data the patch holds no original bytes to compare with the image, so the SHA-1 is
  // what tells the wrong image from the right one.
  PatchMade(modified, "p.ppf", /*undo=*/false);
  // Another image: same validation block, same bytes under the patch, one byte elsewhere.
  WriteAt(other, disc::UserDataOffset(kPlacedAt), Bytes{1});
  auto sha1 = [](const fs::path& image) {
    const std::string output = RunShell("sha1sum " + ShellQuote(image)).output;
    return output.substr(0, output.find(' '));
  };
  const Outcome refused = Kessa({"patch", "apply", P(other), P(dir_ / "p.ppf")});
  EXPECT_EQ(refused.code, kExitFailed);
  EXPECT_NE(refused.err.find("this patch was made for the image with SHA-1 " + sha1(PristineDemoImage())), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("has " + sha1(other)), std::string::npos) << refused.err;
  // The one sector is that of the byte written above; had the patch been applied, the unit's
  // sector would be there too.
  EXPECT_EQ(StateOf(other).sectors.size(), 1u) << "nothing written";
  const JsonValue info = Json({"patch", "info", P(dir_ / "p.ppf"), "--image", P(other), "--json"});
  EXPECT_EQ(info["image"]["state"].string(), "neither");
  // The same patch goes onto an untouched copy, which shows that the refusal came from the one
  // byte elsewhere and not from the patch.
  Run({"patch", "apply", P(Copy("fresh.img")), P(dir_ / "p.ppf")});
}

// With undo data the undo bytes decide: apply takes an image patched elsewhere without
// hashing it for the SHA-1 line, and info --image, which does, notes the other SHA-1.
TEST_F(DiffTest, APatchWithUndoDataIsJudgedByItsUndoBytesAndInfoNotesTheOtherSha1) {
  const fs::path modified = Copy("modified.img"), other = Copy("other.img");
  Run({"entd", "set", P(modified), std::to_string(kEvent), std::to_string(kSlot), "level=50", "--no-size-check"});
  PatchMade(modified, "p.ppf", /*undo=*/true);
  WriteAt(other, disc::UserDataOffset(kPlacedAt), Bytes{1});  // patched elsewhere
  // A SHA-1 is 20 bytes, so 40 hex digits at the start of the line.
  const std::string other_sha1 = RunShell("sha1sum " + ShellQuote(other)).output.substr(0, 40);
  const std::string pristine_sha1 = RunShell("sha1sum " + ShellQuote(PristineDemoImage())).output.substr(0, 40);
  const JsonValue info = Json({"patch", "info", P(dir_ / "p.ppf"), "--image", P(other), "--json"});
  EXPECT_EQ(info["image"]["state"].string(), "applies");
  EXPECT_NE(info["image"]["note"].string().find("made for the image with SHA-1 " + pristine_sha1), std::string::npos)
      << info["image"]["note"].string();
  EXPECT_NE(info["image"]["note"].string().find("has " + other_sha1), std::string::npos) << info["image"]["note"].string();

  const Outcome applied = Kessa({"patch", "apply", P(other), P(dir_ / "p.ppf")});
  ASSERT_EQ(applied.code, kExitOk) << applied.err;
  // The image does have another SHA-1, as the note from patch info has just shown, so silence here
  // means that apply did not bring it up.
  EXPECT_EQ(applied.err.find("SHA-1"), std::string::npos) << applied.err;
  // The unit's bytes are the modified image's; the byte placed elsewhere stays.
  WriteAt(modified, disc::UserDataOffset(kPlacedAt), Bytes{1});
  EXPECT_EQ(ReadAll(other), ReadAll(modified));

  // An image whose bytes under the patch are not the original ones is refused by them.
  const fs::path changed = Copy("changed.img");
  // A third value: the patch would set 50 and its undo data holds the demo's level, so 60 matches
  // neither, and the undo bytes alone are enough to refuse the image.
  Run({"entd", "set", P(changed), std::to_string(kEvent), std::to_string(kSlot), "level=60", "--no-size-check"});
  const Bytes before = ReadAll(changed);
  const Outcome refused = Kessa({"patch", "apply", P(changed), P(dir_ / "p.ppf")});
  EXPECT_EQ(refused.code, kExitFailed);
  EXPECT_NE(refused.err.find("holds neither the patch's nor the original bytes"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadAll(changed), before);
}

}  // namespace
}  // namespace kessa::testing
