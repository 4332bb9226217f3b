#include "unitimage/display_bitmap.h"

#include <algorithm>
#include <vector>

#include "toolkit/bitmap16.h"
#include "toolkit/byte_order.h"

namespace unitimage {
namespace {

using L = DisplayBitmapLayout;

constexpr std::uint16_t kPlanes = 1;
constexpr std::uint16_t kBitsPerPixel = 4;

void WriteInfoHeader(std::span<std::uint8_t> block, std::uint32_t width, std::uint32_t height) {
  std::fill_n(block.begin(), L::kInfoHeaderBytes, std::uint8_t{0});
  toolkit::write_le32(block, 0, static_cast<std::uint32_t>(L::kInfoHeaderBytes));
  toolkit::write_le32(block, 4, width);
  toolkit::write_le32(block, 8, height);
  toolkit::write_le16(block, 12, kPlanes);
  toolkit::write_le16(block, 14, kBitsPerPixel);
}

void WriteColorTable(std::span<std::uint8_t> block, const toolkit::Colors16& colors) {
  for (std::size_t k = 0; k < colors.size(); ++k) {
    const std::size_t at = L::kColorTableAt + k * L::kColorEntryBytes;
    block[at] = colors[k].blue;
    block[at + 1] = colors[k].green;
    block[at + 2] = colors[k].red;
    block[at + 3] = 0;
  }
}

// The slot's rows gathered from the sheet into one block, top row first.
std::vector<std::uint8_t> GatherSlotRows(std::span<const std::uint8_t> sheet, const UnitSlot& slot) {
  std::vector<std::uint8_t> rows;
  rows.reserve(slot.pixelBytes());
  for (std::uint32_t r = 0; r < slot.height; ++r) {
    const auto row = sheet.subspan(slot.RowOffset(r), slot.rowBytes());
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return rows;
}

// Refuses a display that has no slot yet.
toolkit::Status RequireShownSlot(const DisplayBitmap& display) {
  if (display.width == 0 || display.height == 0) {
    return toolkit::MakeError(toolkit::ErrorCode::Refused, "no slot has been shown yet");
  }
  return toolkit::Ok();
}

}  // namespace

toolkit::Colors16 DisplayBitmap::colors() const {
  toolkit::Colors16 colors{};
  for (std::size_t k = 0; k < colors.size(); ++k) {
    const std::size_t at = L::kColorTableAt + k * L::kColorEntryBytes;
    colors[k] = toolkit::Rgb{block[at + 2], block[at + 1], block[at]};
  }
  return colors;
}

toolkit::Status ShowSlot(const UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                         DisplayBitmap& display) {
  auto slot = FindSlot(slotNumber);
  if (!slot) return slot.error();
  auto paletteOffset = CurrentPaletteOffset(*slot, choice);
  if (!paletteOffset) return paletteOffset.error();

  const auto bytes = file.bytes();
  const toolkit::Palette16 palette = toolkit::ReadPalette16(bytes.subspan(*paletteOffset, kPaletteBytes));
  const std::vector<std::uint8_t> bitmapRows = toolkit::GameRowsToBitmap(
      GatherSlotRows(bytes, *slot), static_cast<int>(slot->width), static_cast<int>(slot->height));

  const std::span<std::uint8_t> block(display.block);
  WriteInfoHeader(block, slot->width, slot->height);
  WriteColorTable(block, toolkit::FromPalette16(palette));
  std::copy(bitmapRows.begin(), bitmapRows.end(), block.begin() + L::kPixelsAt);
  display.width = slot->width;
  display.height = slot->height;
  return toolkit::Ok();
}

toolkit::Result<std::vector<std::uint8_t>> EncodeSlotBitmap(const DisplayBitmap& display) {
  if (auto shown = RequireShownSlot(display); !shown) return shown.error();
  return toolkit::EncodeBitmap16(static_cast<int>(display.width), static_cast<int>(display.height),
                                 display.colors(), display.pixels());
}

toolkit::Status SaveSlotBitmap(const DisplayBitmap& display, const std::filesystem::path& path) {
  if (auto shown = RequireShownSlot(display); !shown) return shown;
  return toolkit::WriteBitmap16(path, static_cast<int>(display.width), static_cast<int>(display.height),
                                display.colors(), display.pixels());
}

}  // namespace unitimage
