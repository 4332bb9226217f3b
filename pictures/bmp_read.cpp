/*
 * Turns the bytes of an uncompressed BMP into a Picture whose rows run from the top down.
 * ReadBmpHeader checks signature and length and picks out size and depth; DecodeBmp calls it
 * first, then settles the form, the size, the colour table and the extent of the rows, in that
 * order, before it touches a pixel. The later steps lean on the earlier ones, so the pixel loop
 * has no bounds checks of its own. Refusals come back as result values that say what was wrong.
 */
#include "pictures/bmp_read.h"

#include <string>

#include "toolkit/byte_order.h"

namespace pictures {
namespace {

using L = BmpLayout;

constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kBitFields = 3;  // 32-bit files may say so with the usual masks

PictureRefused Damaged(const std::string& what) { return Refuse(PictureRefusal::kDamagedPicture, "is a damaged BMP file: " + what); }

// Bit fields that say what an uncompressed 32-bit file holds anyway: blue, green, red bytes.
bool HasPlainMasks(std::span<const std::uint8_t> file) {
  // 14 bytes of file header plus 40 of information header: the three masks start right after them,
  // at 54.
  constexpr std::size_t kMasksAt = 54;
  if (file.size() < kMasksAt + 12) return false;
  return toolkit::read_le32(file, kMasksAt) == 0x00FF0000 && toolkit::read_le32(file, kMasksAt + 4) == 0x0000FF00 &&
         toolkit::read_le32(file, kMasksAt + 8) == 0x000000FF;
}

bool IsIndexedDepth(std::uint16_t bits) { return bits == 1 || bits == 4 || bits == 8; }

}  // namespace

bool LooksLikeBmp(std::span<const std::uint8_t> file) { return file.size() >= 2 && file[0] == 'B' && file[1] == 'M'; }

PictureResult<BmpHeader> ReadBmpHeader(std::span<const std::uint8_t> file) {
  if (!LooksLikeBmp(file)) return Refuse(PictureRefusal::kNotAPicture);
  // DecodeBmp reads its other header fields without a length check, relying on this one: the last
  // of them, the colour count, takes bytes 46 to 49.
  if (file.size() < L::kInfoHeaderEnd) return Damaged("it ends inside its header");
  BmpHeader header;
  header.width = static_cast<std::int32_t>(toolkit::read_le32(file, L::kWidthAt));
  header.height = static_cast<std::int32_t>(toolkit::read_le32(file, L::kHeightAt));
  header.bits_per_pixel = toolkit::read_le16(file, L::kBitsPerPixelAt);
  return header;
}

PictureResult<Picture> DecodeBmp(std::span<const std::uint8_t> file) {
  auto header = ReadBmpHeader(file);
  if (!header) return header.Failure<Picture>();
  const std::uint32_t info_size = toolkit::read_le32(file, L::kInfoSizeAt);
  if (info_size < L::kMinInfoSize) {
    return Refuse(PictureRefusal::kUnsupportedPicture, "has an old " + std::to_string(info_size) + "-byte BMP header");
  }
  const std::uint16_t bits = header->bits_per_pixel;
  const std::uint32_t compression = toolkit::read_le32(file, L::kCompressionAt);
  const bool true_colour = bits == 24 || bits == 32;
  if (!IsIndexedDepth(bits) && !true_colour) {
    return Refuse(PictureRefusal::kUnsupportedPicture, "has " + std::to_string(bits) +
                                                    " bits per pixel; kessa reads BMP files of 1, 4, 8, 24 or 32 bits");
  }
  if (compression != kUncompressed && !(bits == 32 && compression == kBitFields && HasPlainMasks(file))) {
    return Refuse(PictureRefusal::kUnsupportedPicture, "is a compressed BMP file; save it uncompressed");
  }
  const std::int64_t width = header->width;
  // Widened before the sign is turned, because -2147483648 has no positive counterpart in 32 bits.
  const std::int64_t height = header->height < 0 ? -std::int64_t{header->height} : std::int64_t{header->height};
  if (width <= 0 || height == 0) return Damaged("its header gives a size of " + std::to_string(width) + " x " + std::to_string(height));
  // The sides are tested before the product, which keeps the later stride and size arithmetic
  // small. 4096 x 1024 just reaches the pixel limit of 4194304; 4096 x 1025 is refused although
  // both sides pass.
  if (width > kMaxPictureSide || height > kMaxPictureSide || std::uint64_t(width * height) > kMaxPicturePixels) {
    return Refuse(PictureRefusal::kTooLarge, "is " + std::to_string(width) + " x " + std::to_string(height) +
                                                 " pixels, larger than any picture kessa reads");
  }

  Picture picture;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.indexed = !true_colour;
  if (picture.indexed) {
    const std::uint32_t used = toolkit::read_le32(file, L::kColorsUsedAt);
    // A table may be shorter than the depth allows, say 10 entries at 4 bits, so a pixel can still
    // name entry 12. That is not checked here; IndexPicture refuses it.
    const std::uint32_t entries = used == 0 ? (1u << bits) : used;
    if (entries > (1u << bits)) return Damaged("its colour table claims " + std::to_string(used) + " colours");
    // The sum is made in 64 bits, so a huge stated header size fails the length test below instead
    // of wrapping round to a small offset.
    const std::uint64_t table_at = std::uint64_t{L::kColorTableAt} + info_size;
    if (table_at + std::uint64_t{entries} * L::kColorEntryBytes > file.size()) return Damaged("it ends inside its colour table");
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::size_t at = static_cast<std::size_t>(table_at) + i * L::kColorEntryBytes;
      picture.palette.push_back({file[at + 2], file[at + 1], file[at]});
    }
  }
  // Rows are padded to whole groups of 4 bytes. Three pixels of 24 bits are 72 bits: (72 + 31) /
  // 32 = 3 groups, so 12 bytes for 9 of colour.
  const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
  const std::uint64_t offset = toolkit::read_le32(file, L::kPixelOffsetAt);
  // The offset is compared first so that the subtraction cannot wrap below zero.
  if (offset > file.size() || stride * std::uint64_t(height) > file.size() - offset) {
    return Damaged("its pixel rows run past the end of the file");
  }
  const bool bottom_up = header->height > 0;
  if (picture.indexed) {
    picture.indices.resize(picture.PixelCount());
  } else {
    picture.colors.resize(picture.PixelCount());
  }
  const std::size_t bytes_per_pixel = bits / 8;
  for (std::size_t y = 0; y < picture.height; ++y) {
    const std::size_t stored_row = bottom_up ? picture.height - 1 - y : y;
    const std::uint8_t* row = file.data() + offset + stored_row * stride;
    for (std::size_t x = 0; x < picture.width; ++x) {
      const std::size_t pixel = y * picture.width + x;
      if (!picture.indexed) {
        const std::uint8_t* at = row + x * bytes_per_pixel;
        picture.colors[pixel] = {at[2], at[1], at[0]};
        continue;
      }
      const std::size_t bit = x * bits;
      // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 2 starts at bit 8
      // and is shifted down by 4, while x = 3 starts at bit 12 and needs no shift; at 8 bits the
      // shift is always 0.
      const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
      picture.indices[pixel] = static_cast<std::uint8_t>((row[bit / 8] >> shift) & ((1u << bits) - 1));
    }
  }
  return picture;
}

}  // namespace pictures
