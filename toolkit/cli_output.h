// Checked standard output for the command line: every write and flush examined, the
// reason of the first failure kept; binary-safe streams on Windows; "-" as a file name;
// progress lines on a terminal only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>

#include "toolkit/command_line.h"
#include "toolkit/result.h"

namespace toolkit::cli {

// A stream buffer over a file descriptor (1 or 2) whose writes are all checked: after the
// first failure it refuses everything, so the stream goes bad, and failure() says why.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int descriptor) : descriptor_(descriptor) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  ~DescriptorBuffer() override { Drain(); }
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // Why a write failed ("No space left on device"); empty while every write succeeded.
  const std::string& failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  bool Drain();
  bool WriteAll(const char* data, std::size_t count);

  int descriptor_;
  std::string failure_;
  std::array<char, 1 << 16> buffer_{};
};

// True when the descriptor (0, 1 or 2) is a terminal.
bool IsTerminal(int descriptor);

// Flushes io.out; when it or any earlier write failed, reports "kessa: cannot write to
// standard output (REASON)" on io.err and returns false.
bool FinishOutput(Streams io);

// Writes bytes where an output argument names: a file, replaced only once the new content
// is written beside it, or standard output (io.out) for "-".
Status WriteOutputFile(std::string_view argument, std::span<const std::uint8_t> bytes, Streams io);

// Creates dir and its parents as needed for a command that writes files into it; an
// existing directory is fine, anything else at that path is refused.
Status MakeOutputDirectory(const std::filesystem::path& dir);

// The text of an output argument for messages: "standard output" for "-".
std::string OutputName(std::string_view argument);

// A progress line on standard error, redrawn in place while a long operation runs and
// cleared when it ends; silent unless io.progress (a terminal, and no -q).
class Progress {
 public:
  Progress(Streams io, std::string label, std::uint64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // done of total units finished; redraws when the whole percentage changes.
  void Update(std::uint64_t done);

 private:
  std::ostream* err_;  // null when silent
  std::string label_;
  std::uint64_t total_;
  int shown_percent_ = -1;
  std::size_t line_width_ = 0;
};

}  // namespace toolkit::cli
