// Native programs run from a test under Wine, through /bin/sh.
#include <atomic>
#include <fstream>

#include "tests/e2e/driver.h"
#include "toolkit/win32/text.h"

namespace e2e {
namespace {

using UnixFileName = char*(CDECL*)(const wchar_t*);

// The Unix path of a Windows path, as Wine maps it (wine_get_unix_file_name).
std::string UnixPath(const std::filesystem::path& path) {
  static const auto convert = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) throw DriverError("not running under Wine: no Unix path for " + path.string());
  char* unix_path = convert(std::filesystem::absolute(path).c_str());
  if (unix_path == nullptr) throw DriverError("no Unix path for " + path.string());
  std::string text(unix_path);
  HeapFree(GetProcessHeap(), 0, unix_path);
  return text;
}

// Text quoted for the shell: one word, whatever it holds.
std::string ShellWord(std::string_view text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

NativeProgram NativeProgram::Start(const std::filesystem::path& exe, const Workspace& workspace,
                                   const std::vector<std::string>& arguments, std::string_view held_input) {
  static std::atomic<int> runs{0};
  NativeProgram program(workspace, "native-" + std::to_string(runs++));
  const std::string& stem = program.stem_;
  const std::string dir = UnixPath(workspace.path());
  std::string command = ShellWord(exe.generic_string());
  for (const std::string& argument : arguments) command += " " + ShellWord(argument);
  if (!held_input.empty()) {
    // The shell polls for the release file (or the workspace's end) before the input flows.
    const std::string release = ShellWord(dir + "/" + stem + ".go");
    command = "(while [ ! -e " + release + " ] && [ -d " + ShellWord(dir) + " ]; do sleep 0.05; done; exec cat " +
              ShellWord(std::string(held_input)) + ") | " + command;
  }
  // The exit code file appears whole, by a rename, once the program has ended.
  const std::string script = "cd " + ShellWord(dir) + " || exit; " + command + " > " + stem + ".out 2> " + stem +
                             ".err; echo $? > " + stem + ".part; mv " + stem + ".part " + stem + ".code";
  // Wine splits the command line by the Windows rules: the script is one quoted argument.
  std::wstring command_line = L"sh -c \"" + toolkit::win32::Widen(script) + L"\"";
  if (script.find('"') != std::string::npos) throw DriverError("a native command may not hold a double quote");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!StartProcess(L"Z:\\bin\\sh", command_line, FALSE, 0, nullptr, startup, process)) {
    throw DriverError("could not start /bin/sh for " + exe.string() + " (Windows error " +
                      std::to_string(GetLastError()) + ")");
  }
  // Wine hands out no handle that tells the end of a Unix process: its files do.
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  return program;
}

NativeProgram::NativeProgram(NativeProgram&& other) noexcept
    : workspace_(other.workspace_), stem_(std::move(other.stem_)) {
  other.workspace_ = nullptr;
}

NativeProgram::~NativeProgram() {
  if (workspace_ == nullptr) return;
  try {
    ReleaseInput();
  } catch (const DriverError&) {
    // The workspace is going away; the shell ends with it.
  }
}

void NativeProgram::ReleaseInput() { workspace_->WriteBytes(stem_ + ".go", {}); }

NativeRun NativeProgram::WaitForExit(Milliseconds timeout) {
  const std::filesystem::path code_file = *workspace_ / (stem_ + ".code");
  WaitFor("the end of the native program " + stem_, [&] { return std::filesystem::exists(code_file); }, timeout);
  NativeRun run;
  run.exit_code = std::stoi(Text(workspace_->ReadBytes(stem_ + ".code")));
  run.out = Text(workspace_->ReadBytes(stem_ + ".out"));
  run.err = Text(workspace_->ReadBytes(stem_ + ".err"));
  return run;
}

NativeRun RunNativeProgram(const std::filesystem::path& exe, const Workspace& workspace,
                           const std::vector<std::string>& arguments) {
  return NativeProgram::Start(exe, workspace, arguments).WaitForExit();
}

}  // namespace e2e
