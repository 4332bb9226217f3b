#include "relocate/volume_structures.h"

#include <algorithm>
#include <cstring>

#include "relocate/sprite_directory.h"
#include "toolkit/byte_order.h"

namespace relocate {
namespace {

constexpr std::uint8_t kPrimaryDescriptorType = 1;
constexpr std::string_view kStandardIdentifier = "CD001";

}  // namespace

std::optional<PathTables> PathTablesOf(std::span<const std::uint8_t> descriptor) {
  if (descriptor.size() < disc::RawSectorLayout::kUserDataBytes || descriptor[0] != kPrimaryDescriptorType ||
      std::memcmp(&descriptor[1], kStandardIdentifier.data(), kStandardIdentifier.size()) != 0) {
    return std::nullopt;
  }
  PathTables tables;
  tables.bytes = std::max(toolkit::read_le32(descriptor, kPathTableSizeOffset),
                          toolkit::read_be32(descriptor, kPathTableSizeOffset + 4));
  tables.lbas = {toolkit::read_le32(descriptor, kLPathTableOffset),
                 toolkit::read_le32(descriptor, kOptionalLPathTableOffset),
                 toolkit::read_be32(descriptor, kMPathTableOffset),
                 toolkit::read_be32(descriptor, kOptionalMPathTableOffset)};
  return tables;
}

toolkit::Result<std::vector<ProtectedSpan>> ProtectedSpans(disc::DiscImage& image, disc::Lba directory_lba) {
  std::vector<ProtectedSpan> spans = {
      {kVolumeDescriptorsLba, kVolumeDescriptorSectors, "the volume descriptors"},
      {directory_lba, kDirectorySectors, "the sprite directory"},
  };
  if (image.sector_count() <= kVolumeDescriptorsLba) return spans;
  std::array<std::uint8_t, disc::RawSectorLayout::kUserDataBytes> descriptor{};
  if (auto read = disc::ReadUserData(image, kVolumeDescriptorsLba, 1, descriptor); !read) return read.error();
  if (const auto tables = PathTablesOf(descriptor)) {
    // A table occupies at least the sector it starts in.
    const std::uint64_t sectors = std::max<std::uint64_t>(1, disc::SectorsFor(tables->bytes));
    for (const disc::Lba lba : tables->lbas) {
      if (lba != 0) spans.push_back({lba, sectors, "a path table"});
    }
  }
  // In disc order, so that the first overlap named is the lowest.
  std::sort(spans.begin(), spans.end(), [](const ProtectedSpan& a, const ProtectedSpan& b) { return a.first < b.first; });
  return spans;
}

std::optional<ProtectedSpan> FirstOverlap(std::span<const ProtectedSpan> spans, disc::Lba lba,
                                          std::uint64_t sectors) {
  for (const ProtectedSpan& span : spans) {
    if (sectors != 0 && lba < span.first + span.sectors && span.first < lba + sectors) return span;
  }
  return std::nullopt;
}

}  // namespace relocate
