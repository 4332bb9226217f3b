// Every kessa command that writes an image, on the synthetic demo image: by default each
// written sector is a whole Mode 2 Form 1 sector with a valid EDC and ECC; with
// --keep-tails only user data changes, as the windows write; kessa undo gives the image
// back byte for byte either way.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corvane/entd_command.h"
#include "demo/synthetic_disc.h"
#include "demo/synthetic_image.h"
#include "disc/commands/disc_command.h"
#include "disc/sectors/sector_ecc.h"
#include "disc/commands/undo_command.h"
#include "relocate/sprite_command.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using toolkit::cli::Arguments;
constexpr std::size_t kSector = disc::RawSectorLayout::kSectorBytes;
constexpr std::size_t kHeader = disc::RawSectorLayout::kHeaderBytes;
constexpr std::size_t kUser = disc::RawSectorLayout::kUserDataBytes;
constexpr std::uint32_t kImageSectors = demo::kMinimumSectorCount;

Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

enum class Command { Disc, Entd, Sprite };

struct Edit {
  const char* name;
  Command command;
  std::vector<std::string> args;  // IMAGE and FILE stand for the paths
};

// A free sector after the sprite files' slots, for a relocated sprite.
std::string FreeSectorAfterTheSprites() {
  disc::Lba end = 0;
  for (const demo::SpriteFile& file : demo::SpriteFiles()) end = std::max(end, file.lba + file.usable_sectors);
  return std::to_string(end + 10);
}

const std::vector<Edit>& Edits() {
  static const std::vector<Edit> edits{
      {"EntdSet", Command::Entd, {"set", "IMAGE", "20", "3", "level=50", "brave=70", "--no-size-check"}},
      {"SpriteInPlace", Command::Sprite, {"replace", "IMAGE", "0", "FILE", "--yes"}},
      {"SpriteRelocated", Command::Sprite, {"replace", "IMAGE", "1", "FILE", "--at", FreeSectorAfterTheSprites(), "--yes"}},
      {"PlaceInPlace", Command::Disc, {"place", "IMAGE", "30000", "FILE", "--yes"}},
      {"PlaceAppended", Command::Disc, {"place", "IMAGE", std::to_string(kImageSectors + 2), "FILE", "--yes"}},
  };
  return edits;
}

class WritePathTest : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {
 protected:
  static void SetUpTestSuite() {
    pristine_dir_ = new toolkit::testing::TempDir;
    const toolkit::Status written =
        demo::WriteSyntheticImage(Pristine(), {kImageSectors, demo::SectorFill::kUsedSectors});
    ASSERT_TRUE(written.ok()) << toolkit::ErrorText(written.error());
  }
  static void TearDownTestSuite() {
    delete pristine_dir_;
    pristine_dir_ = nullptr;
  }
  static std::filesystem::path Pristine() { return *pristine_dir_ / "pristine.img"; }

  void SetUp() override {
    std::filesystem::copy_file(Pristine(), image_);
    Bytes file(3 * kUser - 100);  // three sectors: fits every slot
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 11 + 5);
    ASSERT_TRUE(toolkit::WriteWholeFile(file_, file).ok());
  }

  int Run(const Edit& edit, bool keep_tails) {
    Arguments args;
    for (const std::string& arg : edit.args) {
      args.push_back(arg == "IMAGE" ? toolkit::PathText(image_) : arg == "FILE" ? toolkit::PathText(file_) : arg);
    }
    if (keep_tails) args.push_back("--keep-tails");
    out_.str({});
    err_.str({});
    switch (edit.command) {
      case Command::Disc: return disc::cli::RunDiscCommand(args, {out_, err_});
      case Command::Entd: return corvane::cli::RunEntdCommand(args, {out_, err_});
      case Command::Sprite: return relocate::cli::RunSpriteCommand(args, {out_, err_});
    }
    return -1;
  }

  static toolkit::testing::TempDir* pristine_dir_;
  toolkit::testing::TempDir dir_;
  std::filesystem::path image_ = dir_ / "kessa.img";
  std::filesystem::path file_ = dir_ / "file.bin";
  std::ostringstream out_, err_;
};

toolkit::testing::TempDir* WritePathTest::pristine_dir_ = nullptr;

TEST_P(WritePathTest, WrittenSectorsStayValidOrKeepTheirTailsAndUndoRestoresTheImage) {
  const auto [index, keep_tails] = GetParam();
  const Edit& edit = Edits()[index];
  ASSERT_EQ(Run(edit, keep_tails), toolkit::cli::kExitOk) << err_.str();
  const Bytes before = ReadAll(Pristine());
  const Bytes after = ReadAll(image_);
  ASSERT_EQ(after.size() % kSector, 0u);
  std::size_t changed = 0;
  for (std::size_t s = 0; s < after.size() / kSector; ++s) {
    const auto at = after.begin() + static_cast<std::ptrdiff_t>(s * kSector);
    const bool inside = (s + 1) * kSector <= before.size();
    const auto was = before.begin() + static_cast<std::ptrdiff_t>(std::min(s * kSector, before.size()));
    if (inside && std::equal(at, at + kSector, was)) continue;
    const bool all_zero = std::all_of(at, at + kSector, [](auto b) { return b == 0; });
    if (!inside && all_zero) continue;  // the gap before appended sectors
    ++changed;
    disc::RawSector sector{};
    std::copy_n(at, kSector, sector.begin());
    if (keep_tails) {
      if (inside) {
        EXPECT_TRUE(std::equal(at, at + kHeader, was) && std::equal(at + kHeader + kUser, at + kSector, was + kHeader + kUser))
            << edit.name << ": sector " << s << " changed outside its user data";
      } else {
        EXPECT_TRUE(std::all_of(at, at + kHeader, [](auto b) { return b == 0; })) << "appended sector " << s;
      }
      continue;
    }
    disc::RawSector rebuilt = sector;
    disc::WriteSectorAddress(rebuilt, static_cast<disc::Lba>(s));
    disc::WriteSectorTail(rebuilt);
    EXPECT_EQ(sector, rebuilt) << edit.name << ": sector " << s << " has a stale address, EDC or ECC";
    EXPECT_EQ(sector[15], 2) << "mode 2";
  }
  EXPECT_GT(changed, 0u);

  std::ostringstream out, err;
  ASSERT_EQ(disc::cli::RunUndoCommand({toolkit::PathText(image_)}, {out, err}), toolkit::cli::kExitOk) << err.str();
  EXPECT_TRUE(ReadAll(image_) == before) << edit.name << ": undo did not restore the image";
}

std::string EditName(const ::testing::TestParamInfo<std::tuple<std::size_t, bool>>& param) {
  return std::string(Edits()[std::get<0>(param.param)].name) + (std::get<1>(param.param) ? "KeepTails" : "");
}

INSTANTIATE_TEST_SUITE_P(Commands, WritePathTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 5), ::testing::Bool()), EditName);

}  // namespace
