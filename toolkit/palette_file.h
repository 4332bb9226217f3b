// Palette files (.pal): the signature "EDGE" and 16 colours (red, green, blue) at offset 10.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "toolkit/game_color.h"
#include "toolkit/picture_refusal.h"
#include "toolkit/result.h"

namespace toolkit {

struct PaletteFileLayout {
  static constexpr std::size_t kSignatureAt = 0;
  static constexpr std::string_view kSignature = "EDGE";  // case-sensitive
  static constexpr std::size_t kColorsAt = 10;            // 16 entries: red, green, blue
  static constexpr std::size_t kColorEntryBytes = 3;
  static constexpr std::size_t kColorsEnd = kColorsAt + 16 * kColorEntryBytes;
};
static_assert(PaletteFileLayout::kColorsEnd == 58);

// The 16 colours of a palette file. ErrorCode::BadFormat when the file does not begin
// with "EDGE" (also when it is shorter than the signature); ErrorCode::ShortFile when it
// begins with "EDGE" but ends before its 16th colour.
Result<Colors16> ReadPaletteFile(std::span<const std::uint8_t> file);

// ReadPaletteFile turned into game colours; a file without the signature is refused as
// kUnsupportedPalette, one cut off before its 16th colour as kBrokenPalette.
PictureResult<Palette16> LoadPaletteFile(std::span<const std::uint8_t> file);

}  // namespace toolkit
