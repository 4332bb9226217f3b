// A system library opened the first time one of its functions is needed, through a
// loader: the system's in the programs, a stand-in in tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "toolkit/result.h"

namespace toolkit {

// Any function of a library; the caller casts it to the function's own type.
using LibraryFunction = void (*)();

// Opens libraries and finds their functions.
class LibraryLoader {
 public:
  virtual ~LibraryLoader() = default;
  // The opened library, or nullptr when it cannot be loaded.
  virtual void* Open(const std::string& library) = 0;
  // The named function of an opened library, or nullptr when it has none.
  virtual LibraryFunction Find(void* library, const std::string& function) = 0;
};

// One library, kept open once it opened; an open that failed is tried again on the next use.
class DelayedLibrary {
 public:
  DelayedLibrary(std::string name, LibraryLoader& loader) : name_(std::move(name)), loader_(loader) {}

  // The named function, opening the library first: OpenFailed when the library cannot
  // be loaded, BadFormat when it has no such function.
  Result<LibraryFunction> Function(const std::string& function);

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  LibraryLoader& loader_;
  void* handle_ = nullptr;
};

// Receives the text of a message for the user.
using FailureReport = std::function<void(const std::string& text)>;

// The named function of library; when there is none, nullptr after report got the
// user's message: what (a Japanese sentence), then which library failed and how.
LibraryFunction FunctionOrReport(DelayedLibrary& library, const std::string& function, std::string_view what,
                                 const FailureReport& report);

}  // namespace toolkit
