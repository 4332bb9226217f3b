// A driver for end-to-end tests: starts a tool, finds its windows and works them the
// way a user would, waiting for every outcome with a bounded poll.
//
// Every step either succeeds or throws DriverError with what it was waiting for, so a
// test reads as the user's steps:
//
//   e2e::Workspace workspace;
//   workspace.WriteListFile("LBAリスト.txt", {L"16 root"});
//   e2e::Tool tool = e2e::Tool::Start(KESSA_TOOL_DISCPIN, workspace);
//   e2e::Window window = tool.WaitForMainWindow(L"2007/1", L"Discpin");
//   window.Child(IDC_BTN_IMAGE).Click();
//   tool.WaitForFileDialog().ChooseFile(workspace / "disc.img");
//   window.ChooseMenuItem(IDM_FILE_END);
//   EXPECT_EQ(tool.WaitForExit(), 0);
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/testing/temp_dir.h"

namespace e2e {

using Bytes = std::vector<std::uint8_t>;
using Milliseconds = std::chrono::milliseconds;

// How long any single wait may take before the step fails.
inline constexpr Milliseconds kStepTimeout{30000};

class DriverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Polls condition until it holds (true) or timeout passes (false).
bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout = kStepTimeout);

// Like WaitUntil, but throws DriverError naming what was awaited.
void WaitFor(std::string_view what, const std::function<bool()>& condition,
             Milliseconds timeout = kStepTimeout);

// For checks of what the screen shows, which may lag behind the program's state:
// polls difference (a description of what differs, "none" once all matches) until it
// matches or timeout passes, and returns its last answer.
std::string WaitForNoDifference(const std::function<std::string()>& difference, Milliseconds timeout = kStepTimeout);

// A fresh working directory for one test, removed afterwards.
class Workspace {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(std::string_view name) const;

  void WriteBytes(std::string_view name, const Bytes& bytes) const;
  // A UTF-16LE list file with its byte-order mark, lines joined by CR LF.
  void WriteListFile(std::string_view name, std::initializer_list<std::wstring_view> lines) const;
  // The file's bytes, read while a tool may still hold it open.
  Bytes ReadBytes(std::string_view name) const;

 private:
  toolkit::testing::TempDir dir_;
};

// Reads a file that another process may hold open for writing.
Bytes ReadSharedFile(const std::filesystem::path& path);

// A window of the tool under test; every access goes through the window's own thread.
class Window {
 public:
  Window() = default;
  explicit Window(HWND handle) : handle_(handle) {}

  HWND handle() const { return handle_; }
  bool exists() const;

  std::wstring Text() const;
  void SetText(std::wstring_view text) const;
  // Types text as key presses, so the control's own filters and limits apply.
  void Type(std::wstring_view text) const;
  std::wstring ClassName() const;
  int Id() const;
  LONG Style() const;
  bool IsEnabled() const;
  bool IsVisible() const;
  // Outer rectangle, in the client coordinates of the parent (screen for top-level windows).
  RECT Placement() const;
  RECT ClientRect() const;

  std::vector<Window> Children() const;
  // The first child with control id (throws when there is none).
  Window Child(int id) const;
  // The child whose top-left corner is at x, y of this window's client area.
  Window ChildAt(int x, int y) const;

  // Presses a button; a disabled button cannot be pressed and fails the step. The
  // press is queued behind earlier steps and returns at once, so a dialog it opens can
  // be worked next.
  void Click() const;
  // Chooses a menu item of this window (queued like Click).
  void ChooseMenuItem(WORD command) const;
  // Items of a list box, in the order it shows them.
  std::vector<std::wstring> ListItems() const;
  // Returns once the window's thread has handled everything sent to it before,
  // including the work of any earlier Click or ChooseMenuItem.
  void Settle() const;

 private:
  LRESULT Send(UINT message, WPARAM wparam, LPARAM lparam) const;
  void Notify(UINT message, WPARAM wparam, LPARAM lparam) const;

  HWND handle_ = nullptr;
};

// A message box of the tool: its text (static 0xFFFF), caption and buttons.
class MessageDialog {
 public:
  explicit MessageDialog(Window window) : window_(window) {}

  std::wstring Text() const;
  std::wstring Caption() const;
  // Ids of its buttons (IDOK, IDYES, IDNO...) in their order.
  std::vector<int> Buttons() const;
  // Presses the button and waits until the box has gone.
  void Answer(int button) const;

 private:
  Window window_;
};

// The standard open or save dialog.
class FileDialog {
 public:
  explicit FileDialog(Window window) : window_(window) {}

  // Types path into the file-name box, presses OK and waits until the dialog has gone.
  void ChooseFile(const std::filesystem::path& path) const;
  void Cancel() const;

 private:
  Window window_;
};

// A running tool, started in a working directory; ended when the test ends.
class Tool {
 public:
  // exe is the build tree's path of the program (a Unix path under Wine is mapped to Z:).
  static Tool Start(const std::filesystem::path& exe, const Workspace& workspace,
                    std::wstring_view arguments = {});
  // The same in any directory (a Unix path under Wine is mapped to Z: as well).
  static Tool Start(const std::filesystem::path& exe, const std::filesystem::path& directory,
                    std::wstring_view arguments = {});
  Tool(Tool&& other) noexcept;
  Tool& operator=(Tool&&) = delete;
  ~Tool();

  // The visible top-level window of the tool with this class and title.
  Window WaitForMainWindow(std::wstring_view class_name, std::wstring_view title) const;
  // The tool's visible top-level windows.
  std::vector<Window> TopLevelWindows() const;
  MessageDialog WaitForMessageBox() const;
  FileDialog WaitForFileDialog() const;
  // Message boxes on screen now (after Window::Settle: whether one appeared).
  std::vector<MessageDialog> MessageBoxes() const;
  // Waits for the program to end and returns its exit code.
  int WaitForExit(Milliseconds timeout = kStepTimeout) const;
  bool IsRunning() const;

 private:
  explicit Tool(PROCESS_INFORMATION process) : process_(process) {}
  std::vector<Window> WindowsOfProcess() const;

  PROCESS_INFORMATION process_{};
};

// CreateProcessW for the programs a test starts, tried again while it fails with
// ERROR_INTERNAL_ERROR: Wine's answer when the new process ended before it finished
// starting, with no exit code of its own. That happens when its Unix process could not
// be made (fork, exec or the loader failing on a machine short of processes or memory)
// and no code of the program has run, so the start is simply made again. False, with
// GetLastError set, when every attempt failed or another error came.
bool StartProcess(const std::wstring& application, const std::wstring& command_line, BOOL inherit_handles,
                  DWORD flags, const wchar_t* directory, STARTUPINFOW& startup, PROCESS_INFORMATION& process);

// The Windows form of a path of the build tree (Unix paths map to drive Z: under Wine).
std::filesystem::path ProgramPath(const std::filesystem::path& build_path);

// Runs a console program of the build tree (kessa) in the workspace without a window
// and returns its exit code; throws DriverError when it cannot start or does not end.
int RunConsoleProgram(const std::filesystem::path& exe, const Workspace& workspace, const std::wstring& arguments);

// A native program (the Linux build's kessa) started from the test under Wine, which
// runs a Unix executable as a process of its own without a Windows exit code: the
// program runs under /bin/sh, and its exit code, standard output and standard error come
// back through files of the workspace.
struct NativeRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class NativeProgram {
 public:
  // Starts exe with arguments (each passed on as one argument) in the workspace. With
  // held_input, the program reads that file of the workspace as its standard input, but
  // only after ReleaseInput: until then it waits for its input with the file open.
  static NativeProgram Start(const std::filesystem::path& exe, const Workspace& workspace,
                             const std::vector<std::string>& arguments, std::string_view held_input = {});
  NativeProgram(NativeProgram&& other) noexcept;
  NativeProgram& operator=(NativeProgram&&) = delete;
  // Lets a program still waiting for its input go, so nothing is left behind.
  ~NativeProgram();

  void ReleaseInput();
  // Waits for the program to end; throws DriverError when it does not.
  NativeRun WaitForExit(Milliseconds timeout = kStepTimeout);

 private:
  NativeProgram(const Workspace& workspace, std::string stem) : workspace_(&workspace), stem_(std::move(stem)) {}

  const Workspace* workspace_;
  std::string stem_;  // names of its files in the workspace, without their extension
};

// Runs a native program to its end (NativeProgram without held input).
NativeRun RunNativeProgram(const std::filesystem::path& exe, const Workspace& workspace,
                           const std::vector<std::string>& arguments);

// A menu item as the program's "IDR_MENU1" resource holds it.
struct MenuItem {
  std::wstring popup;
  UINT id;
  std::wstring text;
  bool checked;
  bool enabled;
};

// Items of the program's menu resource "IDR_MENU1", popup by popup.
std::vector<MenuItem> MenuResource(const std::filesystem::path& exe);

// Bytes of the program's application manifest (type 24, id 1).
std::string ManifestResource(const std::filesystem::path& exe);

// The application manifest every program carries.
inline constexpr const char* kPlainManifest = R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"/>)";

// Checks the menu of a program whose one popup "file" holds one item "end" (end_id), and
// its manifest.
void ExpectFileEndMenuAndPlainManifest(const std::filesystem::path& exe, UINT end_id);

// Checks the frame as every program starts: width x height pixels, centred on the screen,
// visible with a caption, a system menu and a minimise box only.
void ExpectStartingFrame(const Window& window, int width, int height);

// A control of a window as the program starts.
struct ExpectedControl {
  const wchar_t* window_class;
  int id;
  RECT placement;  // left, top, right, bottom
  const wchar_t* text;
  LONG style;                    // bits that must be set
  std::optional<bool> enabled = std::nullopt;  // not checked when not given
};

// Checks the controls, in order, against the table: class, id, place, text, style bits
// and whether each is enabled. A list box may end a little above its row's bottom:
// without LBS_NOINTEGRALHEIGHT it shortens itself to whole items.
void ExpectControls(const std::vector<Window>& controls, std::size_t first, const std::vector<ExpectedControl>& expected);

}  // namespace e2e
