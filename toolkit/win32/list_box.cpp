#include "toolkit/win32/list_box.h"

#include "toolkit/file.h"
#include "toolkit/win32/messages.h"
#include "toolkit/win32/text.h"

namespace toolkit::win32 {
namespace {

void ShowListError(std::string_view text) {
  ShowMessage(text, kCaptionError, MB_OK | MB_ICONQUESTION);
}

}  // namespace

HWND CreateListBox(HWND parent, ControlRect rect, int id) {
  return CreateChild(parent, L"LISTBOX", nullptr, kListBoxStyle, rect, id);
}

std::optional<ListFile> LoadListFile(HWND list_box, const std::filesystem::path& file,
                                     std::size_t slot_count) {
  auto bytes = ReadWholeFile(file);
  if (!bytes) {
    ShowListError(kListOpenFailedMessage);
    return std::nullopt;
  }
  auto list = ParseListFile(*bytes, slot_count);
  if (!list) {
    ShowListError(list.error().code == ErrorCode::BadFormat ? kListNotUnicodeMessage
                                                            : kListOpenFailedMessage);
    return std::nullopt;
  }
  for (const std::u16string& item : list->Items()) {
    const std::wstring wide = ToWide(item);
    const LRESULT added = SendMessageW(list_box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    if (added == LB_ERR || added == LB_ERRSPACE) {
      SendMessageW(list_box, LB_RESETCONTENT, 0, 0);
      ShowListError(kListOpenFailedMessage);
      return std::nullopt;
    }
  }
  return std::move(*list);
}

}  // namespace toolkit::win32
