// Streams two raw images side by side, sector by sector, and hands over each sector
// that differs: whole sectors are compared first, so equal ones cost one memcmp.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "disc/image/disc_image.h"

namespace imagediff {

enum class SectorDifference {
  kUserData,  // the 2048 bytes of user data differ (or the sector lies past one image's end)
  kTailOnly,  // user data equal; sync, header, subheader or EDC/ECC differ
};

// One differing sector: both sides' raw bytes, zero where an image has none.
struct DifferingSector {
  disc::Lba lba = 0;
  SectorDifference difference = SectorDifference::kUserData;
  bool in_original = true;
  bool in_modified = true;
  std::span<const std::uint8_t> original;  // 2352 bytes
  std::span<const std::uint8_t> modified;
};

using DifferingSectorSink = std::function<void(const DifferingSector&)>;

// Sectors of an image of size bytes, a partial last one counted.
std::uint64_t SectorsOf(std::uint64_t size);

// Reads both images once in large pieces and calls sink for every differing sector, in
// order; progress (if any) is told the sectors done and the total.
disc::Status StreamDifferingSectors(disc::DiscImage& original, disc::DiscImage& modified, const DifferingSectorSink& sink,
                                    const std::function<void(std::uint64_t done, std::uint64_t total)>& progress);

// Calls run(first, last) for each run of differing user-data bytes of the sector (offsets 0-2047).
void ForEachDifferingRun(const DifferingSector& sector, const std::function<void(std::size_t first, std::size_t last)>& run);

}  // namespace imagediff
