// Sprelay's window contents: the child controls after the status bar, in creation order,
// and the labels painted on the background.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>

#include "relocate/sprelay_resource.h"
#include "toolkit/win32/controls.h"
#include "toolkit/win32/file_dialog.h"
#include "toolkit/win32/list_box.h"

namespace relocate::sprelay {

using toolkit::win32::ControlRect;

// The list file, one line per list position, and its slot count.
inline constexpr const wchar_t* kListFileName = L"Ferrolist.txt";
inline constexpr std::size_t kListSlots = 151;

// Characters read back from the target sector field.
inline constexpr std::size_t kTargetTextChars = 64;

inline constexpr toolkit::win32::FileFilter kSpriteFilters[] = {{L"spr(*.spr)", L"*.spr"}};
inline constexpr toolkit::win32::FileDialog kSpriteDialog{kSpriteFilters, toolkit::win32::kOpenFlags};
inline constexpr toolkit::win32::FileDialog kImageDialog{toolkit::win32::kImageFilters,
                                                         toolkit::win32::kOpenFlags};

enum Control : std::size_t {
  kImagePath,          // full path of the opened image
  kCurrentSector,      // current entry: lba
  kCurrentSize,        // size
  kCurrentSizeOnDisc,  // sizeOnDisc
  kCurrentSectors,     // sectors
  kSpritePath,         // full path of the opened sprite
  kTargetSector,       // the typed target lba
  kSpriteSize,         // incoming sprite: size
  kSpriteSizeOnDisc,   // sizeOnDisc
  kSpriteSectors,      // sectors
  kUsableSectors,      // current entry: usableSectors
  kImageButton,
  kSpriteButton,
  kTargetEditButton,
  kApplyTargetButton,
  kWriteButton,
  kListBox,            // the lines of "Ferrolist.txt", sorted
  kControlCount,
};

inline constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
inline constexpr DWORD kReadOnlyField = kChild | WS_BORDER | ES_READONLY;
inline constexpr DWORD kPathField = kReadOnlyField | ES_AUTOHSCROLL;
inline constexpr DWORD kButton = kChild | BS_PUSHBUTTON;

inline constexpr std::array<toolkit::win32::ChildControl, kControlCount> kControls{{
    {L"edit", nullptr, kPathField, {10, 10, 180, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kReadOnlyField, {10, 180, 220, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kReadOnlyField, {10, 230, 220, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kReadOnlyField, {10, 280, 220, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kReadOnlyField, {10, 330, 220, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kPathField, {250, 10, 180, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kChild | ES_NUMBER, {250, 180, 140, 22}, IDC_EDT_TARGET_SECTOR},
    {L"edit", nullptr, kReadOnlyField, {250, 230, 220, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kReadOnlyField, {250, 280, 220, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kReadOnlyField, {250, 330, 220, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kReadOnlyField, {10, 380, 220, 22}, IDC_EDT_FIELD},
    {L"BUTTON", L"IMG", kButton, {190, 10, 40, 22}, IDC_BTN_IMAGE},
    {L"BUTTON", L"SPR", kButton, {430, 10, 40, 22}, IDC_BTN_SPRITE},
    {L"BUTTON", L"△", kButton, {430, 180, 40, 22}, IDC_BTN_TARGET_EDIT},
    {L"BUTTON", L"▽", kButton, {390, 180, 40, 22}, IDC_BTN_APPLY_TARGET},
    {L"BUTTON", L"書き込み", kButton, {250, 360, 220, 42}, IDC_BTN_WRITE},
    {L"LISTBOX", nullptr, toolkit::win32::kListBoxStyle, {10, 40, 220, 120}, IDC_LST_SPRITES},
}};

// Controls that stay disabled until an image is open ("▽" and the target field until "△").
inline constexpr std::array<Control, 5> kDisabledAtStart{kListBox, kApplyTargetButton, kTargetSector,
                                                         kTargetEditButton, kWriteButton};

// Texts painted on the window background, 20 pixels above their fields.
inline constexpr std::array<toolkit::win32::PaintedLabel, 9> kLabels{{
    {L"セクタ", 10, 160},
    {L"セクタ", 250, 160},
    {L"ファイルサイズ(バイト)", 10, 210},
    {L"ファイルサイズ(バイト)", 250, 210},
    {L"ディスク上のサイズ(バイト)", 10, 260},
    {L"ディスク上のサイズ(バイト)", 250, 260},
    {L"使用セクタ(×2352バイト)", 10, 310},
    {L"使用セクタ(×2352バイト)", 250, 310},
    {L"使用可能セクタ(×2352バイト)", 10, 360},
}};

}  // namespace relocate::sprelay
