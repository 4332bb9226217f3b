#include "relocate/sprite_directory.h"

#include <vector>

#include "relocate/sprite_slot_table.h"
#include "toolkit/byte_order.h"

namespace relocate {
namespace {

using toolkit::ErrorCode;
using disc::Lba;
using toolkit::MakeError;

// Bytes of a record that the extent and data length patches reach.
constexpr std::size_t kPatchedRecordBytes = disc::iso::DirectoryRecordLayout::kPatchedBytes;

bool DirectoryFitsImage(const disc::DiscImage& image, Lba lba) {
  return std::uint64_t{lba} + kDirectorySectors <= image.sector_count();
}

toolkit::Status CheckPatchOffset(std::uint32_t recordOffset) {
  if (std::size_t{recordOffset} + kPatchedRecordBytes > kDirectoryBytes) {
    return MakeError(ErrorCode::OutOfRange,
                     "record offset " + std::to_string(recordOffset) + " is past the directory buffer");
  }
  return toolkit::Ok();
}

}  // namespace

toolkit::Result<std::optional<Lba>> LocateSpriteDirectory(disc::DiscImage& image) {
  if (image.sector_count() <= kPathTableSector) return std::optional<Lba>{};
  std::vector<std::uint8_t> path_table(disc::RawSectorLayout::kUserDataBytes, 0);
  if (auto read = disc::ReadUserData(image, kPathTableSector, 1, path_table); !read) return read.error();
  const Lba lba = toolkit::read_be32(path_table, kDirectoryLocationOffset);
  if (!DirectoryFitsImage(image, lba)) return std::optional<Lba>{};
  return std::optional<Lba>{lba};
}

toolkit::Result<SpriteDirectory> ReadSpriteDirectoryAt(disc::DiscImage& image, Lba lba) {
  if (!DirectoryFitsImage(image, lba)) {
    return MakeError(ErrorCode::OutOfRange, "the sprite directory at sector " + std::to_string(lba) +
                                                " does not lie inside the image");
  }
  SpriteDirectory directory;
  directory.lba = lba;
  if (auto read = disc::ReadUserData(image, lba, kDirectorySectors, directory.bytes); !read) {
    return read.error();
  }
  return directory;
}

toolkit::Result<SpriteDirectory> ReadSpriteDirectory(disc::DiscImage& image) {
  auto lba = LocateSpriteDirectory(image);
  if (!lba) return lba.error();
  if (!*lba) {
    return MakeError(ErrorCode::OutOfRange,
                     "the sprite directory location read from sector 20 lies outside the image");
  }
  return ReadSpriteDirectoryAt(image, **lba);
}

toolkit::Status WriteSpriteDirectory(disc::SectorWriter& writer, const SpriteDirectory& directory) {
  if (!DirectoryFitsImage(writer.image(), directory.lba)) {
    return MakeError(ErrorCode::OutOfRange, "the sprite directory at sector " + std::to_string(directory.lba) +
                                                " does not lie inside the image");
  }
  return writer.WriteUserData(directory.lba, kDirectorySectors, directory.bytes);
}

toolkit::Status WriteSpriteDirectory(disc::DiscImage& image, const SpriteDirectory& directory) {
  disc::DirectWriter writer(image);
  return WriteSpriteDirectory(writer, directory);
}

bool IsDirectoryRecordAt(std::span<const std::uint8_t> directory, std::size_t offset) {
  return disc::iso::DecodeDirectoryRecord(directory, offset).ok();
}

std::string RecordName(std::span<const std::uint8_t> directory, std::size_t offset) {
  const std::size_t identifier_length = directory[offset + kRecordIdentifierLengthOffset];
  const auto identifier = directory.subspan(offset + kRecordIdentifierOffset, identifier_length);
  return disc::iso::NameWithoutVersion(std::string(identifier.begin(), identifier.end()));
}

toolkit::Result<FilePlacement> DeriveEntry(const SpriteDirectory& directory, std::size_t position) {
  if (position >= kSpritePositions) {
    return MakeError(ErrorCode::OutOfRange, "list position " + std::to_string(position) + " is past " +
                                                std::to_string(kSpritePositions - 1));
  }
  const SpriteSlot& slot = SpriteSlotTable[position];
  FilePlacement entry;
  entry.recordOffset = slot.recordOffset;
  entry.usableSectors = slot.usableSectors;
  entry.lba = toolkit::read_be32(directory.bytes, slot.recordOffset + kRecordExtentOffset + 4);
  entry.size = toolkit::read_be32(directory.bytes, slot.recordOffset + kRecordDataLengthOffset + 4);
  const DiscSize on_disc = SizeOnDisc(entry.size);
  entry.sizeOnDisc = on_disc.sizeOnDisc;
  entry.sectors = on_disc.sectors;
  return entry;
}

toolkit::Status SetRecordLba(SpriteDirectory& directory, std::uint32_t recordOffset, Lba lba) {
  if (auto valid = CheckPatchOffset(recordOffset); !valid) return valid;
  disc::iso::WriteRecordLba(std::span(directory.bytes).subspan(recordOffset, kPatchedRecordBytes), lba);
  return toolkit::Ok();
}

toolkit::Status SetRecordExtent(SpriteDirectory& directory, std::uint32_t recordOffset, Lba lba,
                                std::uint32_t size) {
  if (auto valid = CheckPatchOffset(recordOffset); !valid) return valid;
  disc::iso::WriteRecordExtent(std::span(directory.bytes).subspan(recordOffset, kPatchedRecordBytes), lba, size);
  return toolkit::Ok();
}

}  // namespace relocate
