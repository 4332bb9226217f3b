// ImageMagick as the tests' independent reader and writer of pictures: its command-line
// tools run through the shell (POSIX only; elsewhere they count as missing).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace toolkit::testing {

// The standard output of a shell command that succeeded, or nothing.
inline std::optional<std::string> RunCommand(const std::string& command) {
#ifdef _WIN32
  (void)command;
  return std::nullopt;
#else
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  if (::pclose(pipe) != 0) return std::nullopt;
  return output;
#endif
}

inline std::string ShellQuoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// True when identify and convert are ImageMagick's, not a stand-in of the same name.
inline bool HaveImageMagick() {
  for (const char* tool : {"identify", "convert"}) {
    const auto version = RunCommand(std::string(tool) + " -version 2>/dev/null");
    if (!version || version->find("ImageMagick") == std::string::npos) return false;
  }
  return true;
}

// The picture as ImageMagick decodes it: 8-bit red, green, blue, top row first; empty if it fails.
inline std::vector<std::uint8_t> DecodeWithImageMagick(const std::filesystem::path& path) {
  const auto rgb = RunCommand("convert " + ShellQuoted(path) + " -depth 8 rgb:-");
  return rgb ? std::vector<std::uint8_t>(rgb->begin(), rgb->end()) : std::vector<std::uint8_t>{};
}

// Runs "convert ARGS" and says whether it succeeded.
inline bool Convert(const std::string& arguments) { return RunCommand("convert " + arguments + " 2>/dev/null").has_value(); }

}  // namespace toolkit::testing
