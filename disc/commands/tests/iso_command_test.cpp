// kessa iso over the hand-built volume (Form 2, in-place, refusals) and over the demo
// image, checked against libcdio's iso-info and iso-read on the image's user data.
#include "disc/commands/iso_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "demo/list_fixture.h"
#include "demo/synthetic_disc.h"
#include "demo/synthetic_image.h"
#include "demo/testing/libcdio_tools.h"
#include "disc/iso9660/iso9660_record.h"
#include "disc/sectors/sector_verify.h"
#include "disc/iso9660/tests/iso9660_fixture.h"
#include "toolkit/byte_order.h"
#include "toolkit/file.h"
#include "toolkit/list_file.h"
#include "toolkit/testing/temp_dir.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using namespace iso::testing;
using Bytes = std::vector<std::uint8_t>;
namespace cdio = demo::testing;

// Raw and user sizes are kept apart throughout: the image advances by whole raw sectors, while ISO
// 9660 contents and file lengths count user-data bytes only.
constexpr std::size_t kRaw = RawSectorLayout::kSectorBytes;
constexpr std::size_t kUser = RawSectorLayout::kUserDataBytes;

// A failed read is recorded without stopping the test, because ASSERT macros cannot be used in a
// function that returns a value. The caller then compares against an empty buffer.
Bytes Read(const std::filesystem::path& path) {
  auto bytes = toolkit::ReadWholeFile(path);
  EXPECT_TRUE(bytes.ok()) << toolkit::PathText(path);
  return bytes.ok() ? *bytes : Bytes{};
}

// Skips whole raw sectors, then the bytes ahead of the user data. The sector number is widened
// before multiplying so that the product cannot wrap at 32 bits. There is no bounds check, so lba
// must lie inside the image.
Bytes UserData(const Bytes& raw, Lba lba) {
  const auto at = raw.begin() + static_cast<std::ptrdiff_t>(std::size_t{lba} * kRaw + RawSectorLayout::kHeaderBytes);
  return Bytes(at, at + kUser);
}

class IsoCommandTest : public ::testing::Test {
 protected:
  // Runs the command in process and empties both streams first, so out_ and err_ hold the text of
  // the latest run only. Copy a result out before calling Run again if it is still needed.
  int Run(Arguments args) {
    out_.str({});
    err_.str({});
    return RunIsoCommand(args, {out_, err_});
  }
  std::string P(const std::filesystem::path& p) { return toolkit::PathText(p); }
  std::filesystem::path Write(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    EXPECT_TRUE(toolkit::WriteWholeFile(path, bytes).ok());
    return path;
  }

  // As a base class member this is constructed before the fields of derived fixtures, whose image_
  // initialisers build their paths from it.
  toolkit::testing::TempDir dir_;
  std::ostringstream out_, err_;
};

class HandBuiltIsoCommandTest : public IsoCommandTest {
 protected:
  // Each test gets a newly written volume, so one that edits the image cannot affect another.
  void SetUp() override { ASSERT_TRUE(BuildVolume().Write(image_).ok()); }
  std::filesystem::path image_ = dir_ / "hand.img";
};

TEST_F(HandBuiltIsoCommandTest, GetGivesTheDataLengthOrTheRawForm2Sectors) {
  // The path is given in lower case although the volume lists /DEEP/INNER/B.BIN, so lookup must
  // ignore case. The result must be the 5000 bytes of data, not the 6144 bytes of its three
  // sectors.
  ASSERT_EQ(Run({"get", P(image_), "/deep/inner/b.bin", "-o", P(dir_ / "b.bin")}), kExitOk) << err_.str();
  EXPECT_EQ(Read(dir_ / "b.bin"), FileBytes(kBSize, 2));

  EXPECT_EQ(Run({"get", P(image_), "/SOUND.XA", "-o", P(dir_ / "s.xa")}), kExitFailed);
  EXPECT_NE(err_.str().find("/SOUND.XA is a Form 2 (XA) file"), std::string::npos) << err_.str();
  // The refusal must come before the output is created, so that no empty or partial file is left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "s.xa"));

  // With "-" the bytes go to the output stream instead of a file. Raw mode gives 2336 bytes for
  // each Form 2 sector, so two sectors make 4672 bytes although the listing shows 4096.
  ASSERT_EQ(Run({"get", P(image_), "/SOUND.XA", "-o", "-", "--raw"}), kExitOk) << err_.str();
  Bytes expected = demo_iso::HandBuiltVolume::Form2SectorBody(kSoundLba, 0, 0x40);
  const Bytes second = demo_iso::HandBuiltVolume::Form2SectorBody(kSoundLba + 1, 1, 0x40);
  expected.insert(expected.end(), second.begin(), second.end());
  const std::string got = out_.str();
  EXPECT_EQ(Bytes(got.begin(), got.end()), expected);
  EXPECT_EQ(got.size(), 2u * 2336);
}

TEST_F(HandBuiltIsoCommandTest, LsShowsSizesRoomAndKinds) {
  ASSERT_EQ(Run({"ls", P(image_), "-R", "--json"}), kExitOk) << err_.str();
  const std::string json = out_.str();
  // Room counts sectors from an entry's start to the next extent, or to the end of the volume.
  // /DEEP/INNER at 26 reaches up to the file at 30, giving 4; /MANY/F39.DAT at 89 runs to the end
  // at 100, giving 11.
  for (const char* object : {
           R"({"path":"/A.TXT","lba":30,"size":100,"sectors":1,"room":1,"kind":"form1"})",
           R"({"path":"/DEEP/INNER/B.BIN","lba":31,"size":5000,"sectors":3,"room":3,"kind":"form1"})",
           R"({"path":"/DEEP/INNER","lba":26,"size":2048,"sectors":1,"room":4,"kind":"dir"})",
           R"({"path":"/SOUND.XA","lba":40,"size":4096,"sectors":2,"room":10,"kind":"form2"})",
           R"({"path":"/MANY/F39.DAT","lba":89,"size":49,"sectors":1,"room":11,"kind":"form1"})"}) {
    EXPECT_NE(json.find(object), std::string::npos) << object << "\n" << json;
  }
  EXPECT_EQ(std::count(json.begin(), json.end(), '{'), 47);  // every entry but the root
  ASSERT_EQ(Run({"ls", P(image_), "/MANY"}), kExitOk);
  const std::string many = out_.str();
  EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 1 + 40);
}

TEST_F(HandBuiltIsoCommandTest, PutInPlaceClearsTheRestOfTheOldExtentAndPatchesOnlyTheRecord) {
  const Bytes before = Read(image_);
  const Bytes content = FileBytes(100, 9);
  const auto file = Write("new.bin", content);
  // The old file's own sectors are no data to ask about: no --yes needed.
  ASSERT_EQ(Run({"put", P(image_), "/DEEP/INNER/B.BIN", P(file)}), kExitOk) << err_.str();
  const Bytes after = Read(image_);

  Bytes expected_first = content;
  // The 100 new bytes are padded with zeros to a full sector, since the rest of the sector must
  // not keep bytes of the old file.
  expected_first.resize(kUser, 0);
  EXPECT_EQ(UserData(after, kBLba), expected_first);
  EXPECT_EQ(UserData(after, kBLba + 1), Bytes(kUser, 0));
  EXPECT_EQ(UserData(after, kBLba + 2), Bytes(kUser, 0));
  // The record: extent unchanged, data length 100 in both halves; nothing else changed.
  Bytes inner = UserData(before, kInnerLba);
  // An ISO 9660 directory begins with the records for "." and "..", so the first named entry, here
  // B.BIN, starts at byte 96.
  const std::size_t record = 96;
  // The data length is stored twice, little-endian at offset 10 and big-endian at offset 14. The
  // value 100 fits in one byte, so it is the first byte of one half and the last byte of the
  // other.
  inner[record + 10] = 100, inner[record + 11] = 0, inner[record + 12] = 0, inner[record + 13] = 0;
  inner[record + 14] = 0, inner[record + 15] = 0, inner[record + 16] = 0, inner[record + 17] = 100;
  EXPECT_EQ(UserData(after, kInnerLba), inner);
  // Skips only the directory sector and the three sectors of the old extent, which were checked
  // above. The comparison covers user data, not the other bytes of the raw sectors.
  for (Lba lba = 0; lba < kSectors; ++lba) {
    if (lba != kInnerLba && (lba < kBLba || lba > kBLba + 2)) {
      EXPECT_EQ(UserData(after, lba), UserData(before, lba)) << lba;
    }
  }
}

// One put that must fail. The size is that of the replacement file, the options follow the
// positional arguments, and the message is a fragment expected in the error text. The name becomes
// part of the test name, so it must be unique and contain only letters, digits or underscores.
struct RefusedPut {
  const char* name;
  const char* path;
  std::uint32_t size;
  std::vector<std::string> options;
  const char* message;
};

// A size of 2049 is one byte more than a sector's user data, so it forces a second sector. Several
// cases pass --yes to show that consent does not lift these refusals; it does not permit
// overwriting another entry.
const RefusedPut kRefusedPuts[] = {
    {"LargerThanTheRoom", "/A.TXT", 2049, {"--yes"}, "/A.TXT needs 2 sectors but has room for 1"},
    {"OverAnotherFile", "/A.TXT", 2049, {"--at", "33", "--yes"}, "sectors 33 to 34 would overlap the file /HIDDEN.TXT"},
    {"OverADirectory", "/A.TXT", 100, {"--at", "25"}, "would overlap the directory /MANY (sectors 24 to 25)"},
    {"OverAPathTable", "/A.TXT", 100, {"--at", "21"}, "sector 21 would overlap sectors 0 to 22"},
    {"IntoTheSystemArea", "/A.TXT", 100, {"--at", "3"}, "would overlap sectors 0 to 22"},
    {"ADirectory", "/DEEP", 100, {"--at", "end"}, "/DEEP is a directory"},
    {"AForm2File", "/SOUND.XA", 100, {"--at", "end"}, "/SOUND.XA is a Form 2 (XA) file"},
    {"NoSuchFile", "/NONE.TXT", 100, {}, "no file or directory /NONE.TXT"},
};

// Deriving from the hand-built fixture gives each case its own new image as well as its parameter.
class RefusedPutTest : public HandBuiltIsoCommandTest, public ::testing::WithParamInterface<RefusedPut> {};

TEST_P(RefusedPutTest, LeavesTheImageUnchanged) {
  const RefusedPut& c = GetParam();
  // This snapshot is the whole raw file, so the comparison at the end also catches a change to
  // bytes outside the user data.
  const Bytes before = Read(image_);
  const auto file = Write("new.bin", FileBytes(c.size, 5));
  Arguments args{"put", P(image_), c.path, P(file)};
  args.insert(args.end(), c.options.begin(), c.options.end());
  EXPECT_EQ(Run(args), kExitFailed);
  EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  EXPECT_EQ(Read(image_), before);
}

// GoogleTest finds this overload through the parameter's namespace and prints the case name in its
// output; otherwise it would dump the bytes of the struct.
void PrintTo(const RefusedPut& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, RefusedPutTest, ::testing::ValuesIn(kRefusedPuts),
                         [](const auto& test) { return std::string(test.param.name); });

// The fixture's map: extents up to 26, files at 30, 31-33, 34, 40-41 and 50-89 of 100 sectors.
TEST_F(HandBuiltIsoCommandTest, FreeListsTheEmptyRunsNoExtentUses) {
  // Worked from the map above: 27 to 29 is 3 sectors, 35 to 39 is 5, 42 to 49 is 8 and 90 to 99 is
  // 10, together 26.
  ASSERT_EQ(Run({"free", P(image_)}), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "     27       3\n     35       5\n     42       8\n     90      10\n"
                        "4 runs, 26 free sectors\n");
  ASSERT_EQ(Run({"free", P(image_), "--json"}), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "[{\"lba\":27,\"sectors\":3},{\"lba\":35,\"sectors\":5},{\"lba\":42,\"sectors\":8},"
                        "{\"lba\":90,\"sectors\":10}]\n");
}

TEST_F(HandBuiltIsoCommandTest, UnreadableVolumeIsReportedWithTheImagesName) {
  demo_iso::HandBuiltVolume bad = BuildVolume();
  // Sector 22 is the root directory and the record's extent starts at offset 2. Flipping the
  // lowest bit turns 30 into 31 in the little-endian half while the big-endian half still says 30,
  // so the two disagree.
  bad.UserData(22)[96 + 2] ^= 1;  // A.TXT's little-endian extent
  ASSERT_TRUE(bad.Write(image_).ok());
  EXPECT_EQ(Run({"ls", P(image_)}), kExitFailed);
  EXPECT_NE(err_.str().find("hand.img: /: the directory record at byte 96 gives two different extent locations"),
            std::string::npos)
      << err_.str();
}

// The demo image, once per suite.
class DemoIsoCommandTest : public IsoCommandTest {
 protected:
  // Building the image is done once; SetUp then copies it for each test, so the pristine file must
  // never be edited.
  static void SetUpTestSuite() {
    pristine_dir_ = new toolkit::testing::TempDir;
    ASSERT_TRUE(demo::WriteSyntheticImage(Pristine(), {demo::kMinimumSectorCount, demo::SectorFill::kUsedSectors}).ok());
  }
  // The directory is held by pointer so that it can be destroyed here, when the suite ends, rather
  // than during static destruction.
  static void TearDownTestSuite() {
    delete pristine_dir_;
    pristine_dir_ = nullptr;
  }
  static std::filesystem::path Pristine() { return *pristine_dir_ / "pristine.img"; }
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so without the tools no copy is made
    // and no command is run.
    if (!cdio::HaveLibcdioTools()) GTEST_SKIP() << "libcdio's tools are not installed (libcdio-utils)";
    std::filesystem::copy_file(Pristine(), image_);
  }
  // iso-info's listing of the image's user data, by lower-case path.
  std::map<std::string, cdio::ListedFile> IsoInfo() {
    const auto iso = dir_ / "user.iso";
    std::filesystem::remove(iso);
    EXPECT_TRUE(cdio::WriteUserDataIso(image_, iso).ok());
    const auto run = cdio::RunShell("iso-info --no-header -l -i " + cdio::ShellQuote(iso));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return cdio::ParseIsoListing(run.output);
  }
  // Extracts from the user.iso of the latest IsoInfo call. The path must carry the version suffix,
  // such as ";1", and each call reuses the same output file.
  Bytes IsoRead(const std::string& path) {
    const auto iso = dir_ / "user.iso";
    const auto out = dir_ / "iso-read.out";
    const auto run = cdio::RunShell("iso-read -i " + cdio::ShellQuote(iso) + " -e " + cdio::ShellQuote(path) + " -o " +
                                    cdio::ShellQuote(out));
    EXPECT_EQ(run.exit_code, 0) << path << run.output;
    return Read(out);
  }
  struct Listed {
    std::string path;  // as listed
    Lba lba;
    std::uint64_t size;
    std::string kind;
  };
  // Keys are lower-cased to match those of IsoInfo, while the listed spelling is kept for
  // iso-read. The pattern fixes the order of the fields, and an object that does not match it is
  // left out of the map, which the size comparison with iso-info would reveal.
  std::map<std::string, Listed> LsJson() {
    EXPECT_EQ(Run({"ls", P(image_), "-R", "--json"}), kExitOk) << err_.str();
    static const std::regex kObject(
        R"re(\{"path":"([^"]*)","lba":(\d+),"size":(\d+),"sectors":\d+,"room":\d+,"kind":"(\w+)"\})re");
    std::map<std::string, Listed> listed;
    // The regex iterators point into this string, so it needs a name; iterating over a temporary
    // from out_.str() would leave them dangling.
    const std::string text = out_.str();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kObject); it != std::sregex_iterator(); ++it) {
      std::string key = (*it)[1];
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      listed[key] = {(*it)[1], static_cast<Lba>(std::stoul((*it)[2])), std::stoull((*it)[3]), (*it)[4]};
    }
    return listed;
  }

  static toolkit::testing::TempDir* pristine_dir_;
  std::filesystem::path image_ = dir_ / "kessa.img";
};

toolkit::testing::TempDir* DemoIsoCommandTest::pristine_dir_ = nullptr;

TEST_F(DemoIsoCommandTest, LsListsWhatIsoInfoLists) {
  const auto expected = IsoInfo();
  const auto listed = LsJson();
  // Guards against a listing that failed to parse: two empty maps would otherwise agree.
  ASSERT_GT(expected.size(), 180u);
  EXPECT_EQ(listed.size(), expected.size());
  for (const auto& [path, file] : expected) {
    const auto found = listed.find(path);
    ASSERT_NE(found, listed.end()) << path;
    EXPECT_EQ(found->second.lba, file.lsn) << path;
    // Directories are matched by path and sector only; their sizes are not compared.
    if (found->second.kind != "dir") {
      EXPECT_EQ(found->second.size, file.size) << path;
    }
  }
}

TEST_F(DemoIsoCommandTest, GetOfEveryFileIsWhatIsoReadExtracts) {
  IsoInfo();  // writes the user data image
  std::size_t files = 0;
  for (const auto& [path, file] : LsJson()) {
    if (file.kind == "dir") continue;
    const auto out = dir_ / "got.bin";
    // The map key passed here is the lower-case path, so every file is also looked up without
    // regard to case. No --raw is given, so a Form 2 file in the image would stop the test.
    ASSERT_EQ(Run({"get", P(image_), path, "-o", P(out)}), kExitOk) << err_.str();
    EXPECT_EQ(Read(out), IsoRead(file.path + ";1")) << path;
    ++files;
  }
  EXPECT_GT(files, 180u);
}

TEST_F(DemoIsoCommandTest, PutAtTheEndMovesTheFileAndChangesOnlyItsRecord) {
  const Bytes before = Read(image_);
  // The content is 3 * 2048 + 5 = 6149 bytes, which needs a fourth sector for its last 5 bytes.
  Bytes content(3 * kUser + 5);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 13 + 7);
  const auto file = Write("readme.new", content);
  ASSERT_EQ(Run({"put", P(image_), "/README.TXT", P(file)}), kExitFailed);
  EXPECT_NE(err_.str().find("/README.TXT needs 4 sectors but has room for 2"), std::string::npos) << err_.str();
  EXPECT_EQ(Read(image_), before);

  // Past every extent the image grows, which takes --yes.
  ASSERT_EQ(Run({"put", P(image_), "/README.TXT", P(file), "--at", "end"}), kExitFailed);
  EXPECT_NE(err_.str().find("grows the image from 60513 to 60517 sectors"), std::string::npos) << err_.str();
  EXPECT_EQ(Read(image_), before);
  ASSERT_EQ(Run({"put", P(image_), "/README.TXT", P(file), "--at", "end", "--yes"}), kExitOk) << err_.str();
  // This must come before the IsoRead below, which would otherwise find no exported image. Neither
  // helper goes through Run, so out_ still holds the put's messages when they are checked further
  // down.
  const auto listing = IsoInfo();
  // Sector numbers start at 0, so the old sector count, 60513, is also the number of the first
  // sector added.
  EXPECT_EQ(listing.at("/readme.txt").lsn, demo::kMinimumSectorCount);
  EXPECT_EQ(listing.at("/readme.txt").size, content.size());
  EXPECT_EQ(IsoRead("/README.TXT;1"), content);

  // The volume space size, as libcdio reads it from the primary volume descriptor,
  // covers the moved file.
  EXPECT_NE(out_.str().find("the volume space size is now 60517 sectors"), std::string::npos) << out_.str();
  auto cue = cdio::PrepareCueSheet(image_, dir_.path(), "raw");
  ASSERT_TRUE(cue.ok());
  const auto info = cdio::RunShell("cd-info --no-header --no-device-info --no-cddb --cue-file " + cdio::ShellQuote(*cue));
  EXPECT_NE(info.output.find("ISO 9660: 60517 blocks"), std::string::npos) << info.output;

  // Every user-data byte of the old image but the record's extent and data length and
  // the volume space size (bytes 80-87 of the primary descriptor) is as it was; the image
  // grew by the file's 4 sectors.
  const Bytes after = Read(image_);
  ASSERT_EQ(after.size(), before.size() + 4 * kRaw);
  const std::size_t record = 96;  // README.TXT follows "." and ".." in the root
  for (Lba lba = 0; lba < demo::kMinimumSectorCount; ++lba) {
    Bytes expected = UserData(before, lba);
    if (lba == demo::kPrimaryVolumeDescriptorLba) {
      const Bytes space{0x65, 0xEC, 0x00, 0x00, 0x00, 0x00, 0xEC, 0x65};  // 60517 little-, then big-endian
      std::copy(space.begin(), space.end(), expected.begin() + 80);
    }
    if (lba == demo::kRootDirectoryLba) {
      // The new extent and length are checked first, then bytes 2 to 17 of the record are copied
      // into the expected sector. Whatever else differs in the directory, including the rest of
      // this record, still fails the comparison.
      Bytes patched = UserData(after, lba);
      EXPECT_EQ(toolkit::read_both_endian32(patched, record + 2), demo::kMinimumSectorCount);
      EXPECT_EQ(toolkit::read_both_endian32(patched, record + 10), content.size());
      std::copy(patched.begin() + record + 2, patched.begin() + record + 18, expected.begin() + record + 2);
    }
    ASSERT_EQ(UserData(after, lba), expected) << "sector " << lba;
  }

  // Every sector verifies: the written ones (root directory, new extent) got their EDC
  // and ECC from the image edit, the others were not touched.
  auto opened = toolkit::OpenFile(image_, toolkit::FileAccess::ReadShared);
  ASSERT_TRUE(opened.ok());
  // The count comes from the grown file, so the four appended sectors are verified along with the
  // old ones.
  auto verdicts = VerifySectors(**opened, 0, static_cast<std::uint32_t>(after.size() / kRaw));
  ASSERT_TRUE(verdicts.ok());
  // Neighbouring bad sectors are reported as one range, which keeps the output short if a large
  // part of the image fails.
  for (const FaultyRange& range : SummarizeVerdicts(0, *verdicts).ranges) {
    ADD_FAILURE() << "sectors " << range.first << " to " << range.last << " fail verification";
  }
}

TEST_F(DemoIsoCommandTest, OverlappingAtIsRefusedWithTheImageUnchanged) {
  const Bytes before = Read(image_);
  const auto file = Write("readme.new", Bytes(3 * kUser, 0x41));
  const Lba sprite = demo::SpriteFiles()[0].lba;
  // Starting one sector before the sprite, the first of the three sectors misses it and the next
  // ones run into it. So the whole span has to be checked, not just the start, and --yes does not
  // override the refusal.
  EXPECT_EQ(Run({"put", P(image_), "/README.TXT", P(file), "--at", std::to_string(sprite - 1), "--yes"}), kExitFailed);
  EXPECT_NE(err_.str().find("would overlap the file /SPRITES/000.SPR"), std::string::npos) << err_.str();
  EXPECT_EQ(Read(image_), before);
}

TEST_F(DemoIsoCommandTest, LbaListHoldsTheFirstHundredFilesInSectorOrder) {
  // Files are the paths that no other path lies below.
  const auto listing = IsoInfo();
  std::vector<std::pair<Lba, std::string>> files;
  for (const auto& [path, file] : listing) {
    // Looks for the first key not below the path plus a slash; if that key has this prefix, the
    // path is a directory. Taking simply the next key would not do, because "." sorts before "/":
    // "/a.b" comes between "/a" and "/a/x".
    const auto below = listing.lower_bound(path + "/");
    if (below == listing.end() || below->first.rfind(path + "/", 0) != 0) files.emplace_back(file.lsn, path);
  }
  // Pairs order by sector first and by path second, which gives the order the list must have.
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u);

  const auto list = dir_ / "LBA.txt";
  ASSERT_EQ(Run({"lbalist", P(image_), "-o", P(list)}), kExitOk) << err_.str();
  const Bytes bytes = Read(list);
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  auto parsed = toolkit::ParseListFile(bytes, demo::kLbaListSlots);
  ASSERT_TRUE(parsed.ok());
  const auto items = parsed->Items();
  ASSERT_EQ(items.size(), 100u) << "Discpin shows every line";
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string sector = std::to_string(files[i].first);
    // Pads to six digits, so 900 becomes 000900. The sector must have at most six digits, or the
    // unsigned subtraction would wrap.
    sector.insert(0, 6 - sector.size(), '0');
    // Narrows each character to a char, which is enough for the ASCII digits and paths compared
    // here.
    std::string line(items[i].begin(), items[i].end());
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(line, sector + " " + files[i].second) << i;
  }
  // This works because of the zero padding: 000900 sorts before 001000 as text, while an unpadded
  // 900 would sort after 1000.
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end())) << "a sorted list box keeps the sector order";
}

}  // namespace
}  // namespace disc::cli
