// Writes the synthetic disc image: raw Mode 2 Form 1 sectors with sync, header,
// subheader, user data, EDC and ECC, holding the volume of demo/synthetic_disc.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "demo/synthetic_disc.h"
#include "toolkit/result.h"

namespace demo {

enum class SectorFill {
  // Whole sectors from 0 to the end of the sprite files, the battle entity files, 1024
  // empty sectors after each of these two runs and the last sector; the rest of the image
  // is left to the file system as a hole (zero bytes, no header and tail), so the
  // game-size image takes little room on disk.
  kUsedSectors,
  // Every sector whole, including a valid header and tail for every empty one.
  kEverySector,
};

struct ImageOptions {
  std::uint32_t sectors = kGameSectorCount;  // kMinimumSectorCount to kMaximumSectorCount
  SectorFill fill = SectorFill::kUsedSectors;
};

// Told the sectors written so far and the sectors to write, after every batch.
using ImageProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// ErrorCode::OutOfRange for a sector count outside the limits.
toolkit::Status CheckImageOptions(const ImageOptions& options);

// Creates (or replaces) the image at path, after CheckImageOptions (nothing is
// written when it fails); any open or write error as it happened.
toolkit::Status WriteSyntheticImage(const std::filesystem::path& path, const ImageOptions& options,
                                    const ImageProgress& on_progress = {});

// The ranges of sectors written whole under kUsedSectors, as [first, end) pairs.
struct SectorRange {
  Lba first;
  Lba end;
};
std::vector<SectorRange> UsedSectorRanges(std::uint32_t sector_count);

}  // namespace demo
