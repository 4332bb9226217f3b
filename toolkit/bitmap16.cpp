#include "toolkit/bitmap16.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "toolkit/byte_order.h"
#include "toolkit/file.h"

namespace toolkit {
namespace {

using L = Bitmap16Layout;

// Fields written into every file besides the variable ones.
constexpr std::uint16_t kSignatureBm = 0x4D42;  // "BM", little-endian
constexpr std::uint16_t kPlanes = 1;

bool IsWritableSize(int width, int height) { return width > 0 && width % 2 == 0 && height > 0; }

PictureRefused Refusal(PictureRefusal reason, const Bitmap16Header& header) {
  return PictureRefused{reason, header.width, header.height, header.bits_per_pixel};
}

}  // namespace

Result<Bitmap16Header> ReadBitmap16Header(std::span<const std::uint8_t> file) {
  if (file.size() < L::kHeaderEnd) {
    return MakeError(ErrorCode::ShortFile, "bitmap of " + std::to_string(file.size()) +
                                               " bytes ends inside its header");
  }
  Bitmap16Header header;
  header.pixel_offset = read_le32(file, L::kPixelOffsetAt);
  header.width = static_cast<std::int32_t>(read_le32(file, L::kWidthAt));
  header.height = static_cast<std::int32_t>(read_le32(file, L::kHeightAt));
  header.planes = read_le16(file, L::kPlanesAt);
  header.bits_per_pixel = read_le16(file, L::kBitsPerPixelAt);
  return header;
}

Result<Colors16> ReadBitmap16Colors(std::span<const std::uint8_t> file) {
  if (file.size() < L::kColorTableEnd) {
    return MakeError(ErrorCode::ShortFile, "bitmap of " + std::to_string(file.size()) +
                                               " bytes ends inside its colour table");
  }
  Colors16 colors{};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const std::size_t at = L::kColorTableAt + i * L::kColorEntryBytes;
    colors[i] = Rgb{file[at + 2], file[at + 1], file[at]};
  }
  return colors;
}

Result<std::vector<std::uint8_t>> ReadBitmap16Pixels(std::span<const std::uint8_t> file,
                                                     const Bitmap16Header& header) {
  if (header.width <= 0 || header.height <= 0 || header.width % 2 != 0) {
    return MakeError(ErrorCode::OutOfRange, "bitmap of " + std::to_string(header.width) + " x " +
                                                std::to_string(header.height) +
                                                " pixels has no whole rows of 4-bit pixels");
  }
  const std::uint64_t offset = header.pixel_offset;
  if (offset > file.size()) {
    return MakeError(ErrorCode::OutOfRange, "pixel data offset " + std::to_string(offset) +
                                                " lies past the end of the bitmap (" +
                                                std::to_string(file.size()) + " bytes)");
  }
  const std::uint64_t length = std::uint64_t(header.width / 2) * std::uint64_t(header.height);
  if (length > file.size() - offset) {
    return MakeError(ErrorCode::ShortFile, "bitmap of " + std::to_string(file.size()) +
                                               " bytes ends inside its " + std::to_string(length) +
                                               " bytes of pixel rows at offset " +
                                               std::to_string(offset));
  }
  const auto begin = file.begin() + static_cast<std::ptrdiff_t>(offset);
  return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(length));
}

PictureResult<LoadedBitmap> LoadBitmapForUse(std::span<const std::uint8_t> file, const BitmapUse& use) {
  auto header = ReadBitmap16Header(file);
  if (!header) return Refusal(PictureRefusal::kBrokenBitmap, {});
  if (header->width != use.width) return Refusal(PictureRefusal::kWidth, *header);
  if (header->height != use.height) return Refusal(PictureRefusal::kHeight, *header);
  if (header->bits_per_pixel != L::kBitsPerPixel) return Refusal(PictureRefusal::kDepth, *header);

  LoadedBitmap loaded;
  loaded.header = *header;
  if (use.takes_palette) {
    auto colors = ReadBitmap16Colors(file);
    if (!colors) return Refusal(PictureRefusal::kBrokenBitmap, *header);
    loaded.colors = *colors;
    loaded.palette = ToPalette16(*colors);
  }
  auto rows = ReadBitmap16Pixels(file, *header);
  if (!rows) return Refusal(PictureRefusal::kBrokenBitmap, *header);
  loaded.bitmap_rows = std::move(*rows);
  loaded.game_rows = BitmapRowsToGame(loaded.bitmap_rows, use.width, use.height);
  return loaded;
}

std::vector<std::uint8_t> EncodeBitmap16(int width, int height, const Colors16& colors,
                                         std::span<const std::uint8_t> bitmap_order_rows) {
  if (!IsWritableSize(width, height)) throw std::invalid_argument("bitmap size not writable");
  const std::size_t pixel_bytes = PixelBlockBytes(width, height);
  if (bitmap_order_rows.size() < pixel_bytes) throw std::invalid_argument("too few pixel rows");

  std::vector<std::uint8_t> bytes(L::kColorTableEnd + pixel_bytes, 0);
  const std::span<std::uint8_t> out(bytes);
  write_le16(out, 0, kSignatureBm);
  write_le32(out, 2, static_cast<std::uint32_t>(bytes.size()));
  write_le32(out, L::kPixelOffsetAt, static_cast<std::uint32_t>(L::kColorTableEnd));
  write_le32(out, L::kInfoHeaderAt, static_cast<std::uint32_t>(L::kInfoHeaderBytes));
  write_le32(out, L::kWidthAt, static_cast<std::uint32_t>(width));
  write_le32(out, L::kHeightAt, static_cast<std::uint32_t>(height));
  write_le16(out, L::kPlanesAt, kPlanes);
  write_le16(out, L::kBitsPerPixelAt, L::kBitsPerPixel);
  // Compression, image size, resolutions and colour counts stay 0.
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const std::size_t at = L::kColorTableAt + i * L::kColorEntryBytes;
    out[at] = colors[i].blue;
    out[at + 1] = colors[i].green;
    out[at + 2] = colors[i].red;
  }
  std::copy_n(bitmap_order_rows.begin(), pixel_bytes, bytes.begin() + L::kColorTableEnd);
  return bytes;
}

Status WriteBitmap16(const std::filesystem::path& path, int width, int height,
                     const Colors16& colors, std::span<const std::uint8_t> bitmap_order_rows) {
  if (!IsWritableSize(width, height) ||
      bitmap_order_rows.size() < PixelBlockBytes(width, height)) {
    return MakeError(ErrorCode::OutOfRange, "cannot write a " + std::to_string(width) + " x " +
                                                std::to_string(height) + " bitmap from " +
                                                std::to_string(bitmap_order_rows.size()) +
                                                " bytes of rows to " + PathText(path));
  }
  return WriteWholeFile(path, EncodeBitmap16(width, height, colors, bitmap_order_rows));
}

}  // namespace toolkit
