// Reading the zero-run code of an SPR file's last section back into pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/result.h"

namespace sheetbuilder {

// Decodes section into output_bytes bytes (two nibbles each, the first in the high half).
// Refused (ErrorCode::BadFormat) with the file offset of the fault, counting the section
// from section_offset: a code cut off by the end, a run of 0 zeros or an escape other
// than 0 0 7 and 0 0 8, a section that ends before output_bytes are filled, and an
// overlong one: a run past the end of the output, or bytes left after it (beyond the
// zero low half that pads a stream ending in a high half).
toolkit::Result<std::vector<std::uint8_t>> DecodeZeroRuns(std::span<const std::uint8_t> section,
                                                          std::size_t output_bytes, std::size_t section_offset);

}  // namespace sheetbuilder
