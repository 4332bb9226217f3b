#include "kessa/tests/run_kessa.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>

namespace kessa::testing {
namespace {

std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int ExitCode(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path CaptureFile(const char* stream) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         ("kessa-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "." + stream);
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& args, const Redirections& redirect) {
  const std::string program = KESSA_BINARY;
  const auto out_path = redirect.stdout_path.value_or(CaptureFile("out"));
  const auto err_path = CaptureFile("err");
  std::vector<char*> argv = ArgumentVector(program, args);
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open(redirect.stdin_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ProgramRun run;
  run.exit_code = ExitCode(child);
  if (!redirect.stdout_path) {
    run.out = ReadText(out_path);
    std::filesystem::remove(out_path);
  }
  run.err = ReadText(err_path);
  std::filesystem::remove(err_path);
  return run;
}

ProgramRun RunOnTerminal(const std::vector<std::string>& args) {
  const std::string program = KESSA_BINARY;
  std::vector<char*> argv = ArgumentVector(program, args);
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ProgramRun run;
  if (child < 0) return run;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO once the program has closed its side
    run.out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(terminal);
  run.exit_code = ExitCode(child);
  return run;
}

}  // namespace kessa::testing
