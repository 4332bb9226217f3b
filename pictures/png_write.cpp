/*
 * Builds indexed PNG files in memory from one palette index per pixel. Both public encoders check
 * their input, lay the pixels out as rows with a leading filter byte, and hand them to EncodePng,
 * which frames header, palette, compressed rows and end marker in the order PNG requires. They
 * differ in how pixels are packed: two to a byte for 16 colours, one to a byte for larger
 * palettes. Unusable input and zlib failures are thrown as exceptions, so no partial file is
 * returned.
 */
#include "pictures/png_write.h"

#include <zlib.h>

#include <stdexcept>
#include <string_view>

#include "pictures/png_format.h"
#include "toolkit/byte_order.h"
#include "toolkit/checksums.h"

namespace pictures {
namespace {

constexpr std::uint8_t kBitDepth = 4;  // 16-colour pictures
constexpr std::uint8_t kEightBitDepth = 8;
// Deflate settings fixed here, not zlib's defaults, so the bytes never follow a default.
constexpr int kLevel = 9;
// A positive 15 selects the largest window and the zlib wrapper, which PNG requires around its
// deflate data.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

void AppendChunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  std::uint8_t length[4];
  toolkit::write_be32(length, 0, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), length, length + 4);
  // Kept as an index because the inserts that follow may reallocate out. The CRC starts here,
  // since it covers type and data but not the length.
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const std::uint32_t crc = toolkit::Crc32Update(0, std::span(out).subspan(type_at, type.size() + data.size()));
  std::uint8_t crc_bytes[4];
  toolkit::write_be32(crc_bytes, 0, crc);
  out.insert(out.end(), crc_bytes, crc_bytes + 4);
}

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> raw) {
  z_stream stream{};
  if (deflateInit2(&stream, kLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib could not start compressing");
  }
  // deflateBound gives the worst-case size for these settings, so one deflate call with Z_FINISH
  // has enough room to complete the stream.
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(raw.size())));
  stream.next_in = const_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  // The size is read while the stream still exists, and the status is tested only after
  // deflateEnd, so the throw does not leak zlib's memory.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("zlib could not compress the picture");
  return out;
}

// The file of raw (filtered) rows with the given bit depth, indexed by palette.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth,
                                    std::span<const toolkit::Rgb> palette, std::span<const std::uint8_t> raw) {
  std::vector<std::uint8_t> out(png::kSignature.begin(), png::kSignature.end());
  // Zeroed because compression, filter and interlace are not set below, and 0 is the value this
  // writer needs for each of them.
  std::uint8_t header[png::HeaderLayout::kBytes] = {};
  toolkit::write_be32(header, png::HeaderLayout::kWidthAt, width);
  toolkit::write_be32(header, png::HeaderLayout::kHeightAt, height);
  header[png::HeaderLayout::kBitDepthAt] = bit_depth;
  header[png::HeaderLayout::kColorTypeAt] = static_cast<std::uint8_t>(png::ColorType::kIndexed);
  AppendChunk(out, png::kHeaderType, header);
  std::vector<std::uint8_t> entries(palette.size() * png::kPaletteEntryBytes);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    entries[i * 3] = palette[i].red;
    entries[i * 3 + 1] = palette[i].green;
    entries[i * 3 + 2] = palette[i].blue;
  }
  AppendChunk(out, png::kPaletteType, entries);
  AppendChunk(out, png::kDataType, Deflate(raw));
  // An end chunk carries no data: length 0, its type and the CRC of the type alone, 12 bytes in
  // all.
  AppendChunk(out, png::kEndType, {});
  return out;
}

// Runs before the encoders allocate or index anything. The product is taken in size_t, and indices
// beyond width x height are accepted and ignored.
void RequirePicture(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> indices) {
  if (width == 0 || height == 0 || indices.size() < std::size_t{width} * height) {
    throw std::invalid_argument("no picture to write");
  }
}

}  // namespace

std::vector<std::uint8_t> EncodeIndexedPng(std::uint32_t width, std::uint32_t height, const toolkit::Colors16& colors,
                                           std::span<const std::uint8_t> indices) {
  RequirePicture(width, height, indices);
  // Every row starts with filter 0 (none): 4-bit sprite pixels gain little from the others.
  const std::size_t row_bytes = (std::size_t{width} * kBitDepth + 7) / 8;
  // The zeros matter twice: they are the filter bytes, and they leave the unused low nibble of an
  // odd-width row clear. A width of 13 gives 7 pixel bytes and a stride of 8.
  std::vector<std::uint8_t> raw((row_bytes + 1) * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = raw.data() + y * (row_bytes + 1) + 1;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t index = indices[y * width + x];
      if (index > 15) throw std::invalid_argument("a 16-colour picture holds indices 0-15");
      // The left pixel of a pair takes the high nibble, so indices 3 and 10 become 0x3A. An index
      // above 15 would spill into its neighbour, hence the check before it.
      row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
    }
  }
  return EncodePng(width, height, kBitDepth, colors, raw);
}

std::vector<std::uint8_t> EncodePalettePng(std::uint32_t width, std::uint32_t height,
                                           std::span<const toolkit::Rgb> palette, std::span<const std::uint8_t> indices) {
  RequirePicture(width, height, indices);
  if (palette.empty() || palette.size() > png::kMaxPaletteEntries) {
    throw std::invalid_argument("a palette picture has 1 to 256 colours");
  }
  // One byte a pixel after each row's filter byte 0 (none).
  std::vector<std::uint8_t> raw((std::size_t{width} + 1) * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t index = indices[y * width + x];
      // The palette's real size is the limit, not 256: with 20 colours index 19 passes and 20
      // throws.
      if (index >= palette.size()) throw std::invalid_argument("an index lies past the palette");
      raw[y * (width + 1) + 1 + x] = index;
    }
  }
  return EncodePng(width, height, kEightBitDepth, palette, raw);
}

}  // namespace pictures
