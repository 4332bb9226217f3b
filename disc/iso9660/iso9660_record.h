// One ISO 9660 directory record: its fixed fields, the CD-ROM XA system use field that
// Mode 2 discs append, and the patch of extent location and data length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "disc/image/disc_image.h"

namespace disc::iso {

// Byte positions inside a directory record (ECMA-119 9.1).
struct DirectoryRecordLayout {
  static constexpr std::size_t kLengthAt = 0;
  static constexpr std::size_t kExtendedAttributeLengthAt = 1;
  static constexpr std::size_t kExtentAt = 2;          // both-endian 32
  static constexpr std::size_t kDataLengthAt = 10;     // both-endian 32
  static constexpr std::size_t kRecordedAt = 18;       // 7 bytes
  static constexpr std::size_t kFlagsAt = 25;
  static constexpr std::size_t kUnitSizeAt = 26;
  static constexpr std::size_t kGapSizeAt = 27;
  static constexpr std::size_t kVolumeSequenceAt = 28;  // both-endian 16
  static constexpr std::size_t kIdentifierLengthAt = 32;
  static constexpr std::size_t kIdentifierAt = 33;
  static constexpr std::size_t kMinimumBytes = kIdentifierAt + 1;
  // Bytes the extent and data length patch reaches.
  static constexpr std::size_t kPatchedBytes = kDataLengthAt + 8;
};
static_assert(DirectoryRecordLayout::kMinimumBytes == 34);

// File flags (ECMA-119 9.1.6).
constexpr std::uint8_t kFlagHidden = 0x01;
constexpr std::uint8_t kFlagDirectory = 0x02;
constexpr std::uint8_t kFlagMultiExtent = 0x80;

// CD-ROM XA system use field: owner group and user (2 + 2), attributes (2, big-endian),
// the signature "XA", file number, 5 reserved bytes.
struct XaFieldLayout {
  static constexpr std::size_t kAttributesAt = 4;
  static constexpr std::size_t kSignatureAt = 6;
  static constexpr std::size_t kBytes = 14;
};
constexpr std::uint16_t kXaForm1 = 0x0800;
constexpr std::uint16_t kXaForm2 = 0x1000;
constexpr std::uint16_t kXaInterleaved = 0x2000;
constexpr std::uint16_t kXaCdda = 0x4000;
constexpr std::uint16_t kXaDirectory = 0x8000;

// Identifiers of the records that open every directory.
constexpr std::uint8_t kSelfIdentifier = 0x00;
constexpr std::uint8_t kParentIdentifier = 0x01;

struct DirectoryRecord {
  std::size_t length = 0;
  Lba lba = 0;
  std::uint32_t size = 0;
  std::uint8_t flags = 0;
  std::string identifier;     // as recorded, e.g. "000.SPR;1"
  bool has_xa = false;
  std::uint16_t xa_attributes = 0;

  bool directory() const { return (flags & kFlagDirectory) != 0; }
  bool self_or_parent() const {
    return identifier.size() == 1 && (identifier[0] == kSelfIdentifier || identifier[0] == kParentIdentifier);
  }
};

// Decodes the record at offset of a directory's bytes, which must be the whole sectors it
// was read from: the length is at least 34 and stays inside its 2048-byte sector, the
// identifier stays inside the record, and both halves of the extent location and of the
// data length agree. ErrorCode::BadFormat with the reason otherwise.
Result<DirectoryRecord> DecodeDirectoryRecord(std::span<const std::uint8_t> directory, std::size_t offset);

// The identifier without its ";1" version suffix.
std::string NameWithoutVersion(const std::string& identifier);

// Writes lba into the record's extent location, both halves.
void WriteRecordLba(std::span<std::uint8_t> record, Lba lba);

// Writes lba and size into the record's extent location and data length, both halves.
void WriteRecordExtent(std::span<std::uint8_t> record, Lba lba, std::uint32_t size);

}  // namespace disc::iso
