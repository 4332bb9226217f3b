// Where an ISO 9660 volume keeps what the tools read and write (ECMA-119): the volume
// descriptors from sector 16, and the fields of the primary volume descriptor by their
// offset in its 2048 bytes of user data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "disc/image/disc_image.h"

namespace disc::iso {

// Sectors 0 to 15 are the system area; the volume descriptors follow.
inline constexpr Lba kSystemAreaSectors = 16;
inline constexpr Lba kFirstDescriptorLba = kSystemAreaSectors;

// A volume descriptor's type byte, and the standard identifier every descriptor carries.
inline constexpr std::uint8_t kPrimaryDescriptorType = 1;
inline constexpr std::uint8_t kSupplementaryDescriptorType = 2;  // same field offsets up to 880
inline constexpr std::uint8_t kTerminatorDescriptorType = 255;
inline constexpr std::string_view kStandardId = "CD001";

// Primary volume descriptor fields (ECMA-119 8.4).
struct PvdLayout {
  static constexpr std::size_t kTypeAt = 0;
  static constexpr std::size_t kStandardAt = 1;         // "CD001"
  static constexpr std::size_t kVersionAt = 6;
  static constexpr std::size_t kSystemIdAt = 8;         // 32 a-characters
  static constexpr std::size_t kVolumeIdAt = 40;        // 32 d-characters
  static constexpr std::size_t kVolumeIdBytes = 32;
  static constexpr std::size_t kSpaceSizeAt = 80;       // both-endian 32
  static constexpr std::size_t kSetSizeAt = 120;        // both-endian 16
  static constexpr std::size_t kSequenceAt = 124;       // both-endian 16
  static constexpr std::size_t kBlockSizeAt = 128;      // both-endian 16
  static constexpr std::size_t kPathTableSizeAt = 132;  // both-endian 32
  static constexpr std::size_t kLPathTableAt = 140;     // little-endian 32
  static constexpr std::size_t kLPathCopyAt = 144;      // little-endian 32, 0 when absent
  static constexpr std::size_t kMPathTableAt = 148;     // big-endian 32
  static constexpr std::size_t kMPathCopyAt = 152;      // big-endian 32, 0 when absent
  static constexpr std::size_t kRootRecordAt = 156;     // 34 bytes
  static constexpr std::size_t kVolumeSetIdAt = 190;    // 128
  static constexpr std::size_t kPublisherIdAt = 318;    // 128
  static constexpr std::size_t kPreparerIdAt = 446;     // 128
  static constexpr std::size_t kApplicationIdAt = 574;  // 128
  static constexpr std::size_t kCopyrightFileAt = 702;  // 37, then abstract and bibliographic
  static constexpr std::size_t kFileIdsBytes = 3 * 37;
  static constexpr std::size_t kCreatedAt = 813;        // 17 each: created, modified, expires, effective
  static constexpr std::size_t kDateBytes = 17;
  static constexpr std::size_t kStructureVersionAt = 881;
  static constexpr std::size_t kXaSignatureAt = 1024;   // "CD-XA001" inside the application use area
};
static_assert(PvdLayout::kVolumeIdAt + PvdLayout::kVolumeIdBytes == 72);
static_assert(PvdLayout::kRootRecordAt + 34 == PvdLayout::kVolumeSetIdAt);
static_assert(PvdLayout::kCopyrightFileAt + PvdLayout::kFileIdsBytes == PvdLayout::kCreatedAt);
static_assert(PvdLayout::kCreatedAt + 4 * PvdLayout::kDateBytes == PvdLayout::kStructureVersionAt);

}  // namespace disc::iso
