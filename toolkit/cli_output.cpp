#include "toolkit/cli_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "toolkit/file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace toolkit::cli {
namespace {

// One system write of at most count bytes; the number written, or -1.
long long WriteSome(int descriptor, const char* data, std::size_t count) {
#ifdef _WIN32
  const unsigned chunk = static_cast<unsigned>(count < (1u << 30) ? count : (1u << 30));
  return _write(descriptor, data, chunk);
#else
  return ::write(descriptor, data, count);
#endif
}

}  // namespace

bool DescriptorBuffer::WriteAll(const char* data, std::size_t count) {
  if (!failure_.empty()) return false;
  while (count > 0) {
    const long long put = WriteSome(descriptor_, data, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failure_ = put < 0 ? std::strerror(errno) : "nothing was written";
      return false;
    }
    data += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool DescriptorBuffer::Drain() {
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return pending == 0 || WriteAll(buffer_.data(), pending);
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorBuffer::xsputn(const char* data, std::streamsize count) {
  const auto size = static_cast<std::size_t>(count);
  if (size == 0) return 0;  // an empty write may come with no buffer at all
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, size);
    pbump(static_cast<int>(count));
    return count;
  }
  if (!Drain() || !WriteAll(data, size)) return 0;
  return count;
}

int DescriptorBuffer::sync() { return Drain() ? 0 : -1; }

bool IsTerminal(int descriptor) {
#ifdef _WIN32
  return _isatty(descriptor) != 0;
#else
  return ::isatty(descriptor) == 1;
#endif
}

bool FinishOutput(Streams io) {
  io.out.flush();
  if (io.out.good()) return true;
  const auto* checked = dynamic_cast<const DescriptorBuffer*>(io.out.rdbuf());
  const std::string reason = checked != nullptr && !checked->failure().empty() ? checked->failure() : "the write failed";
  io.err << "kessa: cannot write to standard output (" << reason << ")\n";
  io.err.flush();
  return false;
}

Status WriteOutputFile(std::string_view argument, std::span<const std::uint8_t> bytes, Streams io) {
  if (argument != kStandardStream) return WriteWholeFile(ArgumentPath(argument), bytes);
  io.out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  io.out.flush();
  if (io.out.good()) return Ok();
  const auto* checked = dynamic_cast<const DescriptorBuffer*>(io.out.rdbuf());
  return MakeError(ErrorCode::WriteFailed, "standard output" + (checked != nullptr && !checked->failure().empty()
                                                                     ? " (" + checked->failure() + ")"
                                                                     : std::string()));
}

Status MakeOutputDirectory(const std::filesystem::path& dir) {
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  std::error_code ignored;
  if (made || !std::filesystem::is_directory(dir, ignored)) {
    return MakeError(ErrorCode::OpenFailed, "cannot make the directory " + PathText(dir) +
                                                (made ? " (" + made.message() + ")" : " (another file has that name)"));
  }
  return Ok();
}

std::string OutputName(std::string_view argument) {
  return argument == kStandardStream ? "standard output" : std::string(argument);
}

Progress::Progress(Streams io, std::string label, std::uint64_t total)
    : err_(io.progress && !io.quiet ? &io.err : nullptr), label_(std::move(label)), total_(total) {}

Progress::~Progress() {
  if (err_ == nullptr || shown_percent_ < 0) return;
  *err_ << '\r' << std::string(line_width_, ' ') << '\r' << std::flush;
}

void Progress::Update(std::uint64_t done) {
  if (err_ == nullptr) return;
  const int percent = total_ == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(done, total_) * 100 / total_);
  if (percent == shown_percent_) return;
  shown_percent_ = percent;
  const std::string line = label_ + ": " + std::to_string(percent) + "%";
  line_width_ = std::max(line_width_, line.size());
  *err_ << '\r' << line << std::flush;
}

}  // namespace toolkit::cli
