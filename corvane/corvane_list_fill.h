// Filling Corvane's lists at start: thousands of rows go into combo boxes and a list box
// before anything is shown, so each list reserves the storage for all its rows at once
// and neither redraws nor updates its scroll bar until the last row is in.
#pragma once

#include <windows.h>

#include <cstddef>

namespace corvane::win32 {

class ListFill {
 public:
  // list is a combo box (CB_INITSTORAGE) or a list box (LB_INITSTORAGE) about to take
  // rows more rows of characters characters in all.
  ListFill(HWND list, UINT init_storage_message, std::size_t rows, std::size_t characters) : list_(list) {
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list_, init_storage_message, static_cast<WPARAM>(rows),
                 static_cast<LPARAM>((characters + rows) * sizeof(wchar_t)));
  }
  ~ListFill() { SendMessageW(list_, WM_SETREDRAW, TRUE, 0); }
  ListFill(const ListFill&) = delete;
  ListFill& operator=(const ListFill&) = delete;

 private:
  HWND list_;
};

}  // namespace corvane::win32
