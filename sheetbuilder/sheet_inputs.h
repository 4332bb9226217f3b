// The pictures and palette files a sprite file is built from, as `kessa sheet build` and a
// sprite step of `kessa build` name them: checked together, then read into a sprite build
// in one order, so that both give the same bytes from the same files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sheetbuilder/sheet_pictures.h"
#include "sheetbuilder/sprite_build.h"

namespace sheetbuilder {

enum class SheetKind { kSpr, kSp2 };

struct SheetPaletteInput {
  std::size_t slot = 0;  // 0-15; 0 and 8 index the attack (and sheet) and face pictures
  std::filesystem::path path;
};

struct SheetInputs {
  SheetKind kind = SheetKind::kSpr;
  std::optional<std::filesystem::path> attack;
  std::optional<std::filesystem::path> main_sheet;
  const SheetBitmap* main_sheet_use = &kWaitBitmap;  // kWaitBitmap or kSp2Bitmap, for messages
  std::optional<std::filesystem::path> face;
  std::vector<SheetPaletteInput> palettes;
};

// What stands against a set of inputs before any file is read.
enum class SheetConflict {
  kNone,
  kSlotTwice,                 // two palettes for one slot
  kAttackInSp2,               // an SP2 file holds no attack picture
  kAttackSlotWithoutPicture,  // slot 0 without the attack picture or a sheet to index
  kFaceSlotWithoutFace,       // slot 8 without the face picture
  kPaletteSlotInSp2,          // an SP2 file holds no palettes; only 0 and 8 index pictures
};

struct SheetInputsCheck {
  SheetConflict conflict = SheetConflict::kNone;
  std::size_t slot = 0;  // the palette slot it is about
};

SheetInputsCheck CheckSheetInputs(const SheetInputs& inputs);

// A file refused, or the error that stopped its reading, in English naming the file. A
// true-colour picture without a palette says which slot's palette it needs; the caller
// says how that is given.
struct SheetProblem {
  std::string text;
  std::optional<std::size_t> needs_palette_slot;
};

// Reads every input into build: the palettes first (those of slots 0 and 8 index the
// pictures), then the attack, the main sheet (a true-colour one indexed by the attack
// picture's colours) and the face. The first problem, if any; build is then to be dropped.
std::optional<SheetProblem> LoadSheetInputs(SpriteBuild& build, const SheetInputs& inputs);

// The SPR or SP2 file of build.
std::vector<std::uint8_t> SheetFileBytes(SpriteBuild& build, SheetKind kind);

}  // namespace sheetbuilder
