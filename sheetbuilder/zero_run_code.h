// The zero-run code of an SPR file's last section: nonzero nibbles as themselves, runs
// of zero nibbles as a 0 and a length code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "toolkit/result.h"

namespace sheetbuilder {

// Longest run one code covers; longer runs are cut and continue as a new run.
inline constexpr std::size_t kMaxZeroRun = 4095;

// Encodes the nibbles of input (high nibble of each byte first) into output, packed two
// to a byte, high half first; returns n, the number of bytes holding the stream (a last
// lone nibble has a zero low half). output must hold MaxZeroRunBytes(input.size()) bytes,
// else nothing is written and OutOfRange is returned.
toolkit::Result<std::size_t> EncodeZeroRuns(std::span<const std::uint8_t> input,
                                            std::span<std::uint8_t> output);

}  // namespace sheetbuilder
