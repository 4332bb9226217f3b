// Edits of several kessa commands on one demo image keep every sector a valid disc
// sector; with --keep-tails, verify names exactly the sectors the edits wrote and fix
// makes them valid again without touching their user data. libcdio reads the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "demo/synthetic_disc.h"
#include "demo/testing/libcdio_tools.h"
#include "kessa/tests/demo_edits.h"
#include "toolkit/file.h"
#include "toolkit/testing/json_reader.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa::testing {
namespace {

namespace cdio = demo::testing;
constexpr std::size_t kHeader = disc::RawSectorLayout::kHeaderBytes;
constexpr disc::Lba kImageSectors = demo::kMinimumSectorCount;
constexpr disc::Lba kAppendedAt = kImageSectors + 2;  // after a gap of two empty sectors

class SectorIntegrityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyImage(PristineDemoImage(), image_);
    Save(file_, Pattern(3 * kUser - 100, 5));  // three sectors: fits every slot
  }

  // The edits, in order: each one's arguments after "kessa".
  std::vector<std::vector<std::string>> Edits() const {
    const std::string image = P(image_), file = P(file_);
    return {
        {"entd", "set", image, "20", "3", "level=50", "brave=70", "--no-size-check"},
        {"sprite", "replace", image, "0", file, "--yes"},
        {"sprite", "replace", image, "1", file, "--at", std::to_string(demo::SpriteAreaEnd() + 10), "--yes"},
        {"disc", "place", image, "30000", file, "--yes"},
        {"disc", "place", image, std::to_string(kAppendedAt), file, "--yes"},
    };
  }

  // Runs every edit; returns the sectors each one changed, merged.
  std::vector<disc::Lba> RunEdits(bool keep_tails) {
    std::vector<disc::Lba> written;
    for (std::vector<std::string> edit : Edits()) {
      if (keep_tails) edit.push_back("--keep-tails");
      const ImageState before = StateOf(image_);
      const Outcome run = Kessa(edit);
      EXPECT_EQ(run.code, kExitOk) << edit[0] << ' ' << edit[1] << ": " << run.err;
      const std::vector<disc::Lba> changed = ChangedSectors(before, StateOf(image_));
      EXPECT_FALSE(changed.empty()) << edit[0] << ' ' << edit[1];
      written.insert(written.end(), changed.begin(), changed.end());
    }
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    return written;
  }

  toolkit::testing::TempDir dir_;
  std::filesystem::path image_ = dir_ / "kessa.img";
  std::filesystem::path file_ = dir_ / "file.bin";
};

TEST_F(SectorIntegrityTest, EditsKeepTheImageValidAndCdReadReadsTheAppendedSectors) {
  RunEdits(false);
  const Outcome verify = Kessa({"disc", "verify", P(image_)});
  EXPECT_EQ(verify.code, kExitOk) << verify.out << verify.err;
  EXPECT_EQ(std::filesystem::file_size(image_), (kAppendedAt + 3) * kSector);

  if (!cdio::HaveLibcdioTools()) GTEST_SKIP() << "libcdio's tools are not installed (libcdio-utils)";
  auto cue = cdio::PrepareCueSheet(image_, dir_.path(), "raw");
  ASSERT_TRUE(cue.ok());
  const auto out = dir_ / "appended.bin";
  const auto read = cdio::RunShell("cd-read --no-header --cue-file " + cdio::ShellQuote(*cue) + " --mode=m2f1 --start=" +
                                   std::to_string(kAppendedAt) + " --number=3 --output-file=" + cdio::ShellQuote(out));
  ASSERT_EQ(read.exit_code, 0) << read.output;
  Bytes expected = Pattern(3 * kUser - 100, 5);
  expected.resize(3 * kUser, 0);  // the last sector is padded with zeros
  EXPECT_EQ(ReadAll(out), expected);
}

TEST_F(SectorIntegrityTest, WithKeepTailsVerifyNamesTheWrittenSectorsAndFixRepairsOnlyTheirHeadersAndTails) {
  const std::vector<disc::Lba> written = RunEdits(true);
  // A written sector of the old image keeps its header and fails its EDC and ECC; one
  // written into a hole or appended has no sync, as the windows write it.
  const auto class_of = [&](disc::Lba lba) {
    const Bytes old = ReadSector(PristineDemoImage(), lba);
    const bool hole = old.size() < kSector || std::all_of(old.begin(), old.end(), [](auto b) { return b == 0; });
    return std::string(hole ? "notASector" : "mode2Form1");
  };
  struct Range {
    double first, last;
    std::string kind;
    bool operator==(const Range&) const = default;
  };
  std::vector<Range> expected;
  for (const disc::Lba lba : written) {
    if (!expected.empty() && expected.back().last + 1 == lba && expected.back().kind == class_of(lba)) {
      expected.back().last = lba;
    } else {
      expected.push_back({static_cast<double>(lba), static_cast<double>(lba), class_of(lba)});
    }
  }
  const std::map<std::string, std::vector<std::string>> faults{{"mode2Form1", {"edc", "eccP", "eccQ"}},
                                                               {"notASector", {"sync"}}};

  const Outcome verify = Kessa({"disc", "verify", P(image_), "--json"});
  EXPECT_EQ(verify.code, kExitFailed) << verify.err;
  const auto report = toolkit::testing::ParseJson(verify.out);
  ASSERT_TRUE(report.has_value()) << verify.out;
  EXPECT_EQ((*report)["faulty"].number(), static_cast<double>(written.size()));
  std::vector<Range> listed;
  for (const auto& range : (*report)["ranges"].array()) {
    listed.push_back({range["first"].number(), range["last"].number(), range["class"].string()});
    std::vector<std::string> named;
    for (const auto& fault : range["faults"].array()) named.push_back(fault.string());
    EXPECT_EQ(named, faults.at(listed.back().kind)) << "sectors " << listed.back().first << "-" << listed.back().last;
  }
  EXPECT_EQ(listed, expected);

  const ImageState unfixed = StateOf(image_);
  const Outcome fix = Kessa({"disc", "fix", P(image_), "--yes"});
  ASSERT_EQ(fix.code, kExitOk) << fix.out << fix.err;
  const Outcome again = Kessa({"disc", "verify", P(image_)});
  EXPECT_EQ(again.code, kExitOk) << again.out;
  const ImageState fixed = StateOf(image_);
  ASSERT_EQ(fixed.size, unfixed.size);
  ASSERT_EQ(ChangedSectors(unfixed, fixed), written);
  for (const disc::Lba lba : written) {
    const Bytes& was = unfixed.sectors.at(lba);
    const Bytes& is = fixed.sectors.at(lba);
    EXPECT_TRUE(std::equal(is.begin() + kHeader, is.begin() + kHeader + kUser, was.begin() + kHeader))
        << "fix changed the user data of sector " << lba;
  }
}

// A larger file moved past every extent: libcdio reads the new content by its name, every
// sector verifies, and of the directory only the file's extent and data length changed.
TEST_F(SectorIntegrityTest, IsoPutAtTheEndIsReadBackAndLeavesTheRestOfTheDirectory) {
  const Bytes content = Pattern(3 * kUser + 5, 9);  // four sectors where README.TXT has room for two
  const auto file = dir_ / "readme.new";
  Save(file, content);
  const Outcome put = Kessa({"iso", "put", P(image_), "/README.TXT", P(file), "--at", "end", "--yes"});
  ASSERT_EQ(put.code, kExitOk) << put.err;
  const Outcome verify = Kessa({"disc", "verify", P(image_)});
  EXPECT_EQ(verify.code, kExitOk) << verify.out;

  // Against the pristine image: the primary volume descriptor (its volume space size),
  // the root directory's sector and four new ones at the end.
  const ImageState after = StateOf(image_);
  ASSERT_EQ(after.size, std::uint64_t{kImageSectors + 4} * kSector);
  std::vector<disc::Lba> changed;
  for (const auto& [lba, bytes] : after.sectors) changed.push_back(lba);
  ASSERT_EQ(changed, (std::vector<disc::Lba>{demo::kPrimaryVolumeDescriptorLba, demo::kRootDirectoryLba, kImageSectors,
                                             kImageSectors + 1, kImageSectors + 2, kImageSectors + 3}));
  // Bytes 80-87 of its user data: the new size both-endian (ECMA-119 8.4.8), nothing else.
  const Bytes pvd_before = ReadSector(PristineDemoImage(), demo::kPrimaryVolumeDescriptorLba);
  const Bytes& pvd = after.sectors.at(demo::kPrimaryVolumeDescriptorLba);
  const std::uint32_t grown = kImageSectors + 4;
  const Bytes space{static_cast<std::uint8_t>(grown), static_cast<std::uint8_t>(grown >> 8),
                    static_cast<std::uint8_t>(grown >> 16), static_cast<std::uint8_t>(grown >> 24),
                    static_cast<std::uint8_t>(grown >> 24), static_cast<std::uint8_t>(grown >> 16),
                    static_cast<std::uint8_t>(grown >> 8), static_cast<std::uint8_t>(grown)};
  for (std::size_t i = 0; i < kHeader + kUser; ++i) {
    const bool in_space = i >= kHeader + 80 && i < kHeader + 88;
    ASSERT_EQ(pvd[i], in_space ? space[i - kHeader - 80] : pvd_before[i]) << "byte " << i << " of the primary volume descriptor";
  }
  // The record: its identifier lies 33 bytes into it; extent and data length (both-endian)
  // are bytes 2 to 17. The header is kept, EDC and ECC are those of the new data.
  const Bytes before = ReadSector(PristineDemoImage(), demo::kRootDirectoryLba);
  const Bytes& root = after.sectors.at(demo::kRootDirectoryLba);
  const std::string identifier = "README.TXT;1";
  const auto name = std::search(before.begin() + kHeader, before.begin() + kHeader + kUser, identifier.begin(), identifier.end());
  ASSERT_NE(name, before.begin() + kHeader + kUser);
  const std::size_t record = static_cast<std::size_t>(name - before.begin()) - 33;
  for (std::size_t i = 0; i < kHeader + kUser; ++i) {
    if (i >= record + 2 && i < record + 18) continue;
    ASSERT_EQ(root[i], before[i]) << "byte " << i << " of the root directory's sector";
  }

  if (!cdio::HaveLibcdioTools()) GTEST_SKIP() << "libcdio's tools are not installed (libcdio-utils)";
  const auto iso = dir_ / "user.iso";
  ASSERT_TRUE(cdio::WriteUserDataIso(image_, iso).ok());
  const auto out = dir_ / "readme.out";
  const auto read = cdio::RunShell("iso-read -i " + cdio::ShellQuote(iso) + " -e /README.TXT\\;1 -o " + cdio::ShellQuote(out));
  ASSERT_EQ(read.exit_code, 0) << read.output;
  EXPECT_EQ(ReadAll(out), content);
}

}  // namespace
}  // namespace kessa::testing
