// Palette files (.pal): the signature "EDGE" and 16 colours (red, green, blue) at offset 10.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "toolkit/game_color.h"
#include "toolkit/result.h"
#include "toolkit/shared_texts.h"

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

// One tool's texts for a refused palette file.
struct PaletteUse {
  std::string_view unsupported_message;  // wrong signature
  std::string_view caption;
};

constexpr PaletteUse kHadrexPalette{"未対応のパレット。", "error"};
constexpr PaletteUse kOstrelPalette{"未対応のパレットです。", kCaptionError};

// Text shown when a palette file is cut off before its 16 colours.
constexpr std::string_view kBrokenPaletteMessage = "パレットファイルが壊れています。";

// ReadPaletteFile turned into game colours; on a refusal the error's detail is the text to
// show (with use.caption): the use's message for a wrong signature, else kBrokenPaletteMessage.
Result<Palette16> LoadPaletteForUse(std::span<const std::uint8_t> file, const PaletteUse& use);

}  // namespace toolkit
