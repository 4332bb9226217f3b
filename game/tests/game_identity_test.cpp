// The game known by its content: the demo image is the game's at any size, another
// volume or moved battle files are not, whatever the size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "demo/hand_built_volume.h"
#include "demo/synthetic_image.h"
#include "disc/opener/image_opener.h"
#include "game/game_identity.h"
#include "toolkit/byte_order.h"
#include "toolkit/testing/temp_dir.h"

namespace game {
namespace {

// ISO 9660 directory record: its identifier starts at byte 33, the extent at byte 2.
constexpr std::size_t kIdentifierAt = 33;
constexpr std::size_t kExtentAt = 2;

// The suite shares one synthetic image in a temporary folder, built before the first test and
// deleted after the last. Tests that alter an image work on a copy, so their order does not
// matter.
class GameIdentityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new toolkit::testing::TempDir;
    ASSERT_TRUE(demo::WriteSyntheticImage(Demo(), {demo::kMinimumSectorCount}).ok());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::filesystem::path Demo() { return dir_->path() / "demo.img"; }

  // Overwrites an earlier copy of that name, so the caller starts from the demo's bytes.
  std::filesystem::path Copy(const std::string& name) {
    const auto copy = dir_->path() / name;
    std::filesystem::copy_file(Demo(), copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
  }

  // A failed open is reported and gives a default verdict, which is negative. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  static GameVerdict Verdict(const std::filesystem::path& path) {
    auto image = disc::OpenImageArgument(path, disc::ImageAccess::kRead, disc::ImageNeed::kUserData);
    EXPECT_TRUE(image.ok()) << (image.ok() ? "" : image.error().detail);
    if (!image) return {};
    return RecogniseGame(*image);
  }

  // Moves the extent of a file of the demo's battle file directory to lba.
  static void MoveRecord(const std::filesystem::path& path, std::string_view identifier, disc::Lba lba) {
    // This image goes out of scope at the end of the function, before the test opens the file
    // again for its verdict.
    auto image = disc::DiscImage::Open(path);
    ASSERT_TRUE(image.ok());
    std::vector<std::uint8_t> data(disc::RawSectorLayout::kUserDataBytes);
    ASSERT_TRUE(disc::ReadUserData(*image, demo::kStageDirectoryLba, 1, data).ok());
    const auto found = std::search(data.begin(), data.end(), identifier.begin(), identifier.end());
    ASSERT_NE(found, data.end());
    // The search finds the identifier, not the record. A hit at byte 133 means a record at 100 and
    // an extent field at 102.
    const std::size_t record = static_cast<std::size_t>(found - data.begin()) - kIdentifierAt;
    // ISO 9660 stores the extent in both byte orders, so both halves must change together.
    toolkit::write_both_endian32(data, record + kExtentAt, lba);
    ASSERT_TRUE(disc::WriteUserData(*image, demo::kStageDirectoryLba, 1, data).ok());
  }

  static toolkit::testing::TempDir* dir_;
};
toolkit::testing::TempDir* GameIdentityTest::dir_ = nullptr;

TEST_F(GameIdentityTest, TheDemoImageIsTheGamesAtItsSmallestAndWhenGrown) {
  const GameVerdict smallest = Verdict(Demo());
  EXPECT_TRUE(smallest.game) << smallest.reason;
  EXPECT_EQ(smallest.volume, std::string(demo::kVolumeIdentifier));
  EXPECT_NE(smallest.reason.find("ENTD1.ENT to ENTD4.ENT"), std::string::npos) << smallest.reason;

  const auto grown = Copy("grown.img");
  // Whole raw sectors of 2352 bytes, 5000 more than the game has; the count is widened to 64 bits
  // before the multiplication.
  std::filesystem::resize_file(grown, std::uint64_t{demo::kGameSectorCount + 5000} * 2352);
  const GameVerdict verdict = Verdict(grown);
  EXPECT_TRUE(verdict.game) << verdict.reason;
}

// The size is made right on purpose, so only the moved record can cause the refusal. The reason
// must name the file with both the sector found and the one expected.
TEST_F(GameIdentityTest, BattleFilesElsewhereAreNotTheGamesAtTheGamesSize) {
  const auto moved = Copy("moved.img");
  std::filesystem::resize_file(moved, disc::kGameImageBytes);
  MoveRecord(moved, "ENTD2.ENT;1", 60000);
  const GameVerdict verdict = Verdict(moved);
  EXPECT_FALSE(verdict.game);
  EXPECT_NE(verdict.reason.find("ENTD2.ENT lies at sector 60000"), std::string::npos) << verdict.reason;
  EXPECT_NE(verdict.reason.find("not at sector 60393"), std::string::npos) << verdict.reason;
  // Opened again because the refusal takes the file name from the image, not from the verdict.
  auto image = disc::OpenImageArgument(moved, disc::ImageAccess::kRead, disc::ImageNeed::kUserData);
  ASSERT_TRUE(image.ok());
  EXPECT_NE(NotTheGameRefusal(*image, verdict).detail.find("moved.img is not the game's image"), std::string::npos);
}

TEST_F(GameIdentityTest, AnotherVolumeWithoutTheBattleFilesIsNotTheGames) {
  // A small volume of one README, then grown to the game's size.
  demo::iso::HandBuiltVolume volume(40);
  // The root directory lies at sector 22 and is its own parent, number 1.
  const std::array<demo::iso::PathTableEntry, 1> root{{{std::string(demo::iso::kSelfIdentifier), 22, 1}}};
  volume.AddFrame(root);
  // A directory starts with records for itself and its parent, named by the single bytes 0 and 1;
  // in the root both point to sector 22. The explicit length keeps the zero byte, which would
  // otherwise end the string.
  const std::vector<demo::iso::DirectoryEntry> entries{{std::string("\0", 1), 22, 2048, true},
                                                       {std::string("\1", 1), 22, 2048, true},
                                                       {"README.TXT;1", 30, 5, false}};
  volume.Put(22, demo::iso::PackDirectory(entries, 1));
  // Five bytes at sector 30, matching the README record above.
  const std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o'};
  volume.Put(30, text);
  const auto other = dir_->path() / "other.img";
  ASSERT_TRUE(volume.Write(other).ok());
  std::filesystem::resize_file(other, disc::kGameImageBytes);
  const GameVerdict verdict = Verdict(other);
  EXPECT_FALSE(verdict.game);
  EXPECT_NE(verdict.reason.find("has no file ENTD1.ENT"), std::string::npos) << verdict.reason;
}

}  // namespace
}  // namespace game
