#include "toolkit/win32/system_library.h"

#include <windows.h>

#include "toolkit/win32/text.h"

namespace toolkit::win32 {

void* SystemLibraryLoader::Open(const std::string& library) {
  return LoadLibraryExW(Widen(library).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

LibraryFunction SystemLibraryLoader::Find(void* library, const std::string& function) {
  return reinterpret_cast<LibraryFunction>(GetProcAddress(static_cast<HMODULE>(library), function.c_str()));
}

}  // namespace toolkit::win32
