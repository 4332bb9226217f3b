#include "sheetbuilder/sprite_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <system_error>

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

// Creates or replaces path and writes the pieces; a file left incomplete by a failed
// write is removed, so no truncated sprite file is left to be placed into an image.
toolkit::Status WritePieces(const std::filesystem::path& path, std::span<const FilePiece> pieces) {
  toolkit::Status status;
  {
    auto file = toolkit::OpenFile(path, toolkit::FileAccess::CreateExclusive);
    if (!file) return file.error();
    for (const FilePiece& piece : pieces) {
      if (piece.bytes.empty()) continue;
      status = (*file)->WriteAt(piece.offset, piece.bytes);
      if (!status) break;
    }
    if (status) status = (*file)->Flush();
  }
  if (!status) {
    // Only a plain file is removed: never a device or what a link points to.
    std::error_code ignored;
    const bool plain_file =
        std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored));
    const bool removed = plain_file && std::filesystem::remove(path, ignored);
    return toolkit::MakeError(
        toolkit::ErrorCode::WriteFailed,
        status.error().detail + (removed ? "; the incomplete file was removed" : ""));
  }
  return toolkit::Ok();
}

}  // namespace

toolkit::Status WriteSprFile(SpriteBuild& build, const std::filesystem::path& path) {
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
  return WritePieces(path, pieces);
}

toolkit::Status WriteSp2File(SpriteBuild& build, const std::filesystem::path& path) {
  CopyPortraitInto(build, build.main_sheet, kSp2PortraitFirstRow);
  const std::array pieces{FilePiece{Sp2Layout::kMainSheetOffset, build.main_sheet}};
  return WritePieces(path, pieces);
}

}  // namespace sheetbuilder
