/*
 * Compares two images chunk by chunk and reports the sectors that differ. StreamDifferingSectors
 * fills one buffer for each image through ReadChunk, compares sector against sector, and passes
 * each difference to the sink with its kind. The longer image sets the length, and the shorter one
 * reads as zeros past its end. ForEachDifferingRun then breaks a reported sector into runs of
 * differing user data.
 */
#include "imagediff/sector_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace imagediff {
namespace {

using disc::RawSectorLayout;
constexpr std::size_t kSector = RawSectorLayout::kSectorBytes;
// Sectors read from each image at a time: large reads, 2.3 MiB a buffer.
constexpr std::uint64_t kChunkSectors = 1024;

// Reads the chunk's sectors that the image holds; the rest of the buffer is zero.
disc::Status ReadChunk(disc::DiscImage& image, disc::Lba lba, std::size_t sectors, std::vector<std::uint8_t>& buffer) {
  const std::size_t want = sectors * kSector;
  const std::uint64_t offset = disc::SectorOffset(lba);
  std::size_t got = 0;
  // An image that ends before this chunk is not read at all, and its whole chunk becomes zero.
  if (offset < image.size()) {
    const std::size_t present = static_cast<std::size_t>(std::min<std::uint64_t>(want, image.size() - offset));
    auto read = image.file().ReadAt(offset, std::span(buffer).first(present));
    if (!read) return read.error();
    if (*read != present) {
      return disc::MakeError(disc::ErrorCode::ShortFile, toolkit::PathText(image.path()) + " changed size while it was read");
    }
    got = present;
  }
  // The buffers are reused for every chunk, so without this the bytes of an earlier chunk would
  // stand in for those past the image's end.
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.begin() + static_cast<std::ptrdiff_t>(want), 0);
  return disc::Ok();
}

}  // namespace

// Rounds up: 4704 bytes are 2 sectors, 4705 bytes are 3.
std::uint64_t SectorsOf(std::uint64_t size) { return (size + kSector - 1) / kSector; }

disc::Status StreamDifferingSectors(disc::DiscImage& original, disc::DiscImage& modified, const DifferingSectorSink& sink,
                                    const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  const std::uint64_t in_original = SectorsOf(original.size());
  const std::uint64_t in_modified = SectorsOf(modified.size());
  const std::uint64_t total = std::max(in_original, in_modified);
  std::vector<std::uint8_t> a(kChunkSectors * kSector), b(kChunkSectors * kSector);
  for (std::uint64_t first = 0; first < total; first += kChunkSectors) {
    const std::size_t count = static_cast<std::size_t>(std::min(kChunkSectors, total - first));
    const disc::Lba lba = static_cast<disc::Lba>(first);
    if (disc::Status read = ReadChunk(original, lba, count, a); !read) return read;
    if (disc::Status read = ReadChunk(modified, lba, count, b); !read) return read;
    for (std::size_t s = 0; s < count; ++s) {
      const std::uint8_t* pa = a.data() + s * kSector;
      const std::uint8_t* pb = b.data() + s * kSector;
      const std::uint64_t at = first + s;
      const bool both = at < in_original && at < in_modified;
      // A sector only one image has is reported even when it is all zeros and so equals the other
      // side's filler.
      if (both && std::memcmp(pa, pb, kSector) == 0) continue;
      DifferingSector sector;
      sector.lba = static_cast<disc::Lba>(at);
      sector.in_original = at < in_original;
      sector.in_modified = at < in_modified;
      // Both spans point into the chunk buffers, which the next chunk overwrites: a sink that
      // keeps the bytes must copy them.
      sector.original = std::span(pa, kSector);
      sector.modified = std::span(pb, kSector);
      const bool same_data = std::memcmp(pa + RawSectorLayout::kHeaderBytes, pb + RawSectorLayout::kHeaderBytes,
                                         RawSectorLayout::kUserDataBytes) == 0;
      // Whole sectors differ here, so equal user data means the difference lies around it. A
      // sector only one image has counts as kUserData whatever its bytes are.
      sector.difference = both && same_data ? SectorDifference::kTailOnly : SectorDifference::kUserData;
      sink(sector);
    }
    if (progress) progress(first + count, total);
  }
  return disc::Ok();
}

void ForEachDifferingRun(const DifferingSector& sector, const std::function<void(std::size_t, std::size_t)>& run) {
  const std::uint8_t* a = sector.original.data() + RawSectorLayout::kHeaderBytes;
  const std::uint8_t* b = sector.modified.data() + RawSectorLayout::kHeaderBytes;
  for (std::size_t i = 0; i < RawSectorLayout::kUserDataBytes;) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    while (i < RawSectorLayout::kUserDataBytes && a[i] != b[i]) ++i;
    // The inner loop stops one past the run, so the last offset is i - 1: differences at 5, 6 and
    // 7 give run(5, 7).
    run(first, i - 1);
  }
}

}  // namespace imagediff
