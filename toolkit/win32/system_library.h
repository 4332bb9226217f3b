// The system's library loader, for the libraries the tools open on first use.
#pragma once

#include "toolkit/delayed_library.h"

namespace toolkit::win32 {

// Opens libraries from the system folder only, never from the program's or the current one.
class SystemLibraryLoader final : public LibraryLoader {
 public:
  void* Open(const std::string& library) override;
  LibraryFunction Find(void* library, const std::string& function) override;
};

}  // namespace toolkit::win32
