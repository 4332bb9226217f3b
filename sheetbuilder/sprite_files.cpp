#include "sheetbuilder/sprite_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/file.h"

namespace sheetbuilder {
namespace {

// One piece of an output file: its bytes and where they go.
struct FilePiece {
  std::size_t offset;
  std::span<const std::uint8_t> bytes;
};

// Overwrites bytes 40-63 of the 32 sheet rows from first_row with the portrait's rows.
void CopyPortraitInto(const SpriteBuild& build, std::span<std::uint8_t> sheet,
                      std::size_t first_row) {
  for (std::size_t r = 0; r < kPortraitHeight; ++r) {
    const auto from = std::span(build.portrait).subspan(r * kPortraitRowBytes, kPortraitRowBytes);
    const auto to = sheet.subspan((first_row + r) * kSheetRowBytes + kPortraitRowOffset,
                                  kPortraitRowBytes);
    std::copy(from.begin(), from.end(), to.begin());
  }
}

// The file the pieces make.
std::vector<std::uint8_t> JoinPieces(std::span<const FilePiece> pieces) {
  std::vector<std::uint8_t> bytes;
  for (const FilePiece& piece : pieces) {
    if (piece.bytes.empty()) continue;
    if (bytes.size() < piece.offset + piece.bytes.size()) bytes.resize(piece.offset + piece.bytes.size());
    std::copy(piece.bytes.begin(), piece.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(piece.offset));
  }
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> SprFileBytes(SpriteBuild& build) {
  CopyPortraitInto(build, build.lower_block, 0);
  std::array<std::uint8_t, kPaletteBlockBytes> palettes{};
  for (std::size_t slot = 0; slot < kPaletteSlots; ++slot) {
    toolkit::WritePalette16(std::span(palettes).subspan(slot * kPaletteBytes, kPaletteBytes),
                            build.palettes[slot]);
  }
  const std::array pieces{
      FilePiece{SprLayout::kPalettesOffset, palettes},
      FilePiece{SprLayout::kMainSheetOffset, build.main_sheet},
      FilePiece{SprLayout::kLowerBlockOffset, build.lower_block},
      FilePiece{SprLayout::kZeroRunOffset,
                std::span(build.zero_run_section)
                    .first(std::min(build.zero_run_bytes, build.zero_run_section.size()))},
  };
  return JoinPieces(pieces);
}

std::vector<std::uint8_t> Sp2FileBytes(SpriteBuild& build) {
  CopyPortraitInto(build, build.main_sheet, kSp2PortraitFirstRow);
  const std::array pieces{FilePiece{Sp2Layout::kMainSheetOffset, build.main_sheet}};
  return JoinPieces(pieces);
}

// The new file is written beside any old one first, so a failed write leaves an earlier
// file as it was and no truncated sprite file is left to be placed into an image.
toolkit::Status WriteSprFile(SpriteBuild& build, const std::filesystem::path& path) {
  return toolkit::WriteWholeFile(path, SprFileBytes(build));
}

toolkit::Status WriteSp2File(SpriteBuild& build, const std::filesystem::path& path) {
  return toolkit::WriteWholeFile(path, Sp2FileBytes(build));
}

}  // namespace sheetbuilder
