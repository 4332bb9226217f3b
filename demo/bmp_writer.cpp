#include "demo/bmp_writer.h"

#include <algorithm>
#include <stdexcept>

#include "toolkit/byte_order.h"

namespace demo {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kColorEntryBytes = 4;

std::size_t RowBytes(const IndexedPicture& picture) {
  const std::size_t bits = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.bits_per_pixel);
  return (bits + 31) / 32 * 4;
}

}  // namespace

IndexedPicture::IndexedPicture(int w, int h, int bits, std::vector<Rgb> table)
    : width(w), height(h), bits_per_pixel(bits), colors(std::move(table)) {
  if (w <= 0 || h <= 0 || (bits != 4 && bits != 8) || colors.size() != (std::size_t{1} << bits)) {
    throw std::invalid_argument("unsupported picture format");
  }
  pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
}

std::uint8_t IndexedPicture::At(int x, int y) const {
  return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

void IndexedPicture::Set(int x, int y, std::uint8_t index) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = index;
}

void IndexedPicture::FillRect(int x, int y, int w, int h, std::uint8_t index) {
  const int left = std::max(x, 0);
  const int right = std::min(x + w, width);
  for (int row = std::max(y, 0); row < std::min(y + h, height) && left < right; ++row) {
    const auto at = pixels.begin() + static_cast<std::ptrdiff_t>(row) * width;
    std::fill(at + left, at + right, index);
  }
}

std::vector<std::uint8_t> EncodeBmp(const IndexedPicture& picture) {
  const std::size_t table_bytes = picture.colors.size() * kColorEntryBytes;
  const std::size_t pixel_offset = kFileHeaderBytes + kInfoHeaderBytes + table_bytes;
  const std::size_t row_bytes = RowBytes(picture);
  const std::size_t image_bytes = row_bytes * static_cast<std::size_t>(picture.height);
  std::vector<std::uint8_t> file(pixel_offset + image_bytes, 0);

  file[0] = 'B';
  file[1] = 'M';
  toolkit::write_le32(file, 2, static_cast<std::uint32_t>(file.size()));
  toolkit::write_le32(file, 10, static_cast<std::uint32_t>(pixel_offset));
  toolkit::write_le32(file, 14, kInfoHeaderBytes);
  toolkit::write_le32(file, 18, static_cast<std::uint32_t>(picture.width));
  toolkit::write_le32(file, 22, static_cast<std::uint32_t>(picture.height));  // positive: bottom-up
  toolkit::write_le16(file, 26, 1);
  toolkit::write_le16(file, 28, static_cast<std::uint16_t>(picture.bits_per_pixel));
  toolkit::write_le32(file, 34, static_cast<std::uint32_t>(image_bytes));
  toolkit::write_le32(file, 46, static_cast<std::uint32_t>(picture.colors.size()));

  std::size_t at = kFileHeaderBytes + kInfoHeaderBytes;
  for (const Rgb& color : picture.colors) {
    file[at] = color.blue;
    file[at + 1] = color.green;
    file[at + 2] = color.red;
    at += kColorEntryBytes;
  }
  const auto width = static_cast<std::size_t>(picture.width);
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t row_at = pixel_offset + static_cast<std::size_t>(picture.height - 1 - y) * row_bytes;
    const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width);
    if (picture.bits_per_pixel == 8) {
      std::copy(row, row + static_cast<std::ptrdiff_t>(width), file.begin() + static_cast<std::ptrdiff_t>(row_at));
      continue;
    }
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t& pair = file[row_at + x / 2];
      pair = static_cast<std::uint8_t>(pair | (x % 2 == 0 ? (row[static_cast<std::ptrdiff_t>(x)] & 0x0F) << 4
                                                          : row[static_cast<std::ptrdiff_t>(x)] & 0x0F));
    }
  }
  return file;
}

}  // namespace demo
