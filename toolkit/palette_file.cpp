#include "toolkit/palette_file.h"

#include <algorithm>
#include <string>

namespace toolkit {
namespace {

using L = PaletteFileLayout;

bool HasSignature(std::span<const std::uint8_t> file) {
  if (file.size() < L::kSignatureAt + L::kSignature.size()) return false;
  return std::equal(L::kSignature.begin(), L::kSignature.end(), file.begin() + L::kSignatureAt,
                    [](char expected, std::uint8_t got) {
                      return static_cast<std::uint8_t>(expected) == got;
                    });
}

}  // namespace

Result<Colors16> ReadPaletteFile(std::span<const std::uint8_t> file) {
  if (!HasSignature(file)) return MakeError(ErrorCode::BadFormat, "not an EDGE palette file");
  if (file.size() < L::kColorsEnd) {
    return MakeError(ErrorCode::ShortFile, "palette file of " + std::to_string(file.size()) +
                                               " bytes ends before its 16th colour");
  }
  Colors16 colors{};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const std::size_t at = L::kColorsAt + i * L::kColorEntryBytes;
    colors[i] = Rgb{file[at], file[at + 1], file[at + 2]};
  }
  return colors;
}

PictureResult<Palette16> LoadPaletteFile(std::span<const std::uint8_t> file) {
  auto colors = ReadPaletteFile(file);
  if (!colors) {
    const bool signed_file = colors.error().code != ErrorCode::BadFormat;
    return PictureRefused{signed_file ? PictureRefusal::kBrokenPalette : PictureRefusal::kUnsupportedPalette};
  }
  return ToPalette16(*colors);
}

}  // namespace toolkit
