#include "demo/synthetic_image.h"

#include <algorithm>
#include <string>

#include "demo/disc_content.h"
#include "toolkit/file.h"
#include "disc/sectors/sector_ecc.h"

namespace demo {
namespace {

constexpr std::size_t kSectorBytes = disc::RawSectorLayout::kSectorBytes;
constexpr std::size_t kUserBytes = disc::RawSectorLayout::kUserDataBytes;
// Sectors assembled in memory before one write.
constexpr std::uint32_t kBatchSectors = 512;
// Empty runs shorter than this between used sectors are written whole too.
constexpr Lba kLongestFilledGap = 256;
// Empty sectors written whole after each run of files, so that files placed or relocated
// just behind them land on sectors with headers and tails.
constexpr Lba kRoomAfterFiles = 1024;

// Walks the extents in sector order and builds each raw sector.
class SectorSource {
 public:
  explicit SectorSource(const std::vector<DiscExtent>& extents) : extents_(extents) {
    const std::array<std::uint8_t, kUserBytes> zeros{};
    empty_ = disc::BuildMode2Form1Sector(0, zeros, disc::kSubmodeData);
  }

  // Sectors must be asked for in rising order.
  void Build(Lba lba, disc::RawSectorSpan into) {
    while (next_ < extents_.size() && extents_[next_].lba + extents_[next_].Sectors() <= lba) ++next_;
    if (next_ == extents_.size() || lba < extents_[next_].lba) {
      // An empty sector's EDC and ECC do not depend on its address: copy and readdress.
      std::copy(empty_.begin(), empty_.end(), into.begin());
      disc::WriteSectorAddress(into, lba);
      return;
    }
    const DiscExtent& extent = extents_[next_];
    const std::size_t from = std::size_t{lba - extent.lba} * kUserBytes;
    std::array<std::uint8_t, kUserBytes> user{};
    std::copy_n(extent.bytes.begin() + static_cast<std::ptrdiff_t>(from), std::min(kUserBytes, extent.bytes.size() - from),
                user.begin());
    const bool last = lba + 1 == extent.lba + extent.Sectors();
    const disc::RawSector sector =
        disc::BuildMode2Form1Sector(lba, user, last ? disc::kSubmodeEndOfFile : disc::kSubmodeData);
    std::copy(sector.begin(), sector.end(), into.begin());
  }

 private:
  const std::vector<DiscExtent>& extents_;
  std::size_t next_ = 0;
  disc::RawSector empty_{};
};

// The ranges sorted, with those that overlap or lie at most `gap` sectors apart joined.
std::vector<SectorRange> Merged(std::vector<SectorRange> ranges, Lba gap) {
  std::sort(ranges.begin(), ranges.end(), [](const SectorRange& a, const SectorRange& b) { return a.first < b.first; });
  std::vector<SectorRange> merged;
  for (const SectorRange& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().end + gap) {
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

// Sectors of the system area, of every extent and of the sprite files' whole places,
// short gaps closed, each run followed by room, and the last sector.
std::vector<SectorRange> RangesOf(const std::vector<DiscExtent>& extents, std::uint32_t sector_count) {
  std::vector<SectorRange> used{{0, kSystemAreaSectors}, {kFirstSpriteLba, SpriteAreaEnd()}};
  for (const DiscExtent& extent : extents) {
    used.push_back({extent.lba, extent.lba + std::max<std::uint32_t>(1, extent.Sectors())});
  }
  std::vector<SectorRange> runs = Merged(used, kLongestFilledGap);
  for (SectorRange& run : runs) run.end = std::min(run.end + kRoomAfterFiles, sector_count);
  runs.push_back({sector_count - 1, sector_count});
  return Merged(runs, 0);  // in rising order without overlaps, as SectorSource needs them
}

}  // namespace

std::vector<SectorRange> UsedSectorRanges(std::uint32_t sector_count) {
  return RangesOf(BuildDiscContent(sector_count), sector_count);
}

toolkit::Status CheckImageOptions(const ImageOptions& options) {
  if (options.sectors < kMinimumSectorCount || options.sectors > kMaximumSectorCount) {
    return toolkit::MakeError(toolkit::ErrorCode::OutOfRange,
                              "an image needs " + std::to_string(kMinimumSectorCount) + " to " +
                                  std::to_string(kMaximumSectorCount) + " sectors, not " +
                                  std::to_string(options.sectors));
  }
  return toolkit::Ok();
}

toolkit::Status WriteSyntheticImage(const std::filesystem::path& path, const ImageOptions& options,
                                    const ImageProgress& on_progress) {
  if (toolkit::Status valid = CheckImageOptions(options); !valid) return valid;
  const std::vector<DiscExtent> extents = BuildDiscContent(options.sectors);
  const std::vector<SectorRange> ranges = options.fill == SectorFill::kEverySector
                                              ? std::vector<SectorRange>{{0, options.sectors}}
                                              : RangesOf(extents, options.sectors);
  auto file = toolkit::OpenFile(path, toolkit::FileAccess::CreateExclusive);
  if (!file) return file.error();

  SectorSource source(extents);
  std::vector<std::uint8_t> batch(std::size_t{kBatchSectors} * kSectorBytes);
  std::uint64_t total = 0, done = 0;
  for (const SectorRange& range : ranges) total += range.end - range.first;
  for (const SectorRange& range : ranges) {
    for (Lba first = range.first; first < range.end; first += kBatchSectors) {
      const std::uint32_t count = std::min(kBatchSectors, range.end - first);
      for (std::uint32_t i = 0; i < count; ++i) {
        source.Build(first + i, disc::RawSectorSpan(batch.data() + std::size_t{i} * kSectorBytes, kSectorBytes));
      }
      const std::span<const std::uint8_t> bytes(batch.data(), std::size_t{count} * kSectorBytes);
      if (toolkit::Status written = (*file)->WriteAt(disc::SectorOffset(first), bytes); !written) return written;
      done += count;
      if (on_progress) on_progress(done, total);
    }
  }
  return (*file)->Flush();
}

}  // namespace demo
