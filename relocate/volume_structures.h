// The sectors of the volume's own structures that no sprite may be written over: the
// volume descriptors, the path tables the primary volume descriptor names, and the
// sprite directory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "disc/image/disc_image.h"
#include "disc/iso9660/iso9660_layout.h"
#include "toolkit/result.h"

namespace relocate {

// The primary volume descriptor and the set terminator of the game's volume.
constexpr std::uint32_t kVolumeDescriptorSectors = 2;

struct PathTables {
  std::uint32_t bytes = 0;
  std::array<disc::Lba, 4> lbas{};  // L, optional L, M, optional M; 0 where absent
};

// The path tables of a primary volume descriptor's user data; nothing when the sector
// is not one. When the two halves of the size disagree the larger is taken.
std::optional<PathTables> PathTablesOf(std::span<const std::uint8_t> descriptor);

struct ProtectedSpan {
  disc::Lba first = 0;
  std::uint64_t sectors = 0;
  std::string_view what;  // "the volume descriptors", "a path table", "the sprite directory"
};

// The spans no sprite may cover on this image, whose sprite directory starts at
// directory_lba.
toolkit::Result<std::vector<ProtectedSpan>> ProtectedSpans(disc::DiscImage& image, disc::Lba directory_lba);

// The first span that the sectors [lba, lba + sectors) overlap, or nothing.
std::optional<ProtectedSpan> FirstOverlap(std::span<const ProtectedSpan> spans, disc::Lba lba,
                                          std::uint64_t sectors);

}  // namespace relocate
