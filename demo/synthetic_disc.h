// Layout of the synthetic disc image that the demo workspace and the tests use: an
// ISO 9660 volume in raw Mode 2 Form 1 sectors, laid out like the game's image where the
// tools look (path table at sector 20, sprite directory records, battle entity files).
//
//   Lba        content
//   0-15       system area (zero user data)
//   16         primary volume descriptor ("KESSA_DEMO", CD-XA)      17  terminator
//   18, 19     L path table and its copy     20, 21  M path table and its copy
//   22         root directory: README.TXT, SPRITES/, STAGE/, UNIT.BIN
//   23-28      SPRITES directory: 151 sprite records ("000.SPR" ... "150SP.SPR", named
//              after their position) at the slot table's offsets, filler records
//              ("015_A.TXT" ...) in the gaps
//   29         STAGE directory: ENTD1.ENT .. ENTD4.ENT
//   30         README.TXT
//   32-63      filler files, one sector each
//   64-95      UNIT.BIN, a unit image file of 82 slots (demo/demo_unit_image.h)
//   100-3311   sprite files, back to back, each in its usable sectors
//   60353-60512  ENTD1.ENT .. ENTD4.ENT, 40 sectors each
//   last       an empty sector that gives the image its size
// Empty sectors (all-zero user data) carry valid headers and tails where they are written:
// everywhere with SectorFill::kEverySector, else up to 1024 sectors after the sprite files
// and after the battle entity files (demo/synthetic_image.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disc/image/disc_image.h"
#include "disc/iso9660/iso9660_layout.h"

namespace demo {

using disc::Lba;

// Sectors of the game's image, and the fewest that still hold every file of the layout.
inline constexpr std::uint32_t kGameSectorCount = 230'151;
inline constexpr std::uint32_t kMinimumSectorCount = 60'513;
// Header addresses (minute:second:frame, two seconds ahead) end at 99:59:74.
inline constexpr std::uint32_t kMaximumSectorCount = 100 * 60 * 75 - 150;
static_assert(std::uint64_t{kGameSectorCount} * disc::RawSectorLayout::kSectorBytes ==
              disc::kGameImageBytes);

inline constexpr Lba kSystemAreaSectors = disc::iso::kSystemAreaSectors;
inline constexpr Lba kPrimaryVolumeDescriptorLba = disc::iso::kFirstDescriptorLba;
inline constexpr Lba kTerminatorLba = 17;
inline constexpr Lba kLPathTableLba = 18;
inline constexpr Lba kLPathTableCopyLba = 19;
inline constexpr Lba kMPathTableLba = 20;  // its second record locates the sprite directory
inline constexpr Lba kMPathTableCopyLba = 21;
inline constexpr Lba kRootDirectoryLba = 22;
inline constexpr Lba kSpriteDirectoryLba = 23;
inline constexpr std::uint32_t kSpriteDirectorySectors = 6;
inline constexpr Lba kStageDirectoryLba = 29;
inline constexpr Lba kReadmeLba = 30;
inline constexpr Lba kFirstFillerLba = 32;
inline constexpr Lba kUnitImageLba = 64;
inline constexpr std::uint32_t kUnitImageSectors = 32;
inline constexpr Lba kFirstSpriteLba = 100;
static_assert(kUnitImageLba + kUnitImageSectors <= kFirstSpriteLba);
static_assert(kSpriteDirectoryLba + kSpriteDirectorySectors == kStageDirectoryLba);

inline constexpr std::string_view kVolumeIdentifier = "KESSA_DEMO";
inline constexpr std::string_view kSpriteDirectoryName = "SPRITES";
inline constexpr std::string_view kStageDirectoryName = "STAGE";
inline constexpr std::string_view kReadmeName = "README.TXT";
inline constexpr std::string_view kUnitImageName = "UNIT.BIN";

// The battle entity files at their fixed places.
inline constexpr std::uint32_t kEntdFileCount = 4;
inline constexpr std::uint32_t kEntdFileSectors = 40;
inline constexpr std::uint32_t kEntdFileBytes = kEntdFileSectors * disc::RawSectorLayout::kUserDataBytes;
inline constexpr Lba kEntdFirstLba = 60'353;
inline constexpr std::array<std::string_view, kEntdFileCount> kEntdFileNames{"ENTD1.ENT", "ENTD2.ENT",
                                                                            "ENTD3.ENT", "ENTD4.ENT"};
constexpr Lba EntdFileLba(std::uint32_t file) { return kEntdFirstLba + file * kEntdFileSectors; }
static_assert(EntdFileLba(kEntdFileCount) == kMinimumSectorCount);
static_assert(kEntdFileBytes == 81'920);

// The sprite directory's rows: where a position's record lies and how many sectors its
// file may use. The image is built from this copy, so that it checks the tools' own.
struct SpriteSlot {
  std::uint32_t record_offset;
  std::uint32_t usable_sectors;
};
inline constexpr std::size_t kSpritePositions = 151;
extern const std::array<SpriteSlot, kSpritePositions> kSpriteSlots;

// One record of the sprite directory after "." and "..": a sprite file or a filler.
struct SpriteDirectoryRecord {
  std::uint32_t offset;     // in the directory's 12,288 bytes
  std::uint32_t length;     // record length in bytes
  std::string identifier;   // file identifier with its version, e.g. "009SP.SPR;1"
  Lba lba;
  std::uint32_t size;       // bytes
  int position;             // sprite position 0-150, or -1 for a filler file
};

// A sprite file of the image, by list position.
struct SpriteFile {
  std::uint32_t position;
  std::uint32_t record_offset;
  std::uint32_t usable_sectors;
  std::string name;  // identifier without the version, e.g. "009SP.SPR"
  Lba lba;
  std::uint32_t size;
};

// Every record of the sprite directory in directory order ("." and ".." left out).
std::span<const SpriteDirectoryRecord> SpriteDirectoryRecords();
// The 151 sprite files in position order.
std::span<const SpriteFile, kSpritePositions> SpriteFiles();
// First sector after the last sprite file.
Lba SpriteAreaEnd();

// Contents of the files on the image.
std::string ReadmeText();
std::string FillerText(const SpriteDirectoryRecord& filler);
std::vector<std::uint8_t> SpriteFileBytes(const SpriteFile& sprite);

}  // namespace demo
