// The engine over the synthetic demo image, and libcdio reading the files back after a
// relocated and an in-place write.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "demo/list_fixture.h"
#include "demo/synthetic_disc.h"
#include "demo/synthetic_image.h"
#include "demo/testing/libcdio_tools.h"
#include "relocate/sprelay_engine.h"
#include "relocate/sprite_command.h"
#include "relocate/sprite_list_file.h"
#include "relocate/tests/sprite_fixture.h"
#include "toolkit/testing/temp_dir.h"

namespace relocate {
namespace {

using testing::Bytes;

class DemoImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    image_dir_ = new toolkit::testing::TempDir;
    const toolkit::Status written =
        demo::WriteSyntheticImage(Pristine(), {demo::kMinimumSectorCount, demo::SectorFill::kUsedSectors});
    ASSERT_TRUE(written.ok()) << toolkit::ErrorText(written.error());
  }
  static void TearDownTestSuite() {
    delete image_dir_;
    image_dir_ = nullptr;
  }
  static std::filesystem::path Pristine() { return *image_dir_ / "pristine.img"; }

  // A fresh copy of the demo image for one test.
  std::filesystem::path CopyOfImage() {
    const auto path = dir_ / "kessa.img";
    std::filesystem::copy_file(Pristine(), path);
    return path;
  }

  static toolkit::testing::TempDir* image_dir_;
  toolkit::testing::TempDir dir_;
};

toolkit::testing::TempDir* DemoImageTest::image_dir_ = nullptr;

TEST_F(DemoImageTest, EveryPositionFindsItsFilesRecord) {
  SprelaySession session;
  auto opened = OpenSpriteImage(session, CopyOfImage());
  ASSERT_TRUE(opened.ok()) << toolkit::ErrorText(opened.error());
  ASSERT_EQ(*opened, Refusal::None);
  EXPECT_EQ(session.directory.lba, demo::kSpriteDirectoryLba);
  for (std::size_t position = 0; position < kSpritePositions; ++position) {
    const demo::SpriteFile& file = demo::SpriteFiles()[position];
    EXPECT_EQ(SpriteSlotTable[position].recordOffset, demo::kSpriteSlots[position].record_offset) << position;
    EXPECT_EQ(SpriteSlotTable[position].usableSectors, demo::kSpriteSlots[position].usable_sectors) << position;
    auto entry = DeriveEntry(session.directory, position);
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(entry->lba, file.lba) << position;
    EXPECT_EQ(entry->size, file.size) << position;
    EXPECT_EQ(PositionName(session.directory, position), file.name) << position;
  }
}

TEST_F(DemoImageTest, FerrolistIsTheDemoWorkspacesList) {
  auto directory = [&] {
    auto image = disc::DiscImage::Open(CopyOfImage());
    EXPECT_TRUE(image.ok());
    return ReadSpriteDirectory(*image);
  }();
  ASSERT_TRUE(directory.ok());
  EXPECT_EQ(EncodeListFile(FerrolistLines(*directory)), demo::EncodeListFile(demo::FerrolistLines()));
}

// The demo volume's descriptors (16-17), its path tables (18-21) and the sprite
// directory (23-28) are never written over, not even with --yes.
TEST_F(DemoImageTest, ReplaceAtTheVolumesStructuresIsRefusedAndChangesNothing) {
  const auto image_path = CopyOfImage();
  ASSERT_TRUE(toolkit::WriteWholeFile(dir_ / "s.spr", testing::SpriteBytes(3 * 2048)).ok());
  // Every write here would fall into the first 100 sectors.
  const auto head = [](const std::filesystem::path& image) {
    Bytes bytes(100 * testing::kSector);
    std::ifstream in(image, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  };
  const Bytes head_before = head(Pristine());
  struct Case {
    disc::Lba at;
    const char* message;
  };
  const Case cases[] = {
      {demo::kPrimaryVolumeDescriptorLba, "sectors 16 to 18 would overlap the volume descriptors (sectors 16 to 17)"},
      {demo::kTerminatorLba, "the volume descriptors"},
      {demo::kLPathTableLba, "sectors 18 to 20 would overlap a path table (sector 18)"},
      {demo::kLPathTableCopyLba, "a path table (sector 19)"},
      {demo::kMPathTableLba, "sectors 20 to 22 would overlap a path table (sector 20)"},
      {demo::kMPathTableCopyLba, "a path table (sector 21)"},
      {demo::kRootDirectoryLba, "sectors 22 to 24 would overlap the sprite directory (sectors 23 to 28)"},
      {demo::kSpriteDirectoryLba + demo::kSpriteDirectorySectors - 1, "the sprite directory (sectors 23 to 28)"},
  };
  for (const auto& [at, message] : cases) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunSpriteCommand({"replace", image_path.string(), "0", (dir_ / "s.spr").string(), "--at",
                                     std::to_string(at), "--yes"},
                                    {out, err}),
              toolkit::cli::kExitFailed)
        << "at " << at;
    EXPECT_NE(err.str().find(message), std::string::npos) << err.str();
  }
  EXPECT_EQ(std::filesystem::file_size(image_path), std::filesystem::file_size(Pristine()));
  EXPECT_EQ(head(image_path), head_before);
}

TEST_F(DemoImageTest, LibcdioReadsTheReplacedSprites) {
  if (!demo::testing::HaveLibcdioTools()) GTEST_SKIP() << "libcdio's tools are not installed (libcdio-utils)";

  constexpr std::size_t kRelocated = 17;
  constexpr std::size_t kInPlace = 18;
  const disc::Lba target = demo::SpriteAreaEnd() + 7;
  const Bytes relocated_bytes = testing::SpriteBytes(30 * 2048 + 11, 3);
  const Bytes in_place_bytes = testing::SpriteBytes(3000, 9);
  const auto image_path = CopyOfImage();

  // Relocated by the command line, in place by the engine as the window drives it.
  ASSERT_TRUE(toolkit::WriteWholeFile(dir_ / "a.spr", relocated_bytes).ok());
  std::ostringstream cli_out;
  std::ostringstream err;
  ASSERT_EQ(cli::RunSpriteCommand({"replace", image_path.string(), std::to_string(kRelocated), (dir_ / "a.spr").string(),
                                   "--at", std::to_string(target)},
                                  {cli_out, err}),
            toolkit::cli::kExitOk)
      << err.str();

  SprelaySession session;
  ASSERT_TRUE(OpenSpriteImage(session, image_path).ok());
  ASSERT_TRUE(toolkit::WriteWholeFile(dir_ / "b.spr", in_place_bytes).ok());
  ASSERT_TRUE(OpenSpriteFile(session, dir_ / "b.spr").ok());
  ASSERT_TRUE(SelectPosition(session, kInPlace).ok());
  auto written = WriteSprite(session, true);
  ASSERT_TRUE(written.ok());
  ASSERT_EQ(*written, Refusal::None);
  session.image.reset();

  // iso-read takes the user data of the image as an ISO image of 2048-byte sectors.
  const auto iso = dir_ / "kessa.iso";
  ASSERT_TRUE(demo::testing::WriteUserDataIso(image_path, iso).ok());
  const auto extract = [&](std::size_t position) {
    const auto out = dir_ / ("out" + std::to_string(position) + ".spr");
    const demo::testing::CommandResult run = demo::testing::RunShell(
        "iso-read -i " + demo::testing::ShellQuote(iso) + " -e '/" + std::string(demo::kSpriteDirectoryName) + "/" +
        demo::SpriteFiles()[position].name + ";1' -o " + demo::testing::ShellQuote(out));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return testing::FileBytes(out);
  };
  EXPECT_EQ(extract(kRelocated), relocated_bytes);
  EXPECT_EQ(extract(kInPlace), in_place_bytes);
  const demo::SpriteFile& neighbour = demo::SpriteFiles()[kInPlace + 1];
  EXPECT_EQ(extract(kInPlace + 1), demo::SpriteFileBytes(neighbour)) << "an untouched file reads as before";

  // cd-info reads the raw sectors through libcdio's BIN/CUE driver: the records it lists
  // carry the new extents.
  auto cue = demo::testing::PrepareCueSheet(image_path, dir_.path(), "raw");
  ASSERT_TRUE(cue.ok());
  const demo::testing::CommandResult info = demo::testing::RunShell(
      "cd-info --no-header --no-device-info --no-cddb --cue-file " + demo::testing::ShellQuote(*cue) + " --iso9660");
  ASSERT_EQ(info.exit_code, 0) << info.output;
  const auto listing = demo::testing::ParseIsoListing(info.output);
  const auto listed = [&](std::size_t position) {
    std::string path = "/" + std::string(demo::kSpriteDirectoryName) + "/" + demo::SpriteFiles()[position].name;
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto found = listing.find(path);
    return found == listing.end() ? demo::testing::ListedFile{} : found->second;
  };
  EXPECT_EQ(listed(kRelocated).lsn, target);
  EXPECT_EQ(listed(kRelocated).size, relocated_bytes.size());
  EXPECT_EQ(listed(kInPlace).lsn, demo::SpriteFiles()[kInPlace].lba);
  EXPECT_EQ(listed(kInPlace).size, in_place_bytes.size());
}

TEST_F(DemoImageTest, ASpriteMovedPastTheVolumesEndGrowsItsSpaceSize) {
  if (!demo::testing::HaveLibcdioTools()) GTEST_SKIP() << "libcdio's tools are not installed (libcdio-utils)";
  const auto image_path = CopyOfImage();
  const auto volume_blocks = [&] {
    auto cue = demo::testing::PrepareCueSheet(image_path, dir_.path(), "raw");
    EXPECT_TRUE(cue.ok());
    const demo::testing::CommandResult info = demo::testing::RunShell(
        "cd-info --no-header --no-device-info --no-cddb --cue-file " + demo::testing::ShellQuote(*cue));
    const auto at = info.output.find("ISO 9660: ");
    EXPECT_NE(at, std::string::npos) << info.output;
    return at == std::string::npos ? std::string() : info.output.substr(at, info.output.find(',', at) - at);
  };
  ASSERT_EQ(volume_blocks(), "ISO 9660: 60513 blocks");

  // 31 sectors from the first sector past the image's (and the volume's) end.
  ASSERT_TRUE(toolkit::WriteWholeFile(dir_ / "a.spr", testing::SpriteBytes(30 * 2048 + 1, 5)).ok());
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(cli::RunSpriteCommand({"replace", image_path.string(), "4", (dir_ / "a.spr").string(), "--at",
                                   std::to_string(demo::kMinimumSectorCount), "--yes"},
                                  {out, err}),
            toolkit::cli::kExitOk)
      << err.str();
  EXPECT_NE(out.str().find("the volume space size is now 60544 sectors"), std::string::npos) << out.str();
  EXPECT_EQ(volume_blocks(), "ISO 9660: 60544 blocks");
}

}  // namespace
}  // namespace relocate
