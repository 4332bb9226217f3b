// The parts of the game's sprite files and where they lie in SPR and SP2 files.
// Pixels are 4 bits, two to a byte, left pixel in the low nibble, rows top down.
//
//   SPR: | 16 palettes | main sheet, rows 0-255 | lower block, rows 256-287 | zero-run section |
//        0x0000        0x0200                   0x8200                      0x9200      +n
//   SP2: | main sheet, rows 0-255 |
//        0x0000                   0x8000
#pragma once

#include <cstddef>

namespace sheetbuilder {

// Every sheet is 256 pixels wide.
inline constexpr std::size_t kSheetWidth = 256;
inline constexpr std::size_t kSheetRowBytes = kSheetWidth / 2;

// Main sheet: the wait (SPR) or SP2 sheet bitmap.
inline constexpr std::size_t kMainSheetRows = 256;
inline constexpr std::size_t kMainSheetBytes = kMainSheetRows * kSheetRowBytes;
static_assert(kMainSheetBytes == 32768);

// Attack bitmap: rows 0-199 go into the zero-run section, rows 200-231 are the lower block.
inline constexpr std::size_t kAttackRows = 232;
inline constexpr std::size_t kAttackBytes = kAttackRows * kSheetRowBytes;
inline constexpr std::size_t kAttackEncodedRows = 200;
inline constexpr std::size_t kAttackEncodedBytes = kAttackEncodedRows * kSheetRowBytes;
inline constexpr std::size_t kLowerBlockRows = kAttackRows - kAttackEncodedRows;
inline constexpr std::size_t kLowerBlockBytes = kLowerBlockRows * kSheetRowBytes;
static_assert(kAttackBytes == 29696);
static_assert(kAttackEncodedBytes == 25600);
static_assert(kLowerBlockBytes == 4096);

// Face bitmap (32 x 48) and the portrait it becomes after a quarter turn (48 x 32).
inline constexpr std::size_t kFaceWidth = 32;
inline constexpr std::size_t kFaceHeight = 48;
inline constexpr std::size_t kFaceRowBytes = kFaceWidth / 2;
inline constexpr std::size_t kFaceBytes = kFaceRowBytes * kFaceHeight;
inline constexpr std::size_t kPortraitWidth = kFaceHeight;
inline constexpr std::size_t kPortraitHeight = kFaceWidth;
inline constexpr std::size_t kPortraitRowBytes = kPortraitWidth / 2;
inline constexpr std::size_t kPortraitBytes = kPortraitRowBytes * kPortraitHeight;
static_assert(kFaceBytes == 768 && kPortraitBytes == kFaceBytes);

// The portrait covers pixels 80-127 of 32 sheet rows: bytes 40-63 of each.
inline constexpr std::size_t kPortraitFirstPixel = 80;
inline constexpr std::size_t kPortraitRowOffset = kPortraitFirstPixel / 2;
static_assert(kPortraitRowOffset + kPortraitRowBytes == 64);
static_assert(kPortraitRowOffset + kPortraitRowBytes <= kSheetRowBytes);
// In an SP2 file it covers main-sheet rows 200-231.
inline constexpr std::size_t kSp2PortraitFirstRow = 200;
static_assert(kSp2PortraitFirstRow + kPortraitHeight <= kMainSheetRows);
static_assert(kPortraitHeight == kLowerBlockRows);

// Sixteen palettes of 16 colour words; slot 0 from the attack bitmap, slot 8 from the
// face, the others from palette files.
inline constexpr std::size_t kPaletteSlots = 16;
inline constexpr std::size_t kPaletteColors = 16;
inline constexpr std::size_t kPaletteBytes = kPaletteColors * 2;
inline constexpr std::size_t kPaletteBlockBytes = kPaletteSlots * kPaletteBytes;
inline constexpr std::size_t kAttackPaletteSlot = 0;
inline constexpr std::size_t kFacePaletteSlot = 8;
static_assert(kPaletteBlockBytes == 512);

// Most bytes the zero-run code gives for `input_bytes` bytes: a lone zero costs two
// nibbles and needs a literal after it (except at the end), so 2k nibbles of input give
// at most 3k nibbles of output.
constexpr std::size_t MaxZeroRunBytes(std::size_t input_bytes) {
  return (3 * input_bytes + 1) / 2;
}

// Room for the zero-run section: the worst case of the attack rows, so every attack
// bitmap fits.
inline constexpr std::size_t kZeroRunSectionCapacity = MaxZeroRunBytes(kAttackEncodedBytes);
static_assert(kZeroRunSectionCapacity == 38400);

// SPR file offsets.
struct SprLayout {
  static constexpr std::size_t kPalettesOffset = 0x0000;
  static constexpr std::size_t kMainSheetOffset = kPalettesOffset + kPaletteBlockBytes;
  static constexpr std::size_t kLowerBlockOffset = kMainSheetOffset + kMainSheetBytes;
  static constexpr std::size_t kZeroRunOffset = kLowerBlockOffset + kLowerBlockBytes;
  // Size without the zero-run section, whose length is stored nowhere.
  static constexpr std::size_t kFixedBytes = kZeroRunOffset;
  static constexpr std::size_t kMaxFileBytes = kFixedBytes + kZeroRunSectionCapacity;
};
static_assert(SprLayout::kMainSheetOffset == 0x0200);
static_assert(SprLayout::kLowerBlockOffset == 0x8200);
static_assert(SprLayout::kZeroRunOffset == 0x9200);
static_assert(SprLayout::kFixedBytes == 37376);

// SP2 file: the main sheet alone, no palettes.
struct Sp2Layout {
  static constexpr std::size_t kMainSheetOffset = 0x0000;
  static constexpr std::size_t kFileBytes = kMainSheetOffset + kMainSheetBytes;
  // Byte of the file where portrait row 0 starts.
  static constexpr std::size_t kPortraitOffset =
      kMainSheetOffset + kSp2PortraitFirstRow * kSheetRowBytes + kPortraitRowOffset;
};
static_assert(Sp2Layout::kFileBytes == 32768);
static_assert(Sp2Layout::kPortraitOffset == 25600 + 40);

}  // namespace sheetbuilder
