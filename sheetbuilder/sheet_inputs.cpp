#include "sheetbuilder/sheet_inputs.h"

#include "pictures/palette_formats.h"
#include "pictures/picture_input.h"
#include "sheetbuilder/sprite_files.h"
#include "toolkit/bitmap16.h"
#include "toolkit/file.h"

namespace sheetbuilder {
namespace {

bool IsPictureSlot(std::size_t slot) { return slot == kAttackPaletteSlot || slot == kFacePaletteSlot; }

// The English text of a picture or palette file refused as bitmap (null for a palette),
// or of the error that stopped its reading.
template <class T>
SheetProblem FailureText(const toolkit::PictureResult<T>& result, const SheetBitmap* bitmap, const std::string& path) {
  const toolkit::PictureRefused* refused = result.refused();
  if (refused == nullptr) return {path + ": " + toolkit::ErrorText(result.error()), std::nullopt};
  SheetProblem problem{RefusalText(*refused, bitmap, path), std::nullopt};
  if (refused->reason == toolkit::PictureRefusal::kNeedsPalette && bitmap != nullptr) {
    problem.needs_palette_slot = bitmap == &kFaceBitmap ? kFacePaletteSlot : kAttackPaletteSlot;
  }
  return problem;
}

std::optional<SheetProblem> ReadInput(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  auto read = toolkit::ReadWholeFile(path);
  if (!read) return SheetProblem{toolkit::ErrorText(read.error()), std::nullopt};
  bytes = std::move(*read);
  return std::nullopt;
}

// The palettes given for slots 0 and 8, read before the pictures they index.
struct PictureSlotPalettes {
  std::optional<toolkit::Colors16> attack;
  std::optional<toolkit::Colors16> face;
};

std::optional<SheetProblem> ReadPaletteInput(const SheetPaletteInput& input, toolkit::Colors16& colors) {
  std::vector<std::uint8_t> bytes;
  if (auto problem = ReadInput(input.path, bytes)) return problem;
  auto palette = pictures::ReadAnyPalette(bytes);
  if (!palette) return FailureText(palette, nullptr, toolkit::PathText(input.path));
  colors = palette->colors;
  return std::nullopt;
}

std::optional<SheetProblem> LoadPicture(SpriteBuild& build, const std::filesystem::path& file, const SheetBitmap& bitmap,
                                        const std::optional<toolkit::Colors16>& palette) {
  const toolkit::BitmapUse& use = bitmap.use;
  const std::string path = toolkit::PathText(file);
  std::vector<std::uint8_t> bytes;
  if (auto problem = ReadInput(file, bytes)) return problem;
  // The main sheet has no colours of its own: an indexed sheet keeps its indices.
  auto picture = pictures::LoadPictureForUse(bytes, use, palette, !use.takes_palette);
  if (!picture) return FailureText(picture, &bitmap, path);
  toolkit::Status placed;
  if (&bitmap == &kAttackBitmap) {
    placed = SetAttack(build, picture->game_rows, picture->palette.value());
  } else if (&bitmap == &kFaceBitmap) {
    // The portrait is turned from the rows as a bitmap stores them.
    placed = SetFace(build, picture->bitmap_rows, picture->palette.value());
  } else {
    placed = SetMainSheet(build, picture->game_rows);
  }
  if (placed) return std::nullopt;
  return SheetProblem{path + ": " + toolkit::ErrorText(placed.error()), std::nullopt};
}

}  // namespace

SheetInputsCheck CheckSheetInputs(const SheetInputs& inputs) {
  for (std::size_t i = 0; i < inputs.palettes.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (inputs.palettes[j].slot == inputs.palettes[i].slot) return {SheetConflict::kSlotTwice, inputs.palettes[i].slot};
    }
  }
  const bool sp2 = inputs.kind == SheetKind::kSp2;
  if (sp2 && inputs.attack) return {SheetConflict::kAttackInSp2, kAttackPaletteSlot};
  for (const SheetPaletteInput& palette : inputs.palettes) {
    if (palette.slot == kAttackPaletteSlot && !inputs.attack && !inputs.main_sheet) {
      return {SheetConflict::kAttackSlotWithoutPicture, palette.slot};
    }
    if (palette.slot == kFacePaletteSlot && !inputs.face) return {SheetConflict::kFaceSlotWithoutFace, palette.slot};
    if (sp2 && !IsPictureSlot(palette.slot)) return {SheetConflict::kPaletteSlotInSp2, palette.slot};
  }
  return {};
}

std::optional<SheetProblem> LoadSheetInputs(SpriteBuild& build, const SheetInputs& inputs) {
  PictureSlotPalettes given;
  for (const SheetPaletteInput& palette : inputs.palettes) {
    toolkit::Colors16 colors{};
    if (auto problem = ReadPaletteInput(palette, colors)) return problem;
    if (palette.slot == kAttackPaletteSlot) {
      given.attack = colors;
    } else if (palette.slot == kFacePaletteSlot) {
      given.face = colors;
    } else if (toolkit::Status set = SetPaletteSlot(build, palette.slot, toolkit::ToPalette16(colors)); !set) {
      return SheetProblem{toolkit::PathText(palette.path) + ": " + toolkit::ErrorText(set.error()), std::nullopt};
    }
  }
  std::optional<toolkit::Colors16> sheet_palette = given.attack;
  if (inputs.attack) {
    if (auto problem = LoadPicture(build, *inputs.attack, kAttackBitmap, given.attack)) return problem;
    // A true-colour sheet is indexed by the attack picture's colours, which slot 0 holds.
    sheet_palette = toolkit::FromPalette16(build.palettes[kAttackPaletteSlot]);
  }
  if (inputs.main_sheet) {
    if (auto problem = LoadPicture(build, *inputs.main_sheet, *inputs.main_sheet_use, sheet_palette)) return problem;
  }
  if (inputs.face) return LoadPicture(build, *inputs.face, kFaceBitmap, given.face);
  return std::nullopt;
}

std::vector<std::uint8_t> SheetFileBytes(SpriteBuild& build, SheetKind kind) {
  return kind == SheetKind::kSpr ? SprFileBytes(build) : Sp2FileBytes(build);
}

}  // namespace sheetbuilder
