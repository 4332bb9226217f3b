/*
 * Compares two files' data chunk by chunk, each read from its own place in its own image, and
 * gathers the differing offsets and their number. Both buffers are refilled for every chunk, with
 * zeros where the image has no data, and the part that only the longer file has is added at the
 * end without reading it.
 */
#include "imagediff/extent_compare.h"

#include <algorithm>
#include <vector>

namespace imagediff {
namespace {

using disc::RawSectorLayout;
constexpr std::uint32_t kChunkSectors = 64;
constexpr std::size_t kChunkBytes = kChunkSectors * RawSectorLayout::kUserDataBytes;

// The user data of the chunk of the file from byte `from`; zero past its size or the image.
disc::Status ReadFileChunk(disc::DiscImage& image, Extent extent, std::uint64_t from, std::vector<std::uint8_t>& into) {
  std::fill(into.begin(), into.end(), 0);
  if (from >= extent.size) return disc::Ok();
  // The division drops any remainder, so from must be a multiple of the sector's user data size;
  // CompareExtents keeps to this by stepping in whole chunks.
  const std::uint64_t first = extent.lba + from / RawSectorLayout::kUserDataBytes;
  const std::uint64_t sectors = std::min<std::uint64_t>(kChunkSectors, disc::SectorsFor(extent.size - from));
  // The test comes before the subtraction because the values are unsigned and would wrap. With 100
  // sectors in the image, first at 90 and 64 wanted, held is 10 and the rest of the buffer keeps
  // its zeros.
  const std::uint64_t held = std::min<std::uint64_t>(sectors, image.sector_count() > first ? image.sector_count() - first : 0);
  if (held > 0) {
    const std::span<std::uint8_t> bytes = std::span(into).first(static_cast<std::size_t>(held) * RawSectorLayout::kUserDataBytes);
    if (disc::Status read = disc::ReadUserData(image, static_cast<disc::Lba>(first), static_cast<std::uint32_t>(held), bytes); !read) {
      return read;
    }
  }
  // Bytes past the file's size do not belong to it.
  const std::uint64_t left = extent.size - from;
  if (left < into.size()) std::fill(into.begin() + static_cast<std::ptrdiff_t>(left), into.end(), 0);
  return disc::Ok();
}

}  // namespace

disc::Result<ContentComparison> CompareExtents(disc::DiscImage& a, Extent at_a, disc::DiscImage& b, Extent at_b) {
  ContentComparison result;
  const std::uint64_t longer = std::max(at_a.size, at_b.size);
  const std::uint64_t common = std::min(at_a.size, at_b.size);
  std::vector<std::uint8_t> chunk_a(kChunkBytes), chunk_b(kChunkBytes);
  for (std::uint64_t from = 0; from < common; from += kChunkBytes) {
    if (disc::Status read = ReadFileChunk(a, at_a, from, chunk_a); !read) return read.error();
    if (disc::Status read = ReadFileChunk(b, at_b, from, chunk_b); !read) return read.error();
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, common - from));
    for (std::size_t i = 0; i < length;) {
      if (chunk_a[i] == chunk_b[i]) {
        ++i;
        continue;
      }
      const std::size_t first = i;
      while (i < length && chunk_a[i] != chunk_b[i]) ++i;
      // Ranges include both ends: if bytes 3 to 5 of the first chunk differ, first is 3 and i
      // stops at 6, which gives the range 3-5 and 3 bytes.
      result.ranges.Add(from + first, from + i - 1);
      result.bytes_changed += i - first;
    }
  }
  // Sizes of 5000 and 6000 add the range 5000-5999 and 1000 bytes, whatever those bytes hold.
  if (longer > common) {
    result.ranges.Add(common, longer - 1);
    result.bytes_changed += longer - common;
  }
  return result;
}

}  // namespace imagediff
