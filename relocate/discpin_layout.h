// Discpin's window contents: the child controls and painted labels, in creation order.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>

#include "relocate/discpin_resource.h"
#include "toolkit/win32/controls.h"

namespace relocate::discpin {

using toolkit::win32::ControlRect;

// The list file shown for reference, and its slot count.
inline constexpr const wchar_t* kListFileName = L"LBAリスト.txt";
inline constexpr std::size_t kListSlots = 100;
inline constexpr ControlRect kListBoxRect{10, 10, 220, 146};

// Characters the typed sector field takes, and read from the sector fields.
inline constexpr int kTypedSectorChars = 6;
inline constexpr std::size_t kSectorTextChars = 128;

// The controls after the list box and status bar, in creation order.
enum Control : std::size_t {
  kImagePath,   // full path of the opened image
  kFilePath,    // full path of the opened file
  kWriteSector, // the sector the write starts at
  kTypedSector, // the user's sector
  kByteCount,   // size of the file
  kSectorsUsed, // sectors the file takes
  kImageButton,
  kFileButton,
  kCopySectorButton,
  kWriteButton,
  kControlCount,
};

inline constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
inline constexpr DWORD kReadOnlyField = kChild | WS_BORDER | ES_READONLY;
inline constexpr DWORD kButton = kChild | BS_PUSHBUTTON;

inline constexpr std::array<toolkit::win32::ChildControl, kControlCount> kControls{{
    {L"edit", nullptr, kReadOnlyField | ES_AUTOHSCROLL, {234, 10, 180, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kReadOnlyField, {234, 40, 180, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kReadOnlyField, {234, 90, 90, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kChild | WS_BORDER | ES_NUMBER, {324, 90, 90, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kReadOnlyField, {234, 140, 90, 22}, IDC_EDT_FIELD},
    {L"edit", nullptr, kReadOnlyField, {324, 140, 90, 22}, IDC_EDT_FIELD},
    {L"BUTTON", L"IMG", kButton, {414, 10, 40, 22}, IDC_BTN_IMAGE},
    {L"BUTTON", L"FILE", kButton, {414, 40, 40, 22}, IDC_BTN_FILE},
    {L"BUTTON", L"▽", kButton, {414, 90, 40, 22}, IDC_BTN_COPY_SECTOR},
    {L"BUTTON", L"書", kButton, {414, 120, 40, 42}, IDC_BTN_WRITE},
}};

// Texts painted on the window background.
inline constexpr std::array<toolkit::win32::PaintedLabel, 3> kLabels{{
    {L"セクタ", 234, 70},      // above both sector fields
    {L"バイト数", 234, 120},
    {L"使用セクタ", 324, 120},
}};

}  // namespace relocate::discpin
