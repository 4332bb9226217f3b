// The unpacked Windows release as a user meets it: every program starts in the folder
// with the files beside it, shows its title and status bar and carries the suite's
// version; kessa.exe tells its version. Run by scripts/test with the folder in
// KESSA_PACKAGE_DIR (see scripts/lib/package_test.sh), not by CTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kessa_version.h"
#include "tests/e2e/driver.h"
#include "toolkit/win32/text.h"

namespace {

// Each program as the tool shell's table gives it: class, title, status bar, exit item.
struct ProgramCase {
  const wchar_t* file;
  const wchar_t* class_name;
  const wchar_t* title;
  const wchar_t* status_text;
  WORD exit_command;
};

constexpr ProgramCase kPrograms[] = {
    {L"Corvane.exe", L"2007/2", L"Corvane", L"Corvane 2007/4", 40002},
    {L"Sprelay.exe", L"2007/1", L"Sprelay", L"Sprelay 2007/4", 40001},
    {L"Hadrex.exe", L"2007/1", L"Hadrex", L"Hadrex 2007/4", 40001},
    {L"Ostrel.exe", L"2007/1", L"Ostrel", L"Ostrel 2007/4", 40002},
    {L"Discpin.exe", L"2007/1", L"Discpin", L"Discpin 2007/4", 40001},
};

std::filesystem::path PackageDir() {
  const wchar_t* dir = _wgetenv(L"KESSA_PACKAGE_DIR");
  if (dir == nullptr || *dir == L'\0') throw e2e::DriverError("KESSA_PACKAGE_DIR names no unpacked release");
  return e2e::ProgramPath(std::filesystem::path(dir));
}

std::wstring Wide(const char* text) { return toolkit::win32::Widen(text); }

// A string of the file's version resource, empty when there is none.
std::wstring VersionString(const std::filesystem::path& file, const wchar_t* name) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return {};
  std::string block(size, '\0');
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return {};
  const std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value));
}

// The numeric file version (major, minor, patch, build) of the version resource.
std::wstring FixedFileVersion(const std::filesystem::path& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::string block(size, '\0');
  if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return {};
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return {};
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionLS));
}

const std::wstring kVersion = Wide(KESSA_VERSION_TEXT);
const std::wstring kFixedVersion = std::to_wstring(KESSA_VERSION_MAJOR) + L"." + std::to_wstring(KESSA_VERSION_MINOR) +
                                   L"." + std::to_wstring(KESSA_VERSION_PATCH) + L".0";

// What a console program writes to standard output, run in dir; its exit code in code.
std::string RunConsole(const std::filesystem::path& exe, const std::wstring& arguments,
                       const std::filesystem::path& dir, DWORD& code) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw e2e::DriverError("cannot make a pipe");
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring command_line = L"\"" + exe.wstring() + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  const bool started = e2e::StartProcess(exe.wstring(), command_line, TRUE, CREATE_NO_WINDOW, dir.c_str(), startup, process);
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    throw e2e::DriverError("cannot start " + toolkit::win32::Narrow(exe.wstring()));
  }
  std::string output;
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(read_end, chunk, sizeof(chunk), &got, nullptr) && got > 0) output.append(chunk, got);
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, static_cast<DWORD>(e2e::kStepTimeout.count()));
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return output;
}

class ReleaseProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ReleaseProgram, StartsInTheUnpackedFolderWithItsTitleAndStatusBar) {
  const ProgramCase& program = GetParam();
  const std::filesystem::path dir = PackageDir();
  e2e::Tool tool = e2e::Tool::Start(dir / program.file, dir);
  const e2e::Window window = tool.WaitForMainWindow(program.class_name, program.title);
  std::wstring status;
  for (const e2e::Window& child : window.Children()) {
    if (child.ClassName() == L"msctls_statusbar32") status = child.Text();
  }
  EXPECT_EQ(status, program.status_text);
  window.ChooseMenuItem(program.exit_command);
  EXPECT_EQ(tool.WaitForExit(), 0);
}

TEST_P(ReleaseProgram, CarriesTheSuitesVersion) {
  const std::filesystem::path exe = PackageDir() / GetParam().file;
  EXPECT_EQ(VersionString(exe, L"FileVersion"), kVersion);
  EXPECT_EQ(VersionString(exe, L"ProductVersion"), kVersion);
  EXPECT_EQ(VersionString(exe, L"OriginalFilename"), GetParam().file);
  EXPECT_EQ(FixedFileVersion(exe), kFixedVersion);
}

INSTANTIATE_TEST_SUITE_P(Programs, ReleaseProgram, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& param_info) {
                           return toolkit::win32::Narrow(param_info.param.title);
                         });

TEST(ReleaseKessa, TellsItsVersion) {
  const std::filesystem::path dir = PackageDir();
  DWORD code = 1;
  std::string output = RunConsole(dir / L"kessa.exe", L"--version", dir, code);
  EXPECT_EQ(code, 0u);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  EXPECT_EQ(output, "kessa " KESSA_VERSION_TEXT);
  EXPECT_EQ(VersionString(dir / L"kessa.exe", L"FileVersion"), kVersion);
}

}  // namespace
