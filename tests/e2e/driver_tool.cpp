// Starting the tool under test, finding its windows and waiting for its end.
#include <algorithm>

#include "tests/e2e/driver_detail.h"
#include "toolkit/win32/text.h"

namespace e2e {
namespace {

struct Search {
  DWORD process_id;
  std::vector<Window>* found;
};

BOOL CALLBACK CollectWindowOfProcess(HWND window, LPARAM search_address) {
  auto* search = reinterpret_cast<Search*>(search_address);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process_id) search->found->emplace_back(window);
  return TRUE;
}

std::string Utf8(std::wstring_view text) { return toolkit::win32::Narrow(text); }

}  // namespace

bool StartProcess(const std::wstring& application, const std::wstring& command_line, BOOL inherit_handles,
                  DWORD flags, const wchar_t* directory, STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
  // A start that failed for want of processes or memory gets a moment for them to free.
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    std::wstring line = command_line;  // CreateProcessW may write into it
    if (CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, inherit_handles, flags, nullptr, directory,
                       &startup, &process)) {
      return true;
    }
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kAttempts) return false;
    Sleep(static_cast<DWORD>(250 * attempt));
  }
}

std::filesystem::path ProgramPath(const std::filesystem::path& build_path) {
  std::wstring text = build_path.wstring();
  if (text.empty() || text.front() != L'/') return build_path;
  std::replace(text.begin(), text.end(), L'/', L'\\');
  return std::filesystem::path(L"Z:" + text);
}

Tool Tool::Start(const std::filesystem::path& exe, const Workspace& workspace, std::wstring_view arguments) {
  return Start(exe, workspace.path(), arguments);
}

Tool Tool::Start(const std::filesystem::path& exe, const std::filesystem::path& in, std::wstring_view arguments) {
  const std::filesystem::path program = ProgramPath(exe);
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  if (!arguments.empty()) command_line += L" " + std::wstring(arguments);
  const std::wstring directory = ProgramPath(in).wstring();

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!StartProcess(program.wstring(), command_line, FALSE, 0, directory.c_str(), startup, process)) {
    throw DriverError("could not start " + Utf8(program.wstring()) + " (Windows error " +
                      std::to_string(GetLastError()) + ")");
  }
  return Tool(process);
}

Tool::Tool(Tool&& other) noexcept : process_(other.process_) { other.process_ = {}; }

Tool::~Tool() {
  if (process_.hProcess == nullptr) return;
  if (IsRunning()) {
    // The test failed before the tool ended: end it so that nothing is left behind.
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, static_cast<DWORD>(kStepTimeout.count()));
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

bool Tool::IsRunning() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

std::vector<Window> Tool::WindowsOfProcess() const {
  std::vector<Window> found;
  Search search{process_.dwProcessId, &found};
  EnumWindows(CollectWindowOfProcess, reinterpret_cast<LPARAM>(&search));
  return found;
}

std::vector<Window> Tool::TopLevelWindows() const {
  std::vector<Window> visible;
  for (const Window& window : WindowsOfProcess()) {
    if (window.IsVisible()) visible.push_back(window);
  }
  return visible;
}

Window Tool::WaitForMainWindow(std::wstring_view class_name, std::wstring_view title) const {
  Window main;
  WaitFor("the main window \"" + Utf8(title) + "\"", [&] {
    for (const Window& window : TopLevelWindows()) {
      if (window.ClassName() == class_name && window.Text() == title) {
        main = window;
        return true;
      }
    }
    if (!IsRunning()) throw DriverError("the tool ended before its main window \"" + Utf8(title) + "\" appeared");
    return false;
  });
  return main;
}

std::vector<MessageDialog> Tool::MessageBoxes() const {
  std::vector<MessageDialog> boxes;
  for (const Window& window : TopLevelWindows()) {
    if (detail::IsMessageBox(window)) boxes.emplace_back(window);
  }
  return boxes;
}

MessageDialog Tool::WaitForMessageBox() const {
  std::vector<MessageDialog> boxes;
  WaitFor("a message box", [&] {
    boxes = MessageBoxes();
    if (boxes.empty() && !IsRunning()) throw DriverError("the tool ended without showing a message box");
    return !boxes.empty();
  });
  return boxes.front();
}

FileDialog Tool::WaitForFileDialog() const {
  Window dialog;
  WaitFor("a file dialog", [&] {
    for (const Window& window : TopLevelWindows()) {
      if (detail::IsFileDialog(window)) {
        dialog = window;
        return true;
      }
    }
    if (!IsRunning()) throw DriverError("the tool ended without showing a file dialog");
    return false;
  });
  return FileDialog(dialog);
}

int Tool::WaitForExit(Milliseconds timeout) const {
  if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    throw DriverError("the tool did not end within " + std::to_string(timeout.count()) + " ms");
  }
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return static_cast<int>(code);
}

int RunConsoleProgram(const std::filesystem::path& exe, const Workspace& workspace, const std::wstring& arguments) {
  const std::filesystem::path program = ProgramPath(exe);
  std::wstring command_line = L"\"" + program.wstring() + L"\" " + arguments;
  const std::wstring directory = workspace.path().wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!StartProcess(program.wstring(), command_line, FALSE, CREATE_NO_WINDOW, directory.c_str(), startup, process)) {
    throw DriverError("could not start " + program.filename().string() + " (Windows error " +
                      std::to_string(GetLastError()) + ")");
  }
  const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(kStepTimeout.count()));
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (waited != WAIT_OBJECT_0) throw DriverError(program.filename().string() + " did not end");
  return static_cast<int>(code);
}

}  // namespace e2e
