// Ostrel's window contents: the child controls in creation order, the picture and the
// five file dialogs.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>

#include "toolkit/win32/controls.h"
#include "toolkit/win32/file_dialog.h"
#include "unitimage/ostrel_resource.h"
#include "unitimage/slot_table.h"

namespace unitimage::ostrel {

using toolkit::win32::ControlRect;

// The list file of slot labels; the sorted position of a label is its slot.
inline constexpr const wchar_t* kListFileName = L"unitNo.txt";
inline constexpr std::size_t kListSlots = kSlotCount;
inline constexpr ControlRect kListBoxRect{74, 0, 160, 92};

// The controls after the list box, in creation order.
enum Control : std::size_t {
  kPalette1,
  kPalette2,
  kPalette3,
  kPaletteButton,
  kBitmapButton,
  kSaveBitmapButton,
  kSaveFileButton,
  kControlCount,
};

struct ButtonControl {
  const wchar_t* text;
  DWORD style;
  ControlRect rect;
  int id;
};

inline constexpr DWORD kRadio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
inline constexpr DWORD kPushButton = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;

// All are of the class "BUTTON" and start disabled.
inline constexpr std::array<ButtonControl, kControlCount> kControls{{
    {L"ﾊﾟﾚｯﾄ1", kRadio, {0, 122, 74, 16}, IDC_RDO_PALETTE1},
    {L"ﾊﾟﾚｯﾄ2", kRadio, {0, 138, 74, 16}, IDC_RDO_PALETTE2},
    {L"ﾊﾟﾚｯﾄ3", kRadio, {0, 154, 74, 16}, IDC_RDO_PALETTE3},
    {L"ﾊﾟﾚｯﾄ", kPushButton, {74, 92, 80, 38}, IDC_BTN_PALETTE},
    {L"ﾋﾞｯﾄﾏｯﾌﾟ", kPushButton, {154, 92, 80, 38}, IDC_BTN_BITMAP},
    {L"ｾｰﾌﾞBMP", kPushButton, {74, 130, 80, 38}, IDC_BTN_SAVE_BMP},
    {L"ｾｰﾌﾞBIN", kPushButton, {154, 130, 80, 38}, IDC_BTN_SAVE_BIN},
}};
static_assert(kPalette3 - kPalette1 + 1 == kMaxPaletteChoices);

// The picture of the current slot, stretched to this rectangle at the top left corner.
inline constexpr ControlRect kPictureRect{0, 0, 72, 120};

// Ostrel's file dialogs; each remembers the name last chosen in it.
enum FileDialogKind : std::size_t {
  kOpenUnitImage,
  kOpenPalette,
  kOpenBitmap,
  kSaveBitmap,
  kSaveUnitImage,
  kFileDialogCount,
};

inline constexpr toolkit::win32::FileFilter kUnitImageFilters[] = {{L"bin(*.bin)", L"*.bin"}};
inline constexpr toolkit::win32::FileFilter kPaletteFilters[] = {{L"pal(*.pal)", L"*.pal"}};
inline constexpr toolkit::win32::FileFilter kBitmapFilters[] = {{L"bmp(*.bmp)", L"*.bmp"}};
inline constexpr toolkit::win32::FileFilter kSaveBitmapFilters[] = {{L"bmp Files(*.bmp)", L"*.bmp"}};
inline constexpr toolkit::win32::FileFilter kSaveUnitImageFilters[] = {{L"bin Files(*.bin)", L"*.bin"}};

inline constexpr std::array<toolkit::win32::FileDialog, kFileDialogCount> kFileDialogs{{
    {kUnitImageFilters, toolkit::win32::kOpenFlags},
    {kPaletteFilters, toolkit::win32::kOpenFlags},
    {kBitmapFilters, toolkit::win32::kOpenFlags},
    {kSaveBitmapFilters, toolkit::win32::kSaveFlags, L"bmp"},
    {kSaveUnitImageFilters, toolkit::win32::kSaveFlags, L"bin"},
}};

}  // namespace unitimage::ostrel
