#include "relocate/volume_structures.h"

#include <algorithm>
#include <cstring>

#include "relocate/sprite_directory.h"
#include "toolkit/byte_order.h"

namespace relocate {

using disc::iso::PvdLayout;

std::optional<PathTables> PathTablesOf(std::span<const std::uint8_t> descriptor) {
  if (descriptor.size() < disc::RawSectorLayout::kUserDataBytes ||
      descriptor[PvdLayout::kTypeAt] != disc::iso::kPrimaryDescriptorType ||
      std::memcmp(&descriptor[PvdLayout::kStandardAt], disc::iso::kStandardId.data(), disc::iso::kStandardId.size()) != 0) {
    return std::nullopt;
  }
  PathTables tables;
  // The halves may disagree on a damaged volume. This size only says which sectors are
  // kept from a sprite's place, so the larger is taken: a place refused too often is
  // better than path table sectors overwritten (the reader of kessa iso, which trusts
  // the size for more, refuses such a volume).
  tables.bytes = std::max(toolkit::read_le32(descriptor, PvdLayout::kPathTableSizeAt),
                          toolkit::read_be32(descriptor, PvdLayout::kPathTableSizeAt + 4));
  tables.lbas = {toolkit::read_le32(descriptor, PvdLayout::kLPathTableAt),
                 toolkit::read_le32(descriptor, PvdLayout::kLPathCopyAt),
                 toolkit::read_be32(descriptor, PvdLayout::kMPathTableAt),
                 toolkit::read_be32(descriptor, PvdLayout::kMPathCopyAt)};
  return tables;
}

toolkit::Result<std::vector<ProtectedSpan>> ProtectedSpans(disc::DiscImage& image, disc::Lba directory_lba) {
  std::vector<ProtectedSpan> spans = {
      {disc::iso::kFirstDescriptorLba, kVolumeDescriptorSectors, "the volume descriptors"},
      {directory_lba, kDirectorySectors, "the sprite directory"},
  };
  if (image.sector_count() <= disc::iso::kFirstDescriptorLba) return spans;
  std::array<std::uint8_t, disc::RawSectorLayout::kUserDataBytes> descriptor{};
  if (auto read = disc::ReadUserData(image, disc::iso::kFirstDescriptorLba, 1, descriptor); !read) return read.error();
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
