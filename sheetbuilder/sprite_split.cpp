#include "sheetbuilder/sprite_split.h"

#include <algorithm>
#include <cstdio>

#include "sheetbuilder/sprite_build.h"
#include "sheetbuilder/zero_run_code.h"
#include "sheetbuilder/zero_run_decode.h"
#include "toolkit/palette_file.h"

namespace sheetbuilder {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool AllZero(Bytes bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool AllZero(const toolkit::Palette16& palette) {
  return std::all_of(palette.begin(), palette.end(), [](toolkit::GameColor c) { return c == 0; });
}

// Colours for a bitmap whose file carries no palette: a grey ramp.
toolkit::Colors16 GreyRamp() {
  toolkit::Colors16 colors{};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(i * 17);
    colors[i] = {v, v, v};
  }
  return colors;
}

SplitBitmap SheetBitmap(Bytes game_rows, int rows, const toolkit::Colors16& colors) {
  return {static_cast<int>(kSheetWidth), rows, colors, toolkit::GameRowsToBitmap(game_rows, static_cast<int>(kSheetWidth), rows)};
}

// The 48 x 32 portrait at bytes 40-63 of 32 sheet rows.
std::vector<std::uint8_t> PortraitAt(Bytes first_row) {
  std::vector<std::uint8_t> portrait;
  for (std::size_t r = 0; r < kPortraitHeight; ++r) {
    const Bytes row = first_row.subspan(r * kSheetRowBytes + kPortraitRowOffset, kPortraitRowBytes);
    portrait.insert(portrait.end(), row.begin(), row.end());
  }
  return portrait;
}

// The face bitmap's stored rows that turn into the portrait: stored pixel (column c,
// row s) is portrait pixel (x = s, y = c), the inverse of the quarter turn.
SplitBitmap FaceBitmap(Bytes portrait, const toolkit::Colors16& colors) {
  SplitBitmap face{static_cast<int>(kFaceWidth), static_cast<int>(kFaceHeight), colors, std::vector<std::uint8_t>(kFaceBytes, 0)};
  for (std::size_t s = 0; s < kFaceHeight; ++s) {
    for (std::size_t c = 0; c < kFaceWidth; ++c) {
      const std::uint8_t byte = portrait[c * kPortraitRowBytes + s / 2];
      const unsigned pixel = s % 2 == 0 ? byte & 0x0F : byte >> 4;
      face.bitmap_rows[s * kFaceRowBytes + c / 2] |= static_cast<std::uint8_t>(c % 2 == 0 ? pixel << 4 : pixel);
    }
  }
  return face;
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

void WarnOfBit15(const toolkit::Palette16& palette, std::size_t slot, std::vector<std::string>& warnings) {
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if ((palette[i] & 0x8000) == 0) continue;
    warnings.push_back("palette slot " + std::to_string(slot) + " colour " + std::to_string(i) + " is " + Hex4(palette[i]) +
                       ": bit 15 is set, which no bitmap or palette file can carry; a rebuilt file has it clear");
  }
}

// Rows 0-199 of the attack bitmap from the section, with a warning when building them
// again would code them differently.
toolkit::Result<std::vector<std::uint8_t>> DecodeAttackRows(Bytes section, std::vector<std::string>& warnings) {
  auto rows = DecodeZeroRuns(section, kAttackEncodedBytes, SprLayout::kZeroRunOffset);
  if (!rows) return rows.error();
  std::vector<std::uint8_t> again(kZeroRunSectionCapacity);
  auto length = EncodeZeroRuns(*rows, again);
  if (!length || !std::equal(section.begin(), section.end(), again.begin(), again.begin() + static_cast<std::ptrdiff_t>(*length))) {
    warnings.push_back("the zero-run section is not coded as sheet build codes it; a rebuilt file holds the same pixels "
                       "in a different section");
  }
  return rows;
}

}  // namespace

toolkit::Result<SplitSprite> SplitSprFile(std::span<const std::uint8_t> file) {
  if (file.size() < SprLayout::kFixedBytes) {
    return toolkit::MakeError(toolkit::ErrorCode::BadFormat, "an SPR file is at least 37376 bytes; this one is " +
                                                                 std::to_string(file.size()));
  }
  SplitSprite split;
  std::array<toolkit::Palette16, kPaletteSlots> palettes{};
  for (std::size_t slot = 0; slot < kPaletteSlots; ++slot) {
    palettes[slot] = toolkit::ReadPalette16(file.subspan(SprLayout::kPalettesOffset + slot * kPaletteBytes, kPaletteBytes));
    WarnOfBit15(palettes[slot], slot, split.warnings);
  }
  const Bytes lower = file.subspan(SprLayout::kLowerBlockOffset, kLowerBlockBytes);
  const Bytes section = file.subspan(SprLayout::kZeroRunOffset);
  const toolkit::Colors16 attack_colors = toolkit::FromPalette16(palettes[kAttackPaletteSlot]);
  const bool has_attack = !section.empty();
  split.main_sheet = SheetBitmap(file.subspan(SprLayout::kMainSheetOffset, kMainSheetBytes), static_cast<int>(kMainSheetRows),
                                 has_attack ? attack_colors : GreyRamp());
  if (has_attack) {
    auto rows = DecodeAttackRows(section, split.warnings);
    if (!rows) return rows.error();
    rows->insert(rows->end(), lower.begin(), lower.end());
    split.attack = SheetBitmap(*rows, static_cast<int>(kAttackRows), attack_colors);
  } else {
    std::vector<std::uint8_t> outside_portrait(lower.begin(), lower.end());
    for (std::size_t r = 0; r < kLowerBlockRows; ++r) {
      std::fill_n(outside_portrait.begin() + static_cast<std::ptrdiff_t>(r * kSheetRowBytes + kPortraitRowOffset), kPortraitRowBytes, 0);
    }
    if (!AllZero(outside_portrait) || !AllZero(palettes[kAttackPaletteSlot])) {
      split.warnings.push_back("the file has no zero-run section, yet its sheet rows 256-287 or palette slot 0 hold "
                               "something only an attack bitmap gives; they are not written");
    }
  }
  const std::vector<std::uint8_t> portrait = PortraitAt(lower);
  if (!AllZero(portrait) || !AllZero(palettes[kFacePaletteSlot])) {
    split.face = FaceBitmap(portrait, toolkit::FromPalette16(palettes[kFacePaletteSlot]));
  }
  for (std::size_t slot : kPaletteFileSlots) {
    if (!AllZero(palettes[slot])) split.palettes[slot] = toolkit::FromPalette16(palettes[slot]);
  }
  return split;
}

toolkit::Result<SplitSprite> SplitSp2File(std::span<const std::uint8_t> file) {
  if (file.size() != Sp2Layout::kFileBytes) {
    return toolkit::MakeError(toolkit::ErrorCode::BadFormat, "an SP2 file is 32768 bytes; this one is " + std::to_string(file.size()));
  }
  SplitSprite split;
  split.main_sheet = SheetBitmap(file, static_cast<int>(kMainSheetRows), GreyRamp());
  const std::vector<std::uint8_t> portrait = PortraitAt(file.subspan(kSp2PortraitFirstRow * kSheetRowBytes));
  if (!AllZero(portrait)) split.face = FaceBitmap(portrait, GreyRamp());
  return split;
}

std::vector<std::uint8_t> EncodePaletteFile(const toolkit::Colors16& colors) {
  std::vector<std::uint8_t> bytes(toolkit::PaletteFileLayout::kColorsEnd, 0);
  std::copy(toolkit::PaletteFileLayout::kSignature.begin(), toolkit::PaletteFileLayout::kSignature.end(), bytes.begin());
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const std::size_t at = toolkit::PaletteFileLayout::kColorsAt + i * toolkit::PaletteFileLayout::kColorEntryBytes;
    bytes[at] = colors[i].red;
    bytes[at + 1] = colors[i].green;
    bytes[at + 2] = colors[i].blue;
  }
  return bytes;
}

}  // namespace sheetbuilder
