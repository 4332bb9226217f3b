// Hadrex's loader buttons: the edit box that shows each one's file, the part of the
// sprite build it fills and the output mode in which it can be used.
#pragma once

#include <array>
#include <cstddef>

#include "sheetbuilder/hadrex_resource.h"
#include "sheetbuilder/sprite_build.h"

namespace sheetbuilder::hadrex {

// Which file the output button writes; chosen with the two mode buttons.
enum class OutputMode { Spr, Sp2 };

// What one loader fills.
enum class InputPart { Attack, WaitSheet, Sp2Sheet, Face, PaletteSlot };

// Which modes a loader and its edit box are enabled in.
enum class Usable { SprOnly, Sp2Only, Always };

struct Loader {
  int button_id;
  int edit_id;
  InputPart part;
  std::size_t slot;  // palette slot (PaletteSlot only)
  Usable usable;
};

constexpr bool IsUsableIn(Usable usable, OutputMode mode) {
  switch (usable) {
    case Usable::SprOnly: return mode == OutputMode::Spr;
    case Usable::Sp2Only: return mode == OutputMode::Sp2;
    case Usable::Always: return true;
  }
  return false;
}

constexpr bool IsPaletteLoader(const Loader& loader) { return loader.part == InputPart::PaletteSlot; }

inline constexpr std::array<Loader, 18> kLoaders{{
    {IDC_BTN_ATTACK, IDC_EDT_ATTACK, InputPart::Attack, 0, Usable::SprOnly},
    {IDC_BTN_WAIT, IDC_EDT_WAIT, InputPart::WaitSheet, 0, Usable::SprOnly},
    {IDC_BTN_FACE, IDC_EDT_FACE, InputPart::Face, 0, Usable::Always},
    {IDC_BTN_UP2, IDC_EDT_UP2, InputPart::PaletteSlot, 1, Usable::SprOnly},
    {IDC_BTN_UP3, IDC_EDT_UP3, InputPart::PaletteSlot, 2, Usable::SprOnly},
    {IDC_BTN_UP4, IDC_EDT_UP4, InputPart::PaletteSlot, 3, Usable::SprOnly},
    {IDC_BTN_UP5, IDC_EDT_UP5, InputPart::PaletteSlot, 4, Usable::SprOnly},
    {IDC_BTN_UP6, IDC_EDT_UP6, InputPart::PaletteSlot, 5, Usable::SprOnly},
    {IDC_BTN_UP7, IDC_EDT_UP7, InputPart::PaletteSlot, 6, Usable::SprOnly},
    {IDC_BTN_UP8, IDC_EDT_UP8, InputPart::PaletteSlot, 7, Usable::SprOnly},
    {IDC_BTN_FP2, IDC_EDT_FP2, InputPart::PaletteSlot, 9, Usable::SprOnly},
    {IDC_BTN_FP3, IDC_EDT_FP3, InputPart::PaletteSlot, 10, Usable::SprOnly},
    {IDC_BTN_FP4, IDC_EDT_FP4, InputPart::PaletteSlot, 11, Usable::SprOnly},
    {IDC_BTN_FP5, IDC_EDT_FP5, InputPart::PaletteSlot, 12, Usable::SprOnly},
    {IDC_BTN_FP6, IDC_EDT_FP6, InputPart::PaletteSlot, 13, Usable::SprOnly},
    {IDC_BTN_FP7, IDC_EDT_FP7, InputPart::PaletteSlot, 14, Usable::SprOnly},
    {IDC_BTN_FP8, IDC_EDT_FP8, InputPart::PaletteSlot, 15, Usable::SprOnly},
    {IDC_BTN_SP2BMP, IDC_EDT_SP2BMP, InputPart::Sp2Sheet, 0, Usable::Sp2Only},
}};

// The palette loaders fill the engine's palette-file slots, each once, in slot order.
constexpr bool PaletteLoadersCoverTheFileSlots() {
  std::size_t next = 0;
  for (const Loader& loader : kLoaders) {
    if (!IsPaletteLoader(loader)) continue;
    if (next == kPaletteFileSlots.size() || loader.slot != kPaletteFileSlots[next]) return false;
    ++next;
  }
  return next == kPaletteFileSlots.size();
}
static_assert(PaletteLoadersCoverTheFileSlots());

// The loader of a button, or null.
constexpr const Loader* LoaderOfButton(int button_id) {
  for (const Loader& loader : kLoaders) {
    if (loader.button_id == button_id) return &loader;
  }
  return nullptr;
}

}  // namespace sheetbuilder::hadrex
