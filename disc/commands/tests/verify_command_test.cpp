// kessa disc verify and fix on the demo image (valid sectors where written, holes elsewhere)
// after the kinds of damage that edits leave: stale tails, appended sectors with zero
// header and tail, a wrong address, differing subheader copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "demo/synthetic_disc.h"
#include "demo/synthetic_image.h"
#include "disc/commands/disc_command.h"
#include "disc/commands/undo_command.h"
#include "disc/image/disc_image.h"
#include "disc/journal/undo_journal.h"
#include "disc/sectors/sector_ecc.h"
#include "toolkit/file.h"
#include "toolkit/testing/json_reader.h"
#include "toolkit/testing/temp_dir.h"

namespace disc {
namespace {

using toolkit::cli::Arguments;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = RawSectorLayout::kSectorBytes;
constexpr std::size_t kUser = RawSectorLayout::kUserDataBytes;

// A small image of valid Form 1 sectors: 0-15 the system area (zero user data), 16-99 and
// 110-119 data (files end at 49 and 119), 100-109 a hole; sector 119 carries file 1,
// channel 2, so that a copy of its subheader shows.
constexpr Lba kSmallEnd = 120;
constexpr Lba kLastData = 119;

// Builds a sector from its number alone, so a test can call it again after a repair and compare
// whole sectors. From 16 on the user data is a pseudorandom run seeded with the sector number,
// which makes sectors differ. The system area keeps zero user data but still gets its sync, header
// and tail, so it counts as valid and not as empty.
RawSector SmallImageSector(Lba lba) {
  Bytes user(kUser, 0);
  if (lba >= 16) {
    std::uint32_t state = lba;
    for (auto& byte : user) {
      // The 32-bit state wraps on overflow, which is defined for unsigned types. The low bits of
      // such a generator repeat with short periods, so the byte comes from bits 16-23.
      state = state * 1103515245u + 12345u;
      byte = static_cast<std::uint8_t>(state >> 16);
    }
  }
  const bool end_of_file = lba == 49 || lba == kLastData;
  RawSector sector = BuildMode2Form1Sector(lba, UserDataSpan(user.data(), kUser), end_of_file ? kSubmodeEndOfFile : kSubmodeData);
  if (lba == kLastData) {
    // Bytes 16-19 and 20-23 are the two subheader copies; both get the same values so that they
    // still agree.
    sector[16] = sector[20] = 0x01;
    sector[17] = sector[21] = 0x02;
    // The EDC covers the subheader, so the tail written by the builder is stale after these edits
    // and has to be computed again.
    WriteSectorTail(sector);
  }
  return sector;
}

// The buffer starts as zeros and the loop skips 100-109, so those ten sectors stay blank. That
// leaves 120 - 10 = 110 valid Form 1 sectors, the count the verify tests expect.
Bytes SmallImage() {
  Bytes image(kSmallEnd * kSector, 0);
  for (Lba lba = 0; lba < kSmallEnd; ++lba) {
    if (lba >= 100 && lba < 110) continue;
    const RawSector sector = SmallImageSector(lba);
    std::copy(sector.begin(), sector.end(), image.begin() + static_cast<std::ptrdiff_t>(lba * kSector));
  }
  return image;
}

// Keeps the two streams apart, so a test can demand that a refused request writes to err and
// leaves out empty.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Byte runs [begin, end) that differ between two files, by sector.
using SectorDifferences = std::map<std::uint64_t, std::vector<std::pair<std::size_t, std::size_t>>>;

// Walks both files in step, one sector at a time. For two readable files an empty map means the
// same length and the same bytes.
SectorDifferences CompareImages(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
  SectorDifferences differences;
  std::vector<char> sector_a(kSector), sector_b(kSector);
  for (std::uint64_t sector = 0;; ++sector) {
    in_a.read(sector_a.data(), kSector);
    in_b.read(sector_b.data(), kSector);
    const auto got_a = in_a.gcount(), got_b = in_b.gcount();
    // A length mismatch is entered as one run over the whole sector. No zone list used here
    // contains {0, 2352}, so ChangedOnlyIn rejects it, and the walk stops because later sectors no
    // longer pair up.
    if (got_a != got_b) differences[sector].push_back({0, kSector});  // lengths differ
    if (got_a == 0 || got_a != got_b) break;
    if (sector_a == sector_b) continue;
    // Looks only at the bytes just read: after a short last read the rest of each buffer still
    // holds the sector before.
    for (std::size_t i = 0; i < static_cast<std::size_t>(got_a); ++i) {
      if (sector_a[i] == sector_b[i]) continue;
      auto& runs = differences[sector];
      // A run grows while differing bytes are adjacent: differences at 13, 14 and 20 give {13, 15}
      // and {20, 21}.
      if (!runs.empty() && runs.back().second == i) {
        runs.back().second = i + 1;
      } else {
        runs.push_back({i, i + 1});
      }
    }
  }
  return differences;
}

using Zones = std::vector<std::pair<std::size_t, std::size_t>>;
// The user data ends at 24 + 2048 = 2072; the 280 bytes after it are the EDC (4), ECC P (172) and
// ECC Q (104).
const Zones kTail{{2072, 2352}};
// The first 24 bytes are the sync (12), the header (4) and both subheader copies (8). The user
// data between the zones is left out, so a repair that touches it fails the check.
const Zones kHeaderAndTail{{0, 24}, {2072, 2352}};

// True when the sector differs, and only inside the zones.
bool ChangedOnlyIn(const SectorDifferences& differences, std::uint64_t sector, const Zones& zones) {
  // A sector missing from the map did not change and gives false, so a true result also proves
  // that the repair touched it. Each run must fit inside a single zone: {20, 30} fails against {0,
  // 24}.
  const auto found = differences.find(sector);
  if (found == differences.end()) return false;
  return std::all_of(found->second.begin(), found->second.end(), [&](const auto& run) {
    return std::any_of(zones.begin(), zones.end(),
                       [&](const auto& zone) { return run.first >= zone.first && run.second <= zone.second; });
  });
}

// Gives each test its own small image in a temporary directory. A test that compares images
// damages image_ first, then calls Snapshot, then runs the command: a snapshot taken before the
// damage would count the damage itself as changes made by the command.
class VerifyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(toolkit::WriteWholeFile(image_, SmallImage()).ok()); }

  // Goes in through the disc command's entry point, so the first argument selects verify or fix
  // and the option parsing is exercised as well.
  Outcome Run(Arguments args) {
    std::ostringstream out, err;
    const int code = cli::RunDiscCommand(args, {out, err});
    return {code, out.str(), err.str()};
  }

  // Expects all 2352 bytes, so asking for a sector beyond the end of the image fails the test.
  RawSector ReadSector(Lba lba) {
    RawSector sector{};
    auto file = toolkit::OpenFile(image_, toolkit::FileAccess::ReadShared);
    EXPECT_EQ((*file)->ReadAt(SectorOffset(lba), sector).value(), kSector);
    return sector;
  }
  // Writes straight to the file at a byte offset. No tail is recomputed on the way, which is what
  // leaves the sector faulty.
  void WriteBytes(std::uint64_t offset, const Bytes& bytes) {
    auto file = toolkit::OpenFile(image_, toolkit::FileAccess::ReadWriteImage);
    ASSERT_TRUE((*file)->WriteAt(offset, bytes).ok());
  }
  // An edit as the windows make it: new user data, header and tail kept.
  void EditUserData(Lba lba, std::uint8_t value) { WriteBytes(UserDataOffset(lba) + 100, Bytes(50, value)); }
  // Sectors appended as the windows append them: zero header and tail.
  void AppendAsTheWindowsDo(Lba lba, std::uint32_t count) {
    auto image = DiscImage::Open(image_);
    ASSERT_TRUE(image.ok());
    Bytes data(count * kUser);
    // The pattern is not all zero. A sector of nothing but zeros would be classed as empty, while
    // these must show up as not a sector.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 + 1);
    ASSERT_TRUE(AppendSectors(*image, lba, count, data).ok());
  }
  void Snapshot() { std::filesystem::copy_file(image_, before_, std::filesystem::copy_options::overwrite_existing); }

  // Has to stay declared before the paths: members are initialised in declaration order, and
  // image_, before_ and path_ are each built from an earlier one.
  toolkit::testing::TempDir dir_;
  std::filesystem::path image_ = dir_ / "kessa.img";
  std::filesystem::path before_ = dir_ / "before.img";
  std::string path_ = toolkit::PathText(image_);
};


// The sixteen system area sectors carry computed tails, so they land in mode 2 form 1 and the
// zero-EDC class stays at 0. The classes account for the whole image: 110 + 10 = 120.
TEST_F(VerifyCommandTest, ValidImageVerifiesWithItsHoleEmpty) {
  const Outcome run = Run({"verify", path_});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("sectors:  0-119 (120 sectors)\n"
                         "classes:  mode 2 form 1 110, mode 2 form 2 0, mode 1 0, zero-EDC system area 0, empty 10, "
                         "not a sector 0\n"
                         "faults:   sync 0, mode 0, address 0, subheader copies 0, EDC 0, ECC P 0, ECC Q 0\n"
                         "faulty:   none\n"),
            std::string::npos)
      << run.out;
}

// The demo image is sparse: the sectors it leaves to the file system are empty, not faulty.
TEST_F(VerifyCommandTest, DemoImageVerifiesAndFixLeavesItAsItIs) {
  const auto demo_image = dir_ / "demo.img";
  ASSERT_TRUE(demo::WriteSyntheticImage(demo_image, {demo::kMinimumSectorCount, demo::SectorFill::kUsedSectors}).ok());
  std::uint64_t written = 0;
  for (const demo::SectorRange& range : demo::UsedSectorRanges(demo::kMinimumSectorCount)) {
    // The ranges are half-open, so end - first is the sector count. What is left up to
    // kMinimumSectorCount must be reported as empty, which ties both class counts to the size of
    // the image.
    written += range.end - range.first;
  }
  const Outcome run = Run({"verify", toolkit::PathText(demo_image)});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("mode 2 form 1 " + std::to_string(written) + ","), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("empty " + std::to_string(demo::kMinimumSectorCount - written) + ","), std::string::npos)
      << run.out;

  std::filesystem::copy_file(demo_image, before_);
  // Both options widen what fix may touch. That the image stays the same even with them shows that
  // empty sectors are not taken for repair work.
  const Outcome fix = Run({"fix", toolkit::PathText(demo_image), "--yes", "--system-area"});
  EXPECT_EQ(fix.code, 0) << fix.out << fix.err;
  EXPECT_NE(fix.out.find("none to repair"), std::string::npos) << fix.out;
  EXPECT_TRUE(CompareImages(before_, demo_image).empty());
}

TEST_F(VerifyCommandTest, FaultySectorsAreListedAsRangesAndExitOne) {
  for (Lba lba : {20, 21, 22, 30}) EditUserData(lba, 0x5A);
  // 40 + 150 = 190 frames is 2 * 75 + 40, hence 00:02:40. The EDC of this sector form starts at
  // the subheader and its ECC takes the header as zero, so a wrong address raises no EDC or ECC
  // fault.
  WriteBytes(SectorOffset(40) + 14, Bytes{0x00});  // frame of 00:02:40 made 00:02:00
  AppendAsTheWindowsDo(kSmallEnd, 2);

  // Four edited sectors, one wrong address and two appended ones make 7 faulty. The appended pair
  // reports sync alone, which is why the EDC and ECC counts stay at 4 and do not reach 6.
  const Outcome run = Run({"verify", path_});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find("sectors:  0-121 (122 sectors)\n"
                         "classes:  mode 2 form 1 110, mode 2 form 2 0, mode 1 0, zero-EDC system area 0, empty 10, "
                         "not a sector 2\n"
                         "faults:   sync 2, mode 0, address 1, subheader copies 0, EDC 4, ECC P 4, ECC Q 4\n"
                         "faulty:   7 sectors in 4 ranges\n"
                         "  20-22  mode 2 form 1: EDC, ECC P, ECC Q\n"
                         "  30  mode 2 form 1: EDC, ECC P, ECC Q\n"
                         "  40  mode 2 form 1: address\n"
                         "  120-121  not a sector: sync\n"),
            std::string::npos)
      << run.out;

  const Outcome json = Run({"verify", path_, "--json"});
  EXPECT_EQ(json.code, 1);
  const auto report = toolkit::testing::ParseJson(json.out);
  ASSERT_TRUE(report.has_value()) << json.out;
  EXPECT_EQ((*report)["image"].string(), path_);
  EXPECT_EQ((*report)["first"].number(), 0);
  EXPECT_EQ((*report)["count"].number(), 122);
  const std::map<std::string, double> classes{{"mode2Form1", 110}, {"mode2Form2", 0}, {"mode1", 0},
                                              {"zeroEdcSystemArea", 0}, {"empty", 10}, {"notASector", 2}};
  const std::map<std::string, double> faults{{"sync", 2}, {"mode", 0},  {"address", 1}, {"subheader", 0},
                                             {"edc", 4},  {"eccP", 4}, {"eccQ", 4}};
  for (const auto& [key, count] : classes) EXPECT_EQ((*report)["classes"][key].number(), count) << key;
  for (const auto& [key, count] : faults) EXPECT_EQ((*report)["faults"][key].number(), count) << key;
  EXPECT_EQ((*report)["faulty"].number(), 7);
  EXPECT_EQ((*report)["partialSectorBytes"].number(), 0);
  const struct {
    double first, last;
    std::string kind;
    std::vector<std::string> faults;
  } ranges[] = {{20, 22, "mode2Form1", {"edc", "eccP", "eccQ"}},
                {30, 30, "mode2Form1", {"edc", "eccP", "eccQ"}},
                {40, 40, "mode2Form1", {"address"}},
                {120, 121, "notASector", {"sync"}}};
  const auto& listed = (*report)["ranges"].array();
  ASSERT_EQ(listed.size(), std::size(ranges));
  for (std::size_t r = 0; r < listed.size(); ++r) {
    EXPECT_EQ(listed[r]["first"].number(), ranges[r].first);
    EXPECT_EQ(listed[r]["last"].number(), ranges[r].last);
    EXPECT_EQ(listed[r]["class"].string(), ranges[r].kind);
    // Compared as a sequence, so order counts too: PrintJson writes the faults of a range in the
    // order of kSectorFaults.
    std::vector<std::string> named;
    for (const auto& fault : listed[r]["faults"].array()) named.push_back(fault.string());
    EXPECT_EQ(named, ranges[r].faults);
  }

  // Runs that leave the faulty sectors out verify.
  for (const Arguments& args : {Arguments{"verify", path_, "--count", "20"},
                                Arguments{"verify", path_, "--from", "41", "--count", "79"}}) {
    // The first run covers 0-19 and stops just before the first faulty sector. The second covers
    // 41 to 41 + 79 - 1 = 119 and stops just before the appended ones.
    const Outcome part = Run(args);
    EXPECT_EQ(part.code, 0) << part.out;
  }
  EXPECT_NE(Run({"verify", path_, "--from", "41", "--count", "79"}).out.find("sectors:  41-119 (79 sectors)"),
            std::string::npos);
}

TEST_F(VerifyCommandTest, BadRequestsAreRefused) {
  const struct {
    Arguments args;
    int code;
    std::string_view mentions;
  } cases[] = {
      {{"verify", path_, "--from", "120"}, 1, "not inside the image"},
      {{"verify", path_, "--from", "100", "--count", "21"}, 1, "sectors 100 to 120 are not all inside"},
      {{"verify", path_, "--count", "0"}, 2, "--count needs"},
      {{"verify", path_, "--from"}, 2, "--from needs"},
      {{"verify", path_, "--fast"}, 2, "unknown option '--fast'"},
      {{"verify"}, 2, "one IMAGE"},
      {{"verify", toolkit::PathText(dir_ / "missing.img")}, 1, "missing.img"},
      {{"fix", path_, "--dry"}, 2, "unknown option '--dry'"},
      {{"fix", path_, path_}, 2, "one IMAGE"},
      {{"fix", path_, "--from", "200"}, 1, "not inside the image"},
  };
  // Code 2 marks a wrong command line, code 1 a well-formed request that cannot be met. The image
  // ends at 119, so --from 120 is the first start refused, and 21 sectors from 100 would reach
  // 120, one too far.
  for (const auto& c : cases) {
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.code, c.code) << c.args.back();
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

TEST_F(VerifyCommandTest, FixOfAVerifiedImageChangesNothing) {
  Snapshot();
  for (const Arguments& args : {Arguments{"fix", path_}, Arguments{"fix", path_, "--yes", "--system-area"}}) {
    const Outcome run = Run(args);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("faulty:   none to repair"), std::string::npos) << run.out;
  }
  EXPECT_TRUE(CompareImages(before_, image_).empty());
}

// Each faulty sector changes exactly where its repair belongs, and nothing else changes.
TEST_F(VerifyCommandTest, FixRewritesExactlyTheTailsOfFaultySectors) {
  for (Lba lba : {20, 21, 30}) EditUserData(lba, 0xC3);
  // The tail does not depend on the header here, so this sector must get its address back and keep
  // its tail.
  WriteBytes(SectorOffset(40) + 13, Bytes{0x00});  // second of 00:02:40 made 00:00:40
  Snapshot();

  // The dry run comes first on the same damage: the comparison with the snapshot proves it wrote
  // nothing, and the real run then starts from the same state.
  const Outcome dry = Run({"fix", path_, "--dry-run"});
  EXPECT_EQ(dry.code, 0) << dry.out << dry.err;
  EXPECT_NE(dry.out.find("would repair: 4 sectors\n"
                         "  20-21  mode 2 form 1: EDC, ECC P, ECC Q -> tail\n"
                         "  30  mode 2 form 1: EDC, ECC P, ECC Q -> tail\n"
                         "  40  mode 2 form 1: address -> address\n"),
            std::string::npos)
      << dry.out;
  EXPECT_TRUE(CompareImages(before_, image_).empty());

  const Outcome run = Run({"fix", path_});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("repaired: 4 sectors"), std::string::npos) << run.out;
  const SectorDifferences differences = CompareImages(before_, image_);
  EXPECT_EQ(differences.size(), 4u);
  for (Lba lba : {20, 21, 30}) {
    EXPECT_TRUE(ChangedOnlyIn(differences, lba, kTail)) << lba;
    // The tail is the one a sector built from the edited user data carries.
    const RawSector fixed = ReadSector(lba);
    // Taking the user data from the repaired sector itself is not circular, since ChangedOnlyIn
    // has just shown that it was not touched. The comparison covers sync, header and subheader
    // along with the tail.
    EXPECT_EQ(fixed, BuildMode2Form1Sector(lba, UserDataSpan(fixed.data() + 24, kUser), kSubmodeData)) << lba;
  }
  EXPECT_TRUE(ChangedOnlyIn(differences, 40, {{13, 14}}));
  EXPECT_EQ(ReadSector(40)[13], 0x02);
  EXPECT_EQ(Run({"verify", path_}).code, 0);
}

// A repair larger than a chunk, on several threads: every sector gets the tail built from
// its user data, the journal keeps only the bytes that changed, and undo gives back the
// image exactly as it was.
TEST_F(VerifyCommandTest, ALargeRepairJournalsOnlyTheChangedBytesAndUndoesExactly) {
  constexpr Lba kSectors = 1500;
  Bytes image(kSectors * kSector, 0);
  for (Lba lba = 0; lba < kSectors; ++lba) {
    // The fill byte wraps at 256. Sector 16 gets 16 * 7 = 112 (0x70), and the edit below writes
    // the complement, 0x8F, so each edited byte differs from the one it replaces.
    Bytes user(kUser, static_cast<std::uint8_t>(lba * 7));
    const RawSector sector = BuildMode2Form1Sector(lba, UserDataSpan(user.data(), kUser), kSubmodeData);
    std::copy(sector.begin(), sector.end(), image.begin() + static_cast<std::ptrdiff_t>(lba * kSector));
  }
  ASSERT_TRUE(toolkit::WriteWholeFile(image_, image).ok());
  // Stale tails everywhere from 16, a wrong address in one, and sectors 700-709 appended
  // as the windows append (over what was there).
  for (Lba lba = 16; lba < kSectors; ++lba) EditUserData(lba, static_cast<std::uint8_t>(~(lba * 7)));
  // 333 + 150 = 483 frames is 6 * 75 + 33, so the frame byte held 0x33.
  WriteBytes(SectorOffset(333) + 14, Bytes{0x00});
  // These two writes clear the first 24 and the last 280 bytes of sector 700 alone and keep its
  // user data, which is the shape of a sector appended with zero header and tail.
  WriteBytes(SectorOffset(700), Bytes(24, 0));
  WriteBytes(SectorOffset(700) + 2072, Bytes(280, 0));
  Snapshot();

  // Sector 700 has lost its sync pattern, so fix would refuse without --yes.
  const Outcome run = Run({"fix", path_, "--yes"});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  // 1500 - 16 = 1484. Sectors 333 and 700 are damaged in more than one way but count once each.
  EXPECT_NE(run.out.find("repaired: 1484 sectors"), std::string::npos) << run.out;
  EXPECT_EQ(Run({"verify", path_}).code, 0);
  const SectorDifferences differences = CompareImages(before_, image_);
  EXPECT_EQ(differences.size(), std::size_t{kSectors - 16});
  // The header zone is allowed because of 333 and 700. The rebuilt sector 700 must also end up
  // with the data submode, like the sectors around it.
  for (Lba lba = 16; lba < kSectors; ++lba) {
    ASSERT_TRUE(ChangedOnlyIn(differences, lba, kHeaderAndTail)) << lba;
    const RawSector fixed = ReadSector(lba);
    ASSERT_EQ(fixed, BuildMode2Form1Sector(lba, UserDataSpan(fixed.data() + 24, kUser), kSubmodeData)) << lba;
  }
  // At most 24 + 280 changed bytes a sector, and a few dozen bytes of bookkeeping each:
  // far below the 2352 bytes of a whole sector.
  const auto journal_bytes = std::filesystem::file_size(UndoJournalPath(image_));
  // The limit is 1500 * 400 = 600,000 bytes, while 1484 whole sectors would take 3,490,368.
  EXPECT_LT(journal_bytes, std::uint64_t{kSectors} * 400) << journal_bytes;

  std::ostringstream out, err;
  // The snapshot was taken after the damage, so an exact undo brings the stale tails and the
  // zeroed header back.
  EXPECT_EQ(cli::RunUndoCommand({path_}, {out, err}), 0) << out.str() << err.str();
  EXPECT_TRUE(CompareImages(before_, image_).empty());
}

TEST_F(VerifyCommandTest, SectorsThatAreNotSectorsAreRebuiltOnlyWithYes) {
  // Read before anything is appended; its subheader is the one the rebuilt sectors are expected to
  // take over.
  const RawSector last = ReadSector(kLastData);
  AppendAsTheWindowsDo(kSmallEnd, 3);
  AppendAsTheWindowsDo(kSmallEnd + 5, 1);  // after a hole of two empty sectors
  Snapshot();

  // Without --yes the run is refused as a whole, before any write. The message skips 123-124,
  // which are blank and so not faulty.
  const Outcome refused = Run({"fix", path_});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("4 sectors are not sectors: 120-122, 125"), std::string::npos) << refused.err;
  EXPECT_TRUE(CompareImages(before_, image_).empty());

  const Outcome run = Run({"fix", path_, "--yes"});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("repaired: 4 sectors\n"
                         "  120-122  not a sector: sync -> sync, header, subheader, tail\n"
                         "  125  not a sector: sync -> sync, header, subheader, tail\n"),
            std::string::npos)
      << run.out;
  const SectorDifferences differences = CompareImages(before_, image_);
  EXPECT_EQ(differences.size(), 4u);
  // 120 + 150 = 270 frames is 3 * 75 + 45, giving 0x03 and 0x45; 125 + 150 = 275 gives frame 50.
  // BCD writes these decimal digits as hex digits.
  const struct {
    Lba lba;
    std::uint8_t second, frame;  // lba + 150 as minute 0, second and frame in BCD
  } rebuilt[] = {{120, 0x03, 0x45}, {121, 0x03, 0x46}, {122, 0x03, 0x47}, {125, 0x03, 0x50}};
  for (const auto& r : rebuilt) {
    EXPECT_TRUE(ChangedOnlyIn(differences, r.lba, kHeaderAndTail)) << r.lba;
    const RawSector sector = ReadSector(r.lba);
    Bytes expected{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, r.second, r.frame, 0x02};
    // Sector 125 must get it too, although two empty and three rebuilt sectors lie in between.
    expected.insert(expected.end(), last.begin() + 16, last.begin() + 24);  // the subheader of sector 119
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + 24), expected) << r.lba;
    // The submode passed here is overwritten by the subheader copied from 119. That copy changes
    // bytes the EDC covers, so the tail has to be written last.
    RawSector built = BuildMode2Form1Sector(r.lba, UserDataSpan(sector.data() + 24, kUser), kSubmodeEndOfFile);
    std::copy(last.begin() + 16, last.begin() + 24, built.begin() + 16);
    WriteSectorTail(built);
    EXPECT_EQ(sector, built) << r.lba;
  }
  EXPECT_EQ(ReadSector(kSmallEnd + 3), RawSector{});  // the hole stays a hole
  EXPECT_EQ(Run({"verify", path_}).code, 0);
}

TEST_F(VerifyCommandTest, RebuiltSectorWithoutADataSectorBeforeItGetsTheDefaultSubheader) {
  Bytes blank(20 * kSector, 0);  // sector 16 starts with the sync pattern, so it is told for a raw image
  std::copy(SectorSyncPattern().begin(), SectorSyncPattern().end(), blank.begin() + 16 * kSector);
  ASSERT_TRUE(toolkit::WriteWholeFile(image_, blank).ok());
  AppendAsTheWindowsDo(20, 3);
  // Starting at 21 keeps sector 20 out of the run. Sector 16 has a sync pattern but a zero header,
  // and 20 has neither, so no sector before 21 offers a subheader.
  const Outcome run = Run({"fix", path_, "--from", "21", "--yes"});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  const RawSector sector = ReadSector(21);
  // 21 + 150 = 171 frames is 2 * 75 + 21, hence 00:02:21, followed by mode 2. Both subheader
  // copies hold zeros except for submode 0x08, the data bit.
  EXPECT_EQ(Bytes(sector.begin() + 12, sector.begin() + 24),
            (Bytes{0x00, 0x02, 0x21, 0x02, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00}));
  // A rebuilt sync pattern would have 0xFF in this byte.
  EXPECT_EQ(ReadSector(20)[1], 0x00);  // sector 20 was outside the run and keeps its zero sync
}

TEST_F(VerifyCommandTest, SubheaderCopiesAreMadeEqualWhenTheEdcShowsTheRightOne) {
  // Both copies lie in the range the EDC covers, so this one byte also raises EDC and ECC faults.
  // The tail still matches the sector with the first copy in both places, and that is how the EDC
  // tells which copy is right.
  WriteBytes(SectorOffset(50) + 22, Bytes{0x01});  // submode of the second copy
  WriteBytes(SectorOffset(51) + 22, Bytes{0x01});
  EditUserData(51, 0x11);  // and a stale EDC: nothing tells which copy is right
  Snapshot();

  const Outcome run = Run({"fix", path_});
  // One sector could not be repaired, so the exit code is 1 even though sector 50 was.
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("repaired: 1 sector\n  50  mode 2 form 1: subheader copies, EDC, ECC P, ECC Q -> subheader\n"
                         "left:     1 faulty sector\n  51  mode 2 form 1: subheader copies, EDC, ECC P, ECC Q "
                         "(the subheader copies differ and the EDC does not show which one is right)\n"),
            std::string::npos)
      << run.out;
  const SectorDifferences differences = CompareImages(before_, image_);
  EXPECT_EQ(differences.size(), 1u);
  // Restoring the single byte makes the old tail fit again, so the tail must not change.
  EXPECT_TRUE(ChangedOnlyIn(differences, 50, {{22, 23}}));
  EXPECT_EQ(ReadSector(50), SmallImageSector(50));
}

TEST_F(VerifyCommandTest, SystemAreaIsLeftAloneUnlessAsked) {
  // Sector 3 belongs to the system area and 16 is the first sector after it, so the pair tests
  // both sides of the limit.
  EditUserData(3, 0x42);
  EditUserData(16, 0x42);
  Snapshot();
  const Outcome run = Run({"fix", path_});
  // A system area sector left alone is only mentioned and does not make the run fail, unlike a
  // sector that fix tried and could not repair.
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("  16  mode 2 form 1: EDC, ECC P, ECC Q -> tail"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("1 faulty sector of the system area (0-15) left alone"), std::string::npos) << run.out;
  SectorDifferences differences = CompareImages(before_, image_);
  EXPECT_EQ(differences.size(), 1u);
  EXPECT_TRUE(ChangedOnlyIn(differences, 16, kTail));

  EXPECT_EQ(Run({"fix", path_, "--system-area"}).code, 0);
  // The snapshot dates from before both runs, so sector 16 from the first run is counted again
  // next to sector 3.
  differences = CompareImages(before_, image_);
  EXPECT_EQ(differences.size(), 2u);
  EXPECT_TRUE(ChangedOnlyIn(differences, 3, kTail));
  EXPECT_EQ(Run({"verify", path_}).code, 0);
}

}  // namespace
}  // namespace disc
