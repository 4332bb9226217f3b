/*
 * Finds sectors that can take new data: those that no entry or reserved extent of the volume
 * claims and whose user data is all zero. The claimed extents are sorted and merged, the gaps
 * between them are read from the image, and each gap is split at its non-empty sectors. The runs
 * come out in rising order, on which the search for the lowest fitting run relies.
 */
#include "disc/iso9660/iso9660_free.h"

#include <algorithm>

namespace disc::iso {
namespace {

struct Extent {
  std::uint64_t begin;
  std::uint64_t end;  // one past the last sector
};

// Every extent the volume uses, sorted and merged, clipped to the image.
std::vector<Extent> UsedExtents(const Volume& volume, std::uint64_t image_sectors) {
  std::vector<Extent> used;
  for (const VolumeEntry& entry : volume.entries) {
    // A directory always holds its own sector; an empty file holds none.
    const std::uint64_t sectors = entry.kind == FileKind::kDirectory ? std::max<std::uint32_t>(entry.sectors, 1)
                                                                      : entry.sectors;
    if (sectors != 0) used.push_back({entry.lba, std::uint64_t{entry.lba} + sectors});
  }
  for (const ReservedExtent& reserved : volume.reserved) {
    used.push_back({reserved.lba, std::uint64_t{reserved.lba} + reserved.sectors});
  }
  used.push_back({0, 16});  // the system area, whatever the descriptors say
  std::sort(used.begin(), used.end(), [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  std::vector<Extent> merged;
  // Takes a copy, so clipping leaves used as it was. An extent wholly past the image's end becomes
  // empty and is dropped.
  for (Extent extent : used) {
    extent.end = std::min(extent.end, image_sectors);
    if (extent.begin >= extent.end) continue;
    // end is exclusive, so equality means the extents touch: 0-16 and 16-18 become 0-18. The
    // larger end is kept because an extent may lie inside the one before.
    if (!merged.empty() && extent.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, extent.end);
    } else {
      merged.push_back(extent);
    }
  }
  return merged;
}

constexpr std::uint32_t kChunkSectors = 512;

// Appends the runs of empty sectors inside [begin, end) to runs.
Status AddEmptyRuns(DiscImage& image, Extent gap, std::vector<FreeRun>& runs) {
  std::vector<std::uint8_t> chunk(std::size_t{kChunkSectors} * RawSectorLayout::kUserDataBytes);
  // Start of the current empty run. It lives outside the loop, so a run that crosses from one read
  // to the next stays in one piece.
  std::uint64_t run_begin = gap.begin;
  for (std::uint64_t lba = gap.begin; lba < gap.end;) {
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkSectors, gap.end - lba));
    const std::span<std::uint8_t> data(chunk.data(), std::size_t{count} * RawSectorLayout::kUserDataBytes);
    if (Status read = ReadUserData(image, static_cast<Lba>(lba), count, data); !read) return read;
    for (std::uint32_t i = 0; i < count; ++i, ++lba) {
      const auto sector = data.subspan(std::size_t{i} * RawSectorLayout::kUserDataBytes, RawSectorLayout::kUserDataBytes);
      if (std::all_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b == 0; })) continue;
      // In a gap from 100 to 110 with data in sector 103 this adds 100 with 3 sectors, and the
      // line after the loop adds 104 with 6. Two non-empty sectors in a row add nothing between
      // them.
      if (lba > run_begin) runs.push_back({static_cast<Lba>(run_begin), static_cast<std::uint32_t>(lba - run_begin)});
      run_begin = lba + 1;
    }
  }
  if (gap.end > run_begin) runs.push_back({static_cast<Lba>(run_begin), static_cast<std::uint32_t>(gap.end - run_begin)});
  return Ok();
}

}  // namespace

Result<std::vector<FreeRun>> FindFreeRuns(DiscImage& image, const Volume& volume) {
  // The cap also bounds the sector numbers that are later narrowed to Lba.
  const std::uint64_t image_sectors = std::min(image.sector_count(), kMaxDiscSectors);
  std::vector<FreeRun> runs;
  std::uint64_t next = 0;
  for (const Extent& used : UsedExtents(volume, image_sectors)) {
    // The merged extents rise without touching, so next only moves forward and each gap is visited
    // once.
    if (used.begin > next) {
      if (Status added = AddEmptyRuns(image, {next, used.begin}, runs); !added) return added.error();
    }
    next = used.end;
  }
  // The stretch after the last used extent, which no extent closes.
  if (image_sectors > next) {
    if (Status added = AddEmptyRuns(image, {next, image_sectors}, runs); !added) return added.error();
  }
  return runs;
}

// Returns the first run that is long enough, not the tightest: with runs of 3 at 100 and 6 at 104,
// a request for 5 gives 104 and one for 2 gives 100.
std::optional<Lba> LowestFreeRun(const std::vector<FreeRun>& runs, std::uint32_t sectors) {
  for (const FreeRun& run : runs) {
    if (run.sectors >= sectors) return run.lba;
  }
  return std::nullopt;
}

}  // namespace disc::iso
