#include "demo/testing/libcdio_tools.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <regex>
#include <sstream>
#include <vector>

#include "disc/image/disc_image.h"
#include "toolkit/file.h"

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#else
#include <sys/wait.h>
#endif

namespace demo::testing {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

CommandResult RunShell(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), got);
  const int status = pclose(pipe);
#ifdef _WIN32
  result.exit_code = status;
#else
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return result;
}

std::string ShellQuote(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (const char c : toolkit::PathText(path)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool HaveProgram(const std::string& name) { return RunShell("command -v " + name).exit_code == 0; }

bool HaveLibcdioTools() {
#ifdef _WIN32
  return false;  // the tools and the shell they are found with are POSIX ones
#else
  return HaveProgram("iso-info") && HaveProgram("iso-read") && HaveProgram("cd-info") && HaveProgram("cd-read");
#endif
}

toolkit::Status WriteUserDataIso(const std::filesystem::path& raw_image, const std::filesystem::path& iso) {
  constexpr std::size_t kRaw = disc::RawSectorLayout::kSectorBytes;
  constexpr std::size_t kUser = disc::RawSectorLayout::kUserDataBytes;
  constexpr std::size_t kBatch = 512;
  auto in = toolkit::OpenFile(raw_image, toolkit::FileAccess::ReadShared);
  if (!in) return in.error();
  auto size = (*in)->Size();
  if (!size) return size.error();
  auto out = toolkit::OpenFile(iso, toolkit::FileAccess::CreateExclusive);
  if (!out) return out.error();
  const std::uint64_t sectors = *size / kRaw;
  std::vector<std::uint8_t> batch(kBatch * kRaw);
  for (std::uint64_t first = 0; first < sectors; first += kBatch) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, sectors - first));
    auto got = (*in)->ReadAt(first * kRaw, std::span(batch.data(), count * kRaw));
    if (!got) return got.error();
    for (std::size_t i = 0; i < count; ++i) {
      const std::span<const std::uint8_t> user(batch.data() + i * kRaw + disc::RawSectorLayout::kHeaderBytes, kUser);
      const bool last = first + i + 1 == sectors;
      if (!last && std::all_of(user.begin(), user.end(), [](std::uint8_t b) { return b == 0; })) continue;
      if (toolkit::Status put = (*out)->WriteAt((first + i) * kUser, user); !put) return put;
    }
  }
  return (*out)->Flush();
}

toolkit::Result<std::filesystem::path> PrepareCueSheet(const std::filesystem::path& raw_image,
                                                       const std::filesystem::path& dir, const std::string& name) {
  const std::filesystem::path bin = dir / (name + ".bin");
  const std::filesystem::path cue = dir / (name + ".cue");
  std::error_code error;
  std::filesystem::remove(bin, error);
  std::filesystem::create_symlink(std::filesystem::absolute(raw_image), bin, error);
  if (error) return toolkit::MakeError(toolkit::ErrorCode::WriteFailed, toolkit::PathText(bin) + ": " + error.message());
  const std::string sheet = "FILE \"" + name + ".bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
  const std::vector<std::uint8_t> bytes(sheet.begin(), sheet.end());
  if (toolkit::Status written = toolkit::WriteWholeFile(cue, bytes); !written) return written.error();
  return cue;
}

std::map<std::string, ListedFile> ParseIsoListing(const std::string& listing) {
  static const std::regex kHeading(R"(^(/.*):\s*$)");
  static const std::regex kEntry(R"(\[LSN\s+(\d+)\]\s+(\d+)\s+.*\s(\S+)\s*$)");
  std::map<std::string, ListedFile> files;
  std::istringstream lines(listing);
  std::string line;
  std::string directory = "/";
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, kHeading)) {
      directory = Lower(match[1].str());
      if (directory.back() != '/') directory += '/';
    } else if (std::regex_search(line, match, kEntry)) {
      const std::string name = Lower(match[3].str());
      if (name == "." || name == "..") continue;
      files[directory + name] = {static_cast<std::uint32_t>(std::stoul(match[1].str())), std::stoull(match[2].str())};
    }
  }
  return files;
}

}  // namespace demo::testing
