#include <zlib.h>

#include <algorithm>
#include <climits>

#include "toolkit/checksums.h"

namespace toolkit {

std::uint32_t Crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  uLong value = crc;
  // zlib takes a uInt length: large spans go in pieces.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t piece = std::min<std::size_t>(bytes.size() - at, UINT_MAX);
    value = crc32(value, bytes.data() + at, static_cast<uInt>(piece));
    at += piece;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace toolkit
