// Runs the kessa program itself, as a shell would: its standard streams redirected to
// files, a terminal, or a device such as /dev/full (POSIX only).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kessa::testing {

struct ProgramRun {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;     // standard output (empty when it went to stdout_path)
  std::string err;
};

struct Redirections {
  std::filesystem::path stdin_path = "/dev/null";
  std::optional<std::filesystem::path> stdout_path;  // written there instead of captured
};

// Runs the built kessa with args and waits for it.
ProgramRun RunProgram(const std::vector<std::string>& args, const Redirections& redirect = {});

// Runs the built kessa on a new pseudo-terminal (standard input, output and error all
// on it) and returns everything it showed there.
ProgramRun RunOnTerminal(const std::vector<std::string>& args);

}  // namespace kessa::testing
