// Nibble streams for the zero-run tests: packing lists of nibbles into bytes, and a
// decoder that reads the code back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sheetbuilder::testing {

using Bytes = std::vector<std::uint8_t>;
using Nibbles = std::vector<unsigned>;

// Packs nibbles two to a byte, the first in the high half; a last lone nibble gets a
// zero low half.
inline Bytes PackNibbles(const Nibbles& nibbles) {
  Bytes bytes((nibbles.size() + 1) / 2, 0);
  for (std::size_t i = 0; i < nibbles.size(); ++i) {
    bytes[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? nibbles[i] << 4 : nibbles[i]);
  }
  return bytes;
}

// Decodes a zero-run stream until `nibble_count` nibbles are out; nothing when the stream
// ends early or holds a length in a form the encoder must not use for it.
inline std::optional<Bytes> DecodeZeroRuns(std::span<const std::uint8_t> stream,
                                           std::size_t nibble_count) {
  std::size_t at = 0;
  auto next = [&]() -> std::optional<unsigned> {
    if (at / 2 >= stream.size()) return std::nullopt;
    const std::uint8_t byte = stream[at / 2];
    return at++ % 2 == 0 ? byte >> 4 : byte & 0x0F;
  };
  Nibbles out;
  while (out.size() < nibble_count) {
    const auto nibble = next();
    if (!nibble) return std::nullopt;
    if (*nibble != 0) {
      out.push_back(*nibble);
      continue;
    }
    const auto code = next();
    if (!code) return std::nullopt;
    std::size_t run = *code;
    if (*code == 0) {
      const auto length = next();
      if (!length) return std::nullopt;
      run = *length;
      if (run != 7 && run != 8) return std::nullopt;
    } else if (*code == 7) {
      const auto low = next(), high = next();
      if (!low || !high) return std::nullopt;
      run = *low | *high << 4;
      if (run < 16) return std::nullopt;
    } else if (*code == 8) {
      const auto low = next(), middle = next(), high = next();
      if (!low || !middle || !high) return std::nullopt;
      run = *low | *middle << 4 | *high << 8;
      if (run < 256) return std::nullopt;
    }
    if (run == 0) return std::nullopt;
    out.insert(out.end(), run, 0u);
  }
  if (out.size() != nibble_count) return std::nullopt;
  return PackNibbles(out);
}

}  // namespace sheetbuilder::testing
