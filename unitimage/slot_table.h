// The layout of a unit image file and its 82 image slots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "toolkit/result.h"

namespace unitimage {

// The pixel area: a 4-bit sheet 256 pixels wide in game pixel order, rows of 128 bytes.
constexpr std::uint32_t kSheetWidth = 256;
constexpr std::uint32_t kSheetRowBytes = kSheetWidth / 2;
constexpr std::uint32_t kSheetRows = 440;
constexpr std::uint32_t kPixelAreaBegin = 0x0000;
constexpr std::uint32_t kPixelAreaEnd = kPixelAreaBegin + kSheetRowBytes * kSheetRows;
static_assert(kPixelAreaEnd == 0xDC00);

// The palette area: 16-colour palettes of 32 bytes, palette k at 0xF000 + 32 x k.
constexpr std::uint32_t kPaletteBytes = 32;
constexpr std::uint32_t kPaletteAreaBegin = 0xF000;
constexpr std::uint32_t kPaletteAreaEnd = 0xFF00;

// Every slot lies below the end of the palette area, so shorter files are refused.
constexpr std::size_t kMinimumFileBytes = kPaletteAreaEnd;
static_assert(kMinimumFileBytes == 65'280);

constexpr std::size_t kSlotCount = 82;

// Which of a slot's palettes is shown and replaced: 0, 1 or 2 ("palette 1" to "palette 3").
using PaletteChoice = unsigned;
constexpr PaletteChoice kMaxPaletteChoices = 3;

// One image of the sheet: its size, the offset of its top-left pixel byte and its
// palettes, which follow each other at 32-byte steps.
struct UnitSlot {
  std::uint32_t width = 0;           // 24 or 48 pixels
  std::uint32_t height = 0;          // 40 or 48 pixels
  std::uint32_t pixelOffset = 0;     // row r starts at pixelOffset + 128 x r
  std::uint32_t paletteOffset = 0;   // the first palette
  std::uint32_t paletteCount = 0;    // 1, 2 or 3

  constexpr std::uint32_t rowBytes() const { return width / 2; }
  constexpr std::uint32_t pixelBytes() const { return rowBytes() * height; }
  constexpr std::uint32_t RowOffset(std::uint32_t row) const { return pixelOffset + kSheetRowBytes * row; }
};

// The pixel bytes of the largest slot (48 x 48).
constexpr std::size_t kMaxSlotPixelBytes = 48 / 2 * 48;

namespace detail {

// Slots 0 to 59: 24 x 40, one palette, in bands of 40 rows and columns of 24 pixels.
constexpr std::uint32_t kRuleSlots = 60;
constexpr std::uint32_t kRuleColumns = 10;
constexpr std::uint32_t kRuleBandBytes = 40 * kSheetRowBytes;
constexpr std::uint32_t kRuleColumnBytes = 24 / 2;
static_assert(kRuleBandBytes == 5120 && kRuleColumnBytes == 12);

// A row of the table of slots 60 to 81, as the game lays them out.
struct ListedSlot {
  std::uint32_t number;
  std::uint32_t width, height;
  std::uint32_t pixelOffset;
  std::uint32_t x, y;                          // sheet position in pixels
  std::array<std::uint32_t, 3> paletteOffsets; // palette 1, 2, 3; 0 where the slot has fewer
};

constexpr std::array<ListedSlot, 22> kListedSlots{{
    {60, 24, 40, 0x8000, 0, 256, {0xF780, 0, 0}},
    {61, 24, 40, 0x800C, 24, 256, {0xF7A0, 0, 0}},
    {62, 48, 48, 0x9400, 0, 296, {0xFA00, 0xFA20, 0xFA40}},
    {63, 24, 40, 0x8018, 48, 256, {0xF7C0, 0xF7E0, 0xF800}},
    {64, 48, 48, 0x9418, 48, 296, {0xFA60, 0xFA80, 0xFAA0}},
    {65, 48, 48, 0x9448, 144, 296, {0xFB20, 0xFB40, 0xFB60}},
    {66, 24, 40, 0x8024, 72, 256, {0xF820, 0xF840, 0xF860}},
    {67, 24, 40, 0x8030, 96, 256, {0xF880, 0xF8A0, 0xF8C0}},
    {68, 48, 48, 0x9430, 96, 296, {0xFAC0, 0xFAE0, 0xFB00}},
    {69, 24, 40, 0x803C, 120, 256, {0xF8E0, 0xF900, 0xF920}},
    {70, 24, 40, 0x8048, 144, 256, {0xF940, 0xF960, 0xF980}},
    {71, 24, 40, 0x8054, 168, 256, {0xF9A0, 0xF9C0, 0xF9E0}},
    {72, 48, 48, 0x9460, 192, 296, {0xFB80, 0xFBA0, 0xFBC0}},
    {73, 48, 48, 0xAC00, 0, 344, {0xFBE0, 0xFC00, 0xFC20}},
    {74, 48, 48, 0xAC18, 48, 344, {0xFC40, 0xFC60, 0xFC80}},
    {75, 48, 48, 0xAC30, 96, 344, {0xFCA0, 0xFCC0, 0xFCE0}},
    {76, 48, 48, 0xAC48, 144, 344, {0xFD00, 0xFD20, 0xFD40}},
    {77, 48, 48, 0xAC60, 192, 344, {0xFD60, 0xFD80, 0xFDA0}},
    {78, 48, 48, 0xC400, 0, 392, {0xFDC0, 0xFDE0, 0}},
    {79, 48, 48, 0xC418, 48, 392, {0xFE20, 0, 0}},
    {80, 48, 48, 0xC430, 96, 392, {0xFE80, 0xFEA0, 0}},
    {81, 48, 48, 0xC448, 144, 392, {0xFEE0, 0, 0}},
}};

constexpr std::uint32_t CountPalettes(const ListedSlot& listed) {
  std::uint32_t count = 0;
  while (count < listed.paletteOffsets.size() && listed.paletteOffsets[count] != 0) ++count;
  return count;
}

constexpr std::array<UnitSlot, kSlotCount> BuildSlotTable() {
  std::array<UnitSlot, kSlotCount> table{};
  for (std::uint32_t i = 0; i < kRuleSlots; ++i) {
    table[i] = UnitSlot{24, 40, (i / kRuleColumns) * kRuleBandBytes + (i % kRuleColumns) * kRuleColumnBytes,
                        kPaletteAreaBegin + kPaletteBytes * i, 1};
  }
  for (const ListedSlot& listed : kListedSlots) {
    table[listed.number] = UnitSlot{listed.width, listed.height, listed.pixelOffset,
                                    listed.paletteOffsets[0], CountPalettes(listed)};
  }
  return table;
}

// The listed rows cover 60 to 81 in order, their positions match their offsets and
// their palettes follow each other at 32-byte steps.
constexpr bool ListedSlotsAreConsistent() {
  for (std::size_t k = 0; k < kListedSlots.size(); ++k) {
    const ListedSlot& s = kListedSlots[k];
    if (s.number != kRuleSlots + k) return false;
    if (s.pixelOffset != s.y * kSheetRowBytes + s.x / 2) return false;
    const std::uint32_t count = CountPalettes(s);
    if (count == 0) return false;
    for (std::uint32_t p = 1; p < count; ++p) {
      if (s.paletteOffsets[p] != s.paletteOffsets[0] + kPaletteBytes * p) return false;
    }
    for (std::uint32_t p = count; p < s.paletteOffsets.size(); ++p) {
      if (s.paletteOffsets[p] != 0) return false;
    }
  }
  return true;
}

constexpr bool Overlap(std::uint32_t a0, std::uint32_t a1, std::uint32_t b0, std::uint32_t b1) {
  return a0 < b1 && b0 < a1;
}

// Every slot lies inside the two areas, and no two slots share a pixel or a palette.
constexpr bool SlotsAreInsideAndDisjoint(const std::array<UnitSlot, kSlotCount>& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const UnitSlot& a = table[i];
    const std::uint32_t columnA = a.pixelOffset % kSheetRowBytes;
    const std::uint32_t rowA = (a.pixelOffset - kPixelAreaBegin) / kSheetRowBytes;
    if (a.pixelOffset < kPixelAreaBegin || columnA + a.rowBytes() > kSheetRowBytes ||
        a.RowOffset(a.height - 1) + a.rowBytes() > kPixelAreaEnd) {
      return false;
    }
    const std::uint32_t palettesEnd = a.paletteOffset + kPaletteBytes * a.paletteCount;
    if (a.paletteOffset < kPaletteAreaBegin || palettesEnd > kPaletteAreaEnd) return false;
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      const UnitSlot& b = table[j];
      const std::uint32_t columnB = b.pixelOffset % kSheetRowBytes;
      const std::uint32_t rowB = (b.pixelOffset - kPixelAreaBegin) / kSheetRowBytes;
      if (Overlap(columnA, columnA + a.rowBytes(), columnB, columnB + b.rowBytes()) &&
          Overlap(rowA, rowA + a.height, rowB, rowB + b.height)) {
        return false;
      }
      if (Overlap(a.paletteOffset, palettesEnd, b.paletteOffset,
                  b.paletteOffset + kPaletteBytes * b.paletteCount)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace detail

// The 82 slots by number.
inline constexpr std::array<UnitSlot, kSlotCount> kSlotTable = detail::BuildSlotTable();

static_assert(detail::ListedSlotsAreConsistent());
static_assert(detail::SlotsAreInsideAndDisjoint(kSlotTable));
static_assert(kSlotTable[9].pixelOffset == 0x006C && kSlotTable[9].paletteOffset == 0xF120);
static_assert(kSlotTable[59].pixelOffset == 0x646C && kSlotTable[59].paletteOffset == 0xF760);
// The last palette byte of any slot is the last byte a file must hold.
static_assert(kSlotTable[81].paletteOffset + kPaletteBytes == kMinimumFileBytes);

// The slot of a number, or an error for numbers past 81.
toolkit::Result<UnitSlot> FindSlot(std::size_t number);

// The offset of the palette a slot shows for a choice: the first palette plus 32 x choice
// for slots with two or three palettes; a one-palette slot ignores the choice. A choice
// past a multi-palette slot's last palette is refused.
toolkit::Result<std::uint32_t> CurrentPaletteOffset(const UnitSlot& slot, PaletteChoice choice);

}  // namespace unitimage
