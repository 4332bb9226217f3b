// Times program start-up: from CreateProcess to the moment the program's main window
// exists, is visible and answers a sent message (its message loop runs). Each program
// is started RUNS times in the current directory and closed through its window; the
// median and the range of its times are printed in milliseconds.
//   startup_probe RUNS NAME EXE CLASS TITLE [NAME EXE CLASS TITLE ...]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD kGiveUpMs = 60000;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// One start: the time to the answering window, or a negative value when it failed.
double TimeOneStart(const std::wstring& exe, const std::wstring& class_name, const std::wstring& title) {
  LARGE_INTEGER frequency{}, start{}, now{};
  QueryPerformanceFrequency(&frequency);
  std::wstring command_line = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fwprintf(stderr, L"cannot start %ls (error %lu)\n", exe.c_str(), GetLastError());
    return -1;
  }
  double elapsed = -1;
  for (;;) {
    HWND window = FindWindowW(class_name.c_str(), title.c_str());
    DWORD owner = 0;
    if (window != nullptr) GetWindowThreadProcessId(window, &owner);
    DWORD_PTR result = 0;
    if (owner == process.dwProcessId && IsWindowVisible(window) &&
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kGiveUpMs, &result) != 0) {
      QueryPerformanceCounter(&now);
      elapsed = Milliseconds(start, now, frequency);
      PostMessageW(window, WM_CLOSE, 0, 0);
      break;
    }
    QueryPerformanceCounter(&now);
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 || Milliseconds(start, now, frequency) > kGiveUpMs) {
      std::fwprintf(stderr, L"%ls showed no answering window \"%ls\"\n", exe.c_str(), title.c_str());
      break;
    }
    Sleep(1);
  }
  if (WaitForSingleObject(process.hProcess, kGiveUpMs) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return elapsed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 6 || (argc - 2) % 4 != 0) {
    std::fwprintf(stderr, L"usage: startup_probe RUNS NAME EXE CLASS TITLE [NAME EXE CLASS TITLE ...]\n");
    return 2;
  }
  const int runs = std::max(1, _wtoi(argv[1]));
  const std::size_t programs = static_cast<std::size_t>(argc - 2) / 4;
  // Round by round, every program once a round, so that a change in the machine's load
  // falls on all of them alike.
  std::vector<std::vector<double>> times(programs);
  for (int run = 0; run < runs; ++run) {
    for (std::size_t p = 0; p < programs; ++p) {
      wchar_t** program = argv + 2 + 4 * p;
      const double time = TimeOneStart(program[1], program[2], program[3]);
      if (time < 0) return 1;
      times[p].push_back(time);
    }
  }
  for (std::size_t p = 0; p < programs; ++p) {
    std::vector<double>& sorted = times[p];
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::wprintf(L"%ls %.1f %.1f %.1f\n", argv[2 + 4 * p], median, sorted.front(), sorted.back());
  }
  std::fflush(stdout);
  return 0;
}
