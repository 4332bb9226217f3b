// Pictures for the tests: a small asymmetric 16-colour picture, its PPM form (which
// ImageMagick turns into every PNG and BMP form), and PNG chunks rebuilt by hand.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/picture.h"
#include "pictures/picture_refusal.h"
#include "toolkit/byte_order.h"
#include "toolkit/file.h"
#include "toolkit/game_color.h"
#include "toolkit/testing/imagemagick.h"
#include "toolkit/testing/pixel_picture.h"

namespace pictures::testing {

using Bytes = std::vector<std::uint8_t>;

// Colours that are game colours (5-bit channels widened), so they survive the palette.
inline toolkit::Colors16 GameColors() {
  toolkit::Colors16 colors = toolkit::testing::DistinctColors();
  for (toolkit::Rgb& color : colors) color = toolkit::FromGameColor(toolkit::ToGameColor(color));
  return colors;
}

// The picture in PPM form (P6), one colour a pixel.
inline Bytes PpmOf(const toolkit::testing::PixelPicture& picture, const toolkit::Colors16& colors) {
  const std::string header = "P6 " + std::to_string(picture.width) + " " + std::to_string(picture.height) + " 255\n";
  Bytes bytes(header.begin(), header.end());
  for (std::uint8_t index : picture.pixels) bytes.insert(bytes.end(), {colors[index].red, colors[index].green, colors[index].blue});
  return bytes;
}

// The colour of every pixel, red, green, blue, top row first (as DecodeWithImageMagick gives it).
inline Bytes RgbOf(const toolkit::testing::PixelPicture& picture, const toolkit::Colors16& colors) {
  Bytes rgb;
  for (std::uint8_t index : picture.pixels) rgb.insert(rgb.end(), {colors[index].red, colors[index].green, colors[index].blue});
  return rgb;
}

// A PNG chunk with its length and CRC, as the PNG standard frames it.
inline Bytes Chunk(const std::string& type, const Bytes& data) {
  Bytes chunk(4 + type.size() + data.size() + 4, 0);
  toolkit::write_be32(chunk, 0, static_cast<std::uint32_t>(data.size()));
  for (std::size_t i = 0; i < type.size(); ++i) chunk[4 + i] = static_cast<std::uint8_t>(type[i]);
  for (std::size_t i = 0; i < data.size(); ++i) chunk[8 + i] = data[i];
  const uLong crc = crc32(0L, chunk.data() + 4, static_cast<uInt>(type.size() + data.size()));
  toolkit::write_be32(chunk, chunk.size() - 4, static_cast<std::uint32_t>(crc));
  return chunk;
}

// An IHDR chunk's data.
inline Bytes HeaderData(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t type,
                        std::uint8_t interlace = 0) {
  Bytes data(13, 0);
  toolkit::write_be32(data, 0, width);
  toolkit::write_be32(data, 4, height);
  data[8] = depth;
  data[9] = type;
  data[12] = interlace;
  return data;
}

inline Bytes Compressed(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// A PNG file of the given chunks.
inline Bytes PngOf(const std::vector<Bytes>& chunks) {
  Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Bytes& chunk : chunks) file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

// The colour of every pixel of a decoded picture, red, green, blue, top row first.
inline Bytes RgbOfDecoded(const Picture& picture) {
  Bytes rgb;
  for (std::size_t i = 0; i < picture.PixelCount(); ++i) {
    const toolkit::Rgb c = picture.indexed ? picture.palette.at(picture.indices[i]) : picture.colors[i];
    rgb.insert(rgb.end(), {c.red, c.green, c.blue});
  }
  return rgb;
}

// A file that must be refused: its reason and a part of the text that says it.
struct RefusalCase {
  const char* name;
  Bytes file;
  PictureRefusal reason;
  const char* mentions;
};

inline void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// The command line's text of a refused result (for "FILE"), empty for any other.
template <class T>
std::string Why(const toolkit::PictureResult<T>& result) {
  const toolkit::PictureRefused* refused = result.refused();
  return refused != nullptr ? toolkit::PictureRefusalText(*refused, "FILE", "the picture", nullptr) : std::string();
}

// Reads each case's file with read and checks the refusal.
template <class Read>
void ExpectRefusals(std::span<const RefusalCase> cases, Read read) {
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = read(c.file);
    ASSERT_FALSE(result);
    ASSERT_NE(result.refused(), nullptr);
    EXPECT_EQ(result.refused()->reason, c.reason);
    EXPECT_NE(Why(result).find(c.mentions), std::string::npos) << Why(result);
  }
}

}  // namespace pictures::testing
