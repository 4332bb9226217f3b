// The benchmarks' yardstick: a straightforward table-driven ECMA-130 encoder of the
// EDC and the P and Q parities of a Mode 2 Form 1 sector, one sector at a time, kept
// apart from the product's encoder so that each can be timed against the other.
#pragma once

#include <cstdint>
#include <span>

namespace bench {

inline constexpr std::size_t kSectorBytes = 2352;

// Computes the EDC (bytes 16-2071) and the P and Q parities (over bytes 12-2247 with the
// header taken as zero) of the sector and writes them into out_tail (280 bytes), the
// sector itself left as it is.
void EncodeTail(std::span<const std::uint8_t, kSectorBytes> sector, std::span<std::uint8_t, 280> out_tail);

}  // namespace bench
