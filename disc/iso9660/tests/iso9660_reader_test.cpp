/*
 * Checks the volume reader and the lookups built on it against a hand-built image whose sectors
 * and sizes are known in advance. The fixture's tests write the image to a temporary directory,
 * read it back into a Volume and compare that with literal values, or with what iso-info prints. A
 * table of damaged volumes drives a parameterized test of the error code and text. The last test
 * works in memory, changing one byte at a time and letting CheckReaderOn judge each result.
 */
#include "disc/iso9660/iso9660_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "demo/testing/libcdio_tools.h"
#include "disc/iso9660/iso9660_files.h"
#include "disc/iso9660/iso9660_record.h"
#include "disc/iso9660/tests/iso9660_fixture.h"
#include "disc/iso9660/tests/iso9660_mutation.h"
#include "toolkit/byte_order.h"
#include "toolkit/testing/temp_dir.h"

namespace disc::iso {
namespace {

using namespace testing;

class Iso9660ReaderTest : public ::testing::Test {
 protected:
  // The image goes out of scope on return, so the tests work on the Volume alone. The file stays
  // at path_ for a test that needs it again.
  Result<Volume> Read(const demo_iso::HandBuiltVolume& built) {
    const Status written = built.Write(path_);
    EXPECT_TRUE(written.ok());
    auto image = DiscImage::Open(path_);
    if (!image) return image.error();
    return ReadVolume(*image);
  }

  // A missing path is reported as a failure and answered with entry 0, the root, so the caller's
  // comparisons go on without an invalid index. The reference is valid only while volume lives.
  const VolumeEntry& At(const Volume& volume, const std::string& path) {
    const auto index = FindEntry(volume, path);
    EXPECT_TRUE(index.has_value()) << path;
    return volume.entries[index.value_or(0)];
  }

  // Declared before path_, whose initializer uses it: members are initialized in declaration
  // order.
  toolkit::testing::TempDir dir_;
  std::filesystem::path path_ = dir_ / "hand.img";
};

TEST_F(Iso9660ReaderTest, ReadsNestedMultiSectorAndXaEntries) {
  auto volume = Read(BuildVolume());
  ASSERT_TRUE(volume.ok()) << toolkit::ErrorText(volume.error());
  EXPECT_EQ(volume->identifier, "HAND_BUILT");
  EXPECT_EQ(volume->terminator_lba, 17u);
  // root, 5 in the root, INNER, B.BIN, 40 in MANY
  EXPECT_EQ(volume->entries.size(), 1u + 5 + 1 + 1 + kFCount);

  struct Expected {
    const char* path;
    Lba lba;
    std::uint32_t size, sectors;
    FileKind kind;
    bool hidden;
  };
  // The sector counts round the size up to whole 2048-byte sectors: 5000 bytes take 3, since 2
  // hold only 4096. File n of MANY has 10 + n bytes, so F33 has 43.
  const Expected cases[] = {
      {"/", 22, 2048, 1, FileKind::kDirectory, false},
      {"/A.TXT", kALba, kASize, 1, FileKind::kForm1, false},
      {"/DEEP", kDeepLba, 2048, 1, FileKind::kDirectory, false},
      {"/DEEP/INNER", kInnerLba, 2048, 1, FileKind::kDirectory, false},
      {"/DEEP/INNER/B.BIN", kBLba, kBSize, 3, FileKind::kForm1, false},
      {"/HIDDEN.TXT", kHiddenLba, 1, 1, FileKind::kForm1, true},
      {"/MANY", kManyLba, 4096, 2, FileKind::kDirectory, false},
      {"/MANY/F33.DAT", kFirstFLba + 33, 43, 1, FileKind::kForm1, false},
      {"/MANY/F34.DAT", kFirstFLba + 34, 44, 1, FileKind::kForm1, false},
      {"/MANY/F39.DAT", kFirstFLba + 39, 49, 1, FileKind::kForm1, false},
      {"/SOUND.XA", kSoundLba, kSoundSize, 2, FileKind::kForm2, false},
  };
  for (const Expected& e : cases) {
    const VolumeEntry& entry = At(*volume, e.path);
    EXPECT_EQ(entry.path, e.path);
    EXPECT_EQ(entry.lba, e.lba) << e.path;
    EXPECT_EQ(entry.size, e.size) << e.path;
    EXPECT_EQ(entry.sectors, e.sectors) << e.path;
    EXPECT_EQ(entry.kind, e.kind) << e.path;
    EXPECT_EQ(entry.hidden, e.hidden) << e.path;
  }
  EXPECT_EQ(At(*volume, "/SOUND.XA").xa_attributes, kXaForm2Attributes);
  EXPECT_EQ(At(*volume, "/A.TXT").identifier, "A.TXT;1");
}

TEST_F(Iso9660ReaderTest, RecordsAfterTheSectorEndPaddingAreFoundWhereTheyLie) {
  auto volume = Read(BuildVolume());
  ASSERT_TRUE(volume.ok()) << toolkit::ErrorText(volume.error());
  // 96 bytes of "." and "..", then 56-byte records: F33 ends at 2000, 48 zero bytes follow.
  EXPECT_EQ(At(*volume, "/MANY/F33.DAT").record_lba, kManyLba);
  // A record here is 33 fixed bytes, 9 of identifier and 14 of XA field, which makes 56; F33 is
  // the 34th of them, at 1944.
  EXPECT_EQ(At(*volume, "/MANY/F33.DAT").record_offset, 96u + 33 * 56);
  EXPECT_EQ(At(*volume, "/MANY/F34.DAT").record_lba, kManyLba + 1);
  EXPECT_EQ(At(*volume, "/MANY/F34.DAT").record_offset, 0u);
  EXPECT_EQ(At(*volume, "/DEEP/INNER/B.BIN").record_lba, kInnerLba);
  // The root's own record lies in the primary volume descriptor, at byte 156 of sector 16, and not
  // in a directory.
  EXPECT_EQ(At(*volume, "/").record_lba, 16u);
  EXPECT_EQ(At(*volume, "/").record_offset, 156u);
}

TEST_F(Iso9660ReaderTest, FindsPathsWithoutCaseOrVersionAndListsChildren) {
  auto volume = Read(BuildVolume());
  ASSERT_TRUE(volume.ok());
  EXPECT_EQ(FindEntry(*volume, "/deep/inner/b.bin;1"), FindEntry(*volume, "/DEEP/INNER/B.BIN"));
  EXPECT_EQ(FindEntry(*volume, "DEEP/"), FindEntry(*volume, "/DEEP"));
  EXPECT_FALSE(FindEntry(*volume, "/B.BIN").has_value());
  std::vector<std::string> root;
  for (std::size_t child : ChildrenOf(*volume, 0)) root.push_back(volume->entries[child].path);
  EXPECT_EQ(root, (std::vector<std::string>{"/A.TXT", "/DEEP", "/HIDDEN.TXT", "/MANY", "/SOUND.XA"}));
}

TEST_F(Iso9660ReaderTest, RoomRunsToTheNextExtentOrTheImageEnd) {
  auto volume = Read(BuildVolume());
  ASSERT_TRUE(volume.ok());
  // Room counts the sectors from an entry's first to the next extent, not those it fills:
  // HIDDEN.TXT fills one but has 40 - 34 = 6. Each path passed must exist, since the lookup's
  // result is dereferenced directly.
  const auto room = [&](const char* path) { return RoomOf(*volume, *FindEntry(*volume, path), kSectors); };
  EXPECT_EQ(room("/A.TXT"), 1u);                // B.BIN starts at 31
  EXPECT_EQ(room("/DEEP/INNER/B.BIN"), 3u);     // HIDDEN.TXT at 34
  EXPECT_EQ(room("/HIDDEN.TXT"), 6u);           // SOUND.XA at 40
  EXPECT_EQ(room("/SOUND.XA"), 10u);            // F00.DAT at 50
  EXPECT_EQ(room("/MANY/F39.DAT"), 99u - 89u + 1u);  // to the end of the image
  EXPECT_EQ(room("/"), 1u);                     // DEEP at 23
}

TEST_F(Iso9660ReaderTest, SectorListGoesBySectorWithinItsLimits) {
  auto volume = Read(BuildVolume());
  ASSERT_TRUE(volume.ok());
  struct Case {
    std::size_t max_lines, max_characters;
    std::vector<std::u16string> lines;
  };
  // The limit counts 2 characters beyond each line's text, so the first two lines need 15 + 26 =
  // 41; at 40 the second is dropped whole, not cut.
  const Case cases[] = {
      {3, 1000, {u"000030 /A.TXT", u"000031 /DEEP/INNER/B.BIN", u"000034 /HIDDEN.TXT"}},
      {100, 41, {u"000030 /A.TXT", u"000031 /DEEP/INNER/B.BIN"}},  // 13 + 2 and 24 + 2 characters
      {100, 40, {u"000030 /A.TXT"}},
      {0, 1000, {}},
  };
  for (const Case& c : cases) {
    const SectorList list = MakeSectorList(*volume, c.max_lines, c.max_characters);
    EXPECT_EQ(list.lines, c.lines) << c.max_lines << " " << c.max_characters;
    // The count covers all the files, even when the limits leave no line, and leaves directories
    // out.
    EXPECT_EQ(list.files, 4u + kFCount);  // A, B, HIDDEN, SOUND and the F files
  }
  const SectorList all = MakeSectorList(*volume, 100, 32'000);
  ASSERT_EQ(all.lines.size(), 44u);
  EXPECT_EQ(all.lines[3], u"000040 /SOUND.XA");
  EXPECT_EQ(all.lines[43], u"000089 /MANY/F39.DAT");
}

// The volume as libcdio's iso-info sees the same user data.
TEST_F(Iso9660ReaderTest, AgreesWithIsoInfo) {
  if (!demo::testing::HaveLibcdioTools()) GTEST_SKIP() << "libcdio's tools are not installed (libcdio-utils)";
  auto volume = Read(BuildVolume());
  ASSERT_TRUE(volume.ok());
  const auto iso = dir_ / "hand.iso";
  // Uses the raw image that Read left at path_, so Read has to run first.
  ASSERT_TRUE(demo::testing::WriteUserDataIso(path_, iso).ok());
  const auto listing = demo::testing::RunShell("iso-info --no-header -l -i " + demo::testing::ShellQuote(iso));
  ASSERT_EQ(listing.exit_code, 0) << listing.output;
  const auto files = demo::testing::ParseIsoListing(listing.output);
  std::size_t compared = 0;
  for (const VolumeEntry& entry : volume->entries) {
    if (entry.path == "/") continue;
    std::string key = entry.path;
    // The listing's keys are matched in lower case. The cast to unsigned char matters because
    // tolower is undefined for negative values other than EOF.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto found = files.find(key);
    ASSERT_NE(found, files.end()) << entry.path;
    EXPECT_EQ(found->second.lsn, entry.lba) << entry.path;
    if (entry.kind == FileKind::kForm1) {
      EXPECT_EQ(found->second.size, entry.size) << entry.path;
    } else if (entry.kind == FileKind::kForm2) {
      // iso-info gives a Form 2 file's size as 2324 data bytes a sector.
      EXPECT_EQ(found->second.size, entry.sectors * 2324u) << entry.path;
    }
    ++compared;
  }
  // Every entry but the root was found in the listing, so equal counts mean that it holds nothing
  // more.
  EXPECT_EQ(compared, files.size());
}

// One way to spoil the volume. Changing entries puts a bad value into a record before it is
// packed; changing sectors afterwards reaches single bytes, such as one half of a both-endian
// field.
struct BadVolume {
  const char* name;
  std::function<void(FixtureDirectories&)> entries;              // before packing
  std::function<void(demo_iso::HandBuiltVolume&)> sectors;       // after
  toolkit::ErrorCode code;
  const char* message;  // part of the error text
};

// Fills the step a case does not need, so that the test can call both functions without checking
// for an empty one.
void NoEntries(FixtureDirectories&) {}
void NoSectors(demo_iso::HandBuiltVolume&) {}

// Entries 0 and 1 of a directory are "." and "..", so root[2] is A.TXT, root[3] DEEP, root[5] MANY
// and inner[2] B.BIN. B.BIN moved to 98 needs sectors 98 to 100, one past the last, 99.
const BadVolume kBadVolumes[] = {
    {"ExtentHalvesDisagree", NoEntries,
     [](demo_iso::HandBuiltVolume& v) {
       auto& root = v.UserData(22);
       // Byte 7 of the field is the low byte of the big-endian half, so that half says 31 while
       // the little-endian one still says 30.
       root[RecordOffset(root, "A.TXT;1") + DirectoryRecordLayout::kExtentAt + 7] ^= 0x01;
     },
     toolkit::ErrorCode::BadFormat, "/: the directory record at byte 96 gives two different extent locations"},
    {"DataLengthHalvesDisagree", NoEntries,
     [](demo_iso::HandBuiltVolume& v) {
       auto& inner = v.UserData(kInnerLba);
       // The field's first byte is the low byte of the little-endian half: 0x1388 (5000) becomes
       // 0x1398 (5016) there only.
       inner[RecordOffset(inner, "B.BIN;1") + DirectoryRecordLayout::kDataLengthAt] ^= 0x10;
     },
     toolkit::ErrorCode::BadFormat, "/DEEP/INNER: the directory record at byte 96 gives two different data lengths"},
    {"SubdirectoryPointsBackUp", [](FixtureDirectories& d) { d.inner.push_back({"LOOP", kDeepLba, 2048, true}); },
     NoSectors, toolkit::ErrorCode::BadFormat, "/DEEP/INNER/LOOP: the directory at sector 23 is already part of the tree"},
    {"SubdirectoryIsTheRoot", [](FixtureDirectories& d) { d.deep.push_back({"ROOT", 22, 2048, true}); }, NoSectors,
     toolkit::ErrorCode::BadFormat, "/DEEP/ROOT: the directory at sector 22 is already part of the tree"},
    {"FilePastTheImageEnd", [](FixtureDirectories& d) { d.inner[2].lba = kSectors - 2; }, NoSectors,
     toolkit::ErrorCode::OutOfRange, "/DEEP/INNER/B.BIN: its extent, sectors 98 to 100, lies past the image's end"},
    {"DirectoryPastTheImageEnd", [](FixtureDirectories& d) { d.root[3].lba = 5000; }, NoSectors,
     toolkit::ErrorCode::OutOfRange, "/DEEP: its extent, sector 5000, lies past"},
    {"MultiExtentFile", [](FixtureDirectories& d) { d.root[2].extra_flags = kFlagMultiExtent; }, NoSectors,
     toolkit::ErrorCode::BadFormat, "/A.TXT: the file is recorded in several extents (multi-extent)"},
    {"AbsurdDirectorySize", [](FixtureDirectories& d) { d.root[5].size = 0x7FFF'F800; }, NoSectors,
     toolkit::ErrorCode::BadFormat, "/MANY: a directory of 2147481600 bytes"},
    {"EmptyDirectory", [](FixtureDirectories& d) { d.root[3].size = 0; }, NoSectors, toolkit::ErrorCode::BadFormat,
     "/DEEP: a directory of 0 bytes"},
    {"RecordCrossesItsSector", NoEntries,
     [](demo_iso::HandBuiltVolume& v) {
       auto& many = v.UserData(kManyLba);
       many[RecordOffset(many, "F33.DAT;1")] = 110;  // 1944 + 110 > 2048
     },
     toolkit::ErrorCode::BadFormat, "/MANY: the directory record at byte 1944 crosses the end of its sector"},
    {"RecordShorterThanItsFixedPart", NoEntries,
     [](demo_iso::HandBuiltVolume& v) {
       auto& root = v.UserData(22);
       root[RecordOffset(root, "A.TXT;1")] = 20;
     },
     toolkit::ErrorCode::BadFormat, "is 20 bytes long, shorter than 34"},
    {"IdentifierLongerThanItsRecord", NoEntries,
     [](demo_iso::HandBuiltVolume& v) {
       auto& root = v.UserData(22);
       root[RecordOffset(root, "A.TXT;1") + DirectoryRecordLayout::kIdentifierLengthAt] = 200;
     },
     toolkit::ErrorCode::BadFormat, "has an identifier of 200 bytes"},
    {"NoPrimaryDescriptor", NoEntries, [](demo_iso::HandBuiltVolume& v) { v.UserData(16).fill(0); },
     toolkit::ErrorCode::BadFormat, "sector 16 is not a volume descriptor"},
    {"NoTerminator", NoEntries, [](demo_iso::HandBuiltVolume& v) { v.UserData(17).fill(0); },
     toolkit::ErrorCode::BadFormat, "sector 17 is not a volume descriptor"},
    {"RootRecordNotADirectory", NoEntries, [](demo_iso::HandBuiltVolume& v) { v.UserData(16)[156 + 25] = 0; },
     toolkit::ErrorCode::BadFormat, "the root directory record of the primary volume descriptor is not"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in BadVolume's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const BadVolume& bad, std::ostream* out) { *out << bad.name; }

class Iso9660BadVolumeTest : public Iso9660ReaderTest, public ::testing::WithParamInterface<BadVolume> {};

TEST_P(Iso9660BadVolumeTest, IsRefusedWithItsReason) {
  const BadVolume& bad = GetParam();
  FixtureDirectories directories = StandardDirectories();
  // This must come before BuildVolume, which packs the entries, and the sector change after it, as
  // that edits the packed bytes.
  bad.entries(directories);
  demo_iso::HandBuiltVolume built = BuildVolume(directories);
  bad.sectors(built);
  auto volume = Read(built);
  ASSERT_FALSE(volume.ok());
  EXPECT_EQ(volume.error().code, bad.code);
  // Many cases share BadFormat, so only the text shows that the volume was refused for the
  // intended reason.
  EXPECT_NE(volume.error().detail.find(bad.message), std::string::npos) << volume.error().detail;
}

INSTANTIATE_TEST_SUITE_P(Cases, Iso9660BadVolumeTest, ::testing::ValuesIn(kBadVolumes),
                         [](const auto& test) { return std::string(test.param.name); });

// Every byte of the root record and of the directories' records, cleared and set: the
// reader refuses with a reason or gives a tree that keeps its invariants, and never reads
// out of bounds (the sanitizers watch).
TEST(Iso9660MutationTest, EveryChangedDirectoryByteIsReadSafely) {
  MutableVolume volume;
  ASSERT_EQ(CheckReaderOn(volume.image()), "");
  struct Area {
    Lba lba;
    std::size_t from, to;
  };
  // Where records lie: the root record, the directories' first records, the end of
  // MANY's first sector and the start of its second.
  const Area areas[] = {{16, 80, 190}, {22, 0, 360}, {kDeepLba, 0, 160}, {kManyLba, 1880, 2048},
                        {kManyLba + 1, 0, 120}, {kInnerLba, 0, 160}};
  std::size_t refused = 0, runs = 0;
  for (const Area& area : areas) {
    for (std::size_t offset = area.from; offset < area.to; ++offset) {
      for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        volume.SetUserByte(area.lba, offset, value);
        bool was_refused = false;
        ASSERT_EQ(CheckReaderOn(volume.image(), &was_refused), "")
            << "sector " << area.lba << " byte " << offset << " = " << int{value};
        refused += was_refused ? 1 : 0;
        ++runs;
        // Without this, changes would pile up and later reads would no longer test one byte.
        volume.Restore();
      }
    }
  }
  // Some changes must be refused (a length byte of 0xFF crosses its sector).
  EXPECT_GT(refused, 0u);
  // CheckReaderOn also returns an empty text for a refusal with a reason, so without this check a
  // reader that refused everything would pass.
  EXPECT_LT(refused, runs);
}

}  // namespace
}  // namespace disc::iso
