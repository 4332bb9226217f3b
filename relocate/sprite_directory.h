// The sprite directory of the game's image: where it lies, its 6 sectors held in
// memory, and the two fields of an ISO 9660 directory record that Sprelay reads and
// writes (extent location and data length).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "disc/image/disc_image.h"
#include "disc/iso9660/iso9660_record.h"
#include "disc/image/sector_writer.h"
#include "toolkit/result.h"

namespace relocate {

// Sector 20 holds the big-endian path table; bytes 12-15 of its user data are the extent
// location of its second record, the directory that holds the sprite files.
constexpr disc::Lba kPathTableSector = 20;
constexpr std::size_t kDirectoryLocationOffset = 12;

constexpr std::uint32_t kDirectorySectors = 6;
constexpr std::size_t kDirectorySectorBytes = disc::RawSectorLayout::kUserDataBytes;
constexpr std::size_t kDirectoryBytes = kDirectorySectors * kDirectorySectorBytes;
static_assert(kDirectoryBytes == 12'288);

// ISO 9660 directory record: length byte, both-endian extent location and data length,
// identifier length and identifier; a record never crosses a sector boundary.
constexpr std::size_t kRecordLengthOffset = disc::iso::DirectoryRecordLayout::kLengthAt;
constexpr std::size_t kRecordExtentOffset = disc::iso::DirectoryRecordLayout::kExtentAt;
constexpr std::size_t kRecordDataLengthOffset = disc::iso::DirectoryRecordLayout::kDataLengthAt;
constexpr std::size_t kRecordIdentifierLengthOffset = disc::iso::DirectoryRecordLayout::kIdentifierLengthAt;
constexpr std::size_t kRecordIdentifierOffset = disc::iso::DirectoryRecordLayout::kIdentifierAt;
constexpr std::size_t kDirectoryRecordMinBytes = disc::iso::DirectoryRecordLayout::kMinimumBytes;
static_assert(kDirectoryRecordMinBytes == 34);

// The directory Lba and the user data of its 6 sectors; all zero until an image is read.
struct SpriteDirectory {
  disc::Lba lba = 0;
  std::array<std::uint8_t, kDirectoryBytes> bytes{};
};

// One file's place: from a directory record (current entry) or from an opened sprite.
struct FilePlacement {
  std::uint32_t recordOffset = 0;   // of the record in the directory buffer
  disc::Lba lba = 0;             // first sector of the file
  std::uint32_t size = 0;           // bytes
  std::uint64_t sizeOnDisc = 0;     // size rounded up to whole sectors (0 for an empty file)
  std::uint32_t sectors = 0;        // sizeOnDisc / 2048
  std::uint32_t usableSectors = 0;  // sectors reserved for the file at its place
};

struct DiscSize {
  std::uint64_t sizeOnDisc;
  std::uint32_t sectors;
};

// A size in bytes rounded up to whole 2048-byte sectors, and the sector count.
constexpr DiscSize SizeOnDisc(std::uint32_t size) {
  const std::uint64_t sectors = disc::SectorsFor(size);
  return {sectors * disc::RawSectorLayout::kUserDataBytes, static_cast<std::uint32_t>(sectors)};
}

// The directory Lba read from sector 20, or nothing when sector 20 is missing or the
// 6 sectors from that Lba do not all lie inside the image.
toolkit::Result<std::optional<disc::Lba>> LocateSpriteDirectory(disc::DiscImage& image);

// Reads the 6 directory sectors from lba (which must lie inside the image).
toolkit::Result<SpriteDirectory> ReadSpriteDirectoryAt(disc::DiscImage& image, disc::Lba lba);

// Locates and reads the sprite directory; a location outside the image is refused with
// ErrorCode::OutOfRange and nothing is read.
toolkit::Result<SpriteDirectory> ReadSpriteDirectory(disc::DiscImage& image);

// Writes all 6 sectors of the buffer back in place (headers and tails kept); refused when
// they no longer lie inside the image.
toolkit::Status WriteSpriteDirectory(disc::SectorWriter& writer, const SpriteDirectory& directory);
toolkit::Status WriteSpriteDirectory(disc::DiscImage& image, const SpriteDirectory& directory);

// True when the bytes at offset form a directory record: a length of at least 34 that
// stays inside its sector, an identifier inside the record, and both halves of the
// extent location and of the data length agreeing.
bool IsDirectoryRecordAt(std::span<const std::uint8_t> directory, std::size_t offset);

// The record's identifier without its ";1" version suffix. The record must be sound.
std::string RecordName(std::span<const std::uint8_t> directory, std::size_t offset);

// The current entry of a list position: slot table row and the record's big-endian
// extent location and data length. Positions past the table are refused.
toolkit::Result<FilePlacement> DeriveEntry(const SpriteDirectory& directory, std::size_t position);

// Writes lba into the record's extent location, both halves; the data length stays.
toolkit::Status SetRecordLba(SpriteDirectory& directory, std::uint32_t recordOffset, disc::Lba lba);

// Writes the record's extent location and data length, both halves of each.
toolkit::Status SetRecordExtent(SpriteDirectory& directory, std::uint32_t recordOffset,
                                disc::Lba lba, std::uint32_t size);

}  // namespace relocate
