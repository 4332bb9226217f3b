// Writing a 16-colour picture in the format the user chose: the programs' 4-bit BMP, or an
// indexed PNG with the same colours as its palette.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "toolkit/game_color.h"

namespace pictures {

enum class PictureFormat { kBmp, kPng };

// "bmp" or "png", in any letter case; nothing for another text.
std::optional<PictureFormat> ParsePictureFormat(std::string_view text);
// The format a file name's extension names (".bmp", ".png", any case); nothing otherwise.
std::optional<PictureFormat> PictureFormatOfName(std::string_view name);
// ".bmp" or ".png".
std::string_view PictureExtension(PictureFormat format);

// The file's bytes from rows in bitmap order (bottom row first, left pixel in the high
// nibble), width / 2 bytes a row; the same pixels and colours in either format.
std::vector<std::uint8_t> EncodePicture(PictureFormat format, int width, int height, const toolkit::Colors16& colors,
                                        std::span<const std::uint8_t> bitmap_order_rows);

}  // namespace pictures
