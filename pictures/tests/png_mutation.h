// Changed PNG files that still pass the CRC check, so that a change reaches the header,
// the palette, the compressed data and the row filters instead of stopping at the CRC.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "toolkit/byte_order.h"

namespace pictures::testing {

// Rewrites the CRC of every chunk that lies whole inside the file.
inline void FixChunkCrcs(std::vector<std::uint8_t>& file) {
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const std::uint64_t length = toolkit::read_be32(file, at);
    if (length > file.size() - at - 12) return;
    const uLong crc = crc32(0L, file.data() + at + 4, static_cast<uInt>(length + 4));
    toolkit::write_be32(file, at + 8 + static_cast<std::size_t>(length), static_cast<std::uint32_t>(crc));
    at += 12 + static_cast<std::size_t>(length);
  }
}

}  // namespace pictures::testing
