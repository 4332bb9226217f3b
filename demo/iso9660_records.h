// ISO 9660 structures as bytes: volume descriptors, path tables and directory records
// (with the CD-XA system use field that Mode 2 discs carry).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disc/image/disc_image.h"

namespace demo::iso {

using disc::Lba;

inline constexpr std::size_t kLogicalBlockBytes = disc::RawSectorLayout::kUserDataBytes;
using Block = std::array<std::uint8_t, kLogicalBlockBytes>;

// Directory record: fixed part, identifier, a pad byte after an even-length identifier,
// then the XA field.
struct DirectoryRecordLayout {
  static constexpr std::size_t kLengthAt = 0;
  static constexpr std::size_t kExtentAt = 2;        // both-endian 32
  static constexpr std::size_t kDataLengthAt = 10;   // both-endian 32
  static constexpr std::size_t kRecordedAt = 18;     // 7 bytes
  static constexpr std::size_t kFlagsAt = 25;
  static constexpr std::size_t kVolumeSequenceAt = 28;  // both-endian 16
  static constexpr std::size_t kIdentifierLengthAt = 32;
  static constexpr std::size_t kIdentifierAt = 33;
  static constexpr std::size_t kXaBytes = 14;  // group, user, attributes, "XA", file number
  static constexpr std::uint8_t kDirectoryFlag = 0x02;
};

// Length of a directory record with an identifier of that many bytes (with the XA field
// unless told otherwise, as in the volume descriptor's copy of the root record).
constexpr std::size_t DirectoryRecordLength(std::size_t identifier_length, bool with_xa = true) {
  const std::size_t base = DirectoryRecordLayout::kIdentifierAt + identifier_length + (identifier_length % 2 == 0);
  return base + (with_xa ? DirectoryRecordLayout::kXaBytes : 0);
}
static_assert(DirectoryRecordLength(1) == 48);          // "." and ".." on an XA disc
static_assert(DirectoryRecordLength(1, false) == 34);   // the root record of a descriptor

// Identifiers of the two records that open every directory.
inline constexpr std::string_view kSelfIdentifier{"\0", 1};
inline constexpr std::string_view kParentIdentifier{"\1", 1};

struct DirectoryEntry {
  std::string identifier;  // "NAME.EXT;1", a directory name, or one of the two above
  Lba lba = 0;
  std::uint32_t size = 0;
  bool directory = false;
  std::uint8_t extra_flags = 0;      // hidden (0x01), multi-extent (0x80)
  std::uint16_t xa_attributes = 0;   // 0: readable Form 1 data or directory
};

std::vector<std::uint8_t> EncodeDirectoryRecord(const DirectoryEntry& entry, bool with_xa = true);

// Records packed in order into whole blocks; a record that would cross a block boundary
// starts the next block. Throws std::length_error when they need more than `blocks`.
std::vector<std::uint8_t> PackDirectory(std::span<const DirectoryEntry> entries, std::size_t blocks);

struct PathTableEntry {
  std::string name;  // kSelfIdentifier for the root
  Lba lba = 0;
  std::uint16_t parent = 1;  // number of the parent's entry, counted from 1
};

enum class ByteOrder { kLittle, kBig };

// A path table of the entries in the order given (ISO 9660 wants them by level, then by
// parent number, then by name).
std::vector<std::uint8_t> EncodePathTable(std::span<const PathTableEntry> entries, ByteOrder order);

struct VolumeDescription {
  std::string_view volume_identifier;
  std::uint32_t sector_count = 0;
  std::uint32_t path_table_bytes = 0;
  Lba l_path_table = 0;
  Lba l_path_table_copy = 0;
  Lba m_path_table = 0;
  Lba m_path_table_copy = 0;
  Lba root_lba = 0;
  std::uint32_t root_bytes = 0;
};

// Primary volume descriptor, marked as a CD-XA volume.
Block EncodePrimaryVolumeDescriptor(const VolumeDescription& volume);
Block EncodeVolumeDescriptorTerminator();

}  // namespace demo::iso
