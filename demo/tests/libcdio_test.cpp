// An independent ISO 9660 reader on the synthetic image: libcdio's iso-info and iso-read
// on the image's user data, cd-info and cd-read on the raw sectors themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "demo/disc_content.h"
#include "demo/synthetic_image.h"
#include "demo/testing/libcdio_tools.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

namespace demo {
namespace {

using testing::ListedFile;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The files of the volume as the listings name them, with their place and data.
std::vector<DiscExtent> VolumeFiles() {
  std::vector<DiscExtent> files;
  for (DiscExtent& extent : BuildDiscContent(kMinimumSectorCount)) {
    if (extent.name.size() > 1 && extent.name[0] == '/' && extent.name.back() != '/') files.push_back(std::move(extent));
  }
  return files;
}

class LibcdioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testing::HaveLibcdioTools()) return;
    dir_ = new toolkit::testing::TempDir();
    const auto image = *dir_ / "kessa.img";
    ASSERT_TRUE(WriteSyntheticImage(image, {kMinimumSectorCount, SectorFill::kUsedSectors}).ok());
    ASSERT_TRUE(testing::WriteUserDataIso(image, *dir_ / "kessa.iso").ok());
    auto cue = testing::PrepareCueSheet(image, dir_->path(), "raw");
    ASSERT_TRUE(cue.ok());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (dir_ == nullptr) GTEST_SKIP() << "libcdio's iso-info, iso-read, cd-info and cd-read are not available here (package libcdio-utils)";
  }
  static std::string Iso() { return testing::ShellQuote(*dir_ / "kessa.iso"); }
  static std::string Cue() { return testing::ShellQuote(*dir_ / "raw.cue"); }
  static toolkit::testing::TempDir* dir_;
};
toolkit::testing::TempDir* LibcdioTest::dir_ = nullptr;

void ExpectListsEveryFile(const std::map<std::string, ListedFile>& listed) {
  const std::vector<DiscExtent> files = VolumeFiles();
  // README.TXT, the sprites, the fillers, the four battle files and UNIT.BIN.
  EXPECT_EQ(files.size(), 1 + kSpritePositions + (SpriteDirectoryRecords().size() - kSpritePositions) + 4 + 1);
  for (const DiscExtent& file : files) {
    const auto found = listed.find(Lower(file.name));
    ASSERT_NE(found, listed.end()) << file.name;
    EXPECT_EQ(found->second.lsn, file.lba) << file.name;
    EXPECT_EQ(found->second.size, file.bytes.size()) << file.name;
  }
  EXPECT_EQ(listed.at("/sprites").lsn, kSpriteDirectoryLba);
  EXPECT_EQ(listed.at("/sprites").size, kSpriteDirectorySectors * 2048u);
  EXPECT_EQ(listed.size(), files.size() + 2);  // and the two subdirectories
}

TEST_F(LibcdioTest, IsoInfoListsEveryFileWithItsSectorAndSize) {
  const testing::CommandResult run = testing::RunShell("iso-info --no-header -l -i " + Iso());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Volume      : KESSA_DEMO"), std::string::npos) << run.output;
  ExpectListsEveryFile(testing::ParseIsoListing(run.output));
}

TEST_F(LibcdioTest, IsoReadExtractsFilesByName) {
  const std::vector<DiscExtent> files = VolumeFiles();
  int extracted = 0;
  for (std::size_t i = 0; i < files.size(); i += 7) {  // a spread over sprites, fillers, entd
    const DiscExtent& file = files[i];
    const auto out = *dir_ / ("extract-" + std::to_string(i));
    const testing::CommandResult run = testing::RunShell("iso-read -i " + Iso() + " -e '" + file.name + ";1' -o " +
                                                         testing::ShellQuote(out));
    ASSERT_EQ(run.exit_code, 0) << file.name << "\n" << run.output;
    EXPECT_EQ(*toolkit::ReadWholeFile(out), file.bytes) << file.name;
    ++extracted;
  }
  for (const char* name : {"/STAGE/ENTD1.ENT", "/STAGE/ENTD4.ENT", "/SPRITES/150SPRI.SPR", "/README.TXT", "/UNIT.BIN"}) {
    const auto out = *dir_ / "named";
    const auto file = std::find_if(files.begin(), files.end(), [&](const DiscExtent& f) { return f.name == name; });
    ASSERT_NE(file, files.end()) << name;
    const testing::CommandResult run =
        testing::RunShell("iso-read -i " + Iso() + " -e '" + Lower(name) + "' -o " + testing::ShellQuote(out));
    ASSERT_EQ(run.exit_code, 0) << name << "\n" << run.output;
    EXPECT_EQ(*toolkit::ReadWholeFile(out), file->bytes) << name;
  }
  EXPECT_GT(extracted, 20);
}

TEST_F(LibcdioTest, BinCueDriverReadsTheRawSectors) {
  const testing::CommandResult info =
      testing::RunShell("cd-info --no-header --no-device-info --no-cddb --cue-file " + Cue() + " --iso9660");
  ASSERT_EQ(info.exit_code, 0) << info.output;
  EXPECT_NE(info.output.find("CD-ROM with ISO 9660 filesystem"), std::string::npos) << info.output;
  ExpectListsEveryFile(testing::ParseIsoListing(info.output));

  // cd-read strips the raw layout itself (Mode 2 Form 1: user data at byte 24).
  for (const DiscExtent& file : VolumeFiles()) {
    if (file.name != "/STAGE/ENTD2.ENT" && file.name != "/SPRITES/001.SPR") continue;
    const auto out = *dir_ / "sectors";
    const testing::CommandResult read = testing::RunShell(
        "cd-read --no-header --cue-file " + Cue() + " --mode=m2f1 --start=" + std::to_string(file.lba) +
        " --number=" + std::to_string(file.Sectors()) + " --output-file=" + testing::ShellQuote(out));
    ASSERT_EQ(read.exit_code, 0) << read.output;
    std::vector<std::uint8_t> bytes = *toolkit::ReadWholeFile(out);
    ASSERT_GE(bytes.size(), file.bytes.size()) << file.name;
    bytes.resize(file.bytes.size());
    EXPECT_EQ(bytes, file.bytes) << file.name;
  }
}

}  // namespace
}  // namespace demo
