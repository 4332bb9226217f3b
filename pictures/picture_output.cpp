/*
 * Chooses a picture file format from a word or a file name, and encodes 16-colour pixels in it.
 * PictureFormatOfName cuts off the extension and leaves the matching to ParsePictureFormat, which
 * ignores case. EncodePicture takes rows in bitmap order for both formats and reorders them itself
 * for PNG.
 */
#include "pictures/picture_output.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "pictures/png_write.h"
#include "toolkit/bitmap16.h"

namespace pictures {
namespace {

std::string Lower(std::string_view text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative char values.
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

std::optional<PictureFormat> ParsePictureFormat(std::string_view text) {
  const std::string lower = Lower(text);
  if (lower == "bmp") return PictureFormat::kBmp;
  if (lower == "png") return PictureFormat::kPng;
  return std::nullopt;
}

std::optional<PictureFormat> PictureFormatOfName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "out.v2/sheet" has no format, while
  // "out.v2/sheet.PNG" gives PNG.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  return ParsePictureFormat(name.substr(dot + 1));
}

std::string_view PictureExtension(PictureFormat format) { return format == PictureFormat::kPng ? ".png" : ".bmp"; }

std::vector<std::uint8_t> EncodePicture(PictureFormat format, int width, int height, const toolkit::Colors16& colors,
                                        std::span<const std::uint8_t> bitmap_order_rows) {
  if (format == PictureFormat::kBmp) return toolkit::EncodeBitmap16(width, height, colors, bitmap_order_rows);
  const std::vector<std::uint8_t> game = toolkit::BitmapRowsToGame(bitmap_order_rows, width, height);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const std::uint8_t pair = game[i / 2];
    // Unpacks the low half first, the reverse of the packing in LoadPictureForUse: 0xA3 gives 3,
    // then 10.
    indices[i] = static_cast<std::uint8_t>(i % 2 == 0 ? pair & 0x0F : pair >> 4);
  }
  return EncodeIndexedPng(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), colors, indices);
}

}  // namespace pictures
