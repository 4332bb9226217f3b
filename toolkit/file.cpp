#include "toolkit/file.h"

namespace toolkit {

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  auto file = OpenFile(path, FileAccess::ReadShared);
  if (!file) return file.error();
  auto size = (*file)->Size();
  if (!size) return size.error();
  if (*size > std::uint64_t{1} << 31) {
    return MakeError(ErrorCode::OutOfRange, PathText(path) + " is too large to read whole");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  auto got = (*file)->ReadAt(0, bytes);
  if (!got) return got.error();
  bytes.resize(*got);
  return bytes;
}

Status WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  auto file = OpenFile(path, FileAccess::CreateExclusive);
  if (!file) return file.error();
  if (Status written = (*file)->WriteAt(0, bytes); !written) return written;
  return (*file)->Flush();
}

}  // namespace toolkit
