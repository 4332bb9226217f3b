#include "toolkit/file.h"

namespace toolkit {

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

Status File::Resize(std::uint64_t /*size*/) {
  return MakeError(ErrorCode::WriteFailed, "this file cannot change its size");
}

Result<std::unique_ptr<File>> OpenFileWith(const FileOpener& opener, const std::filesystem::path& path,
                                           FileAccess access) {
  return opener ? opener(path, access) : OpenFile(path, access);
}

std::string InUseText(const std::filesystem::path& path) {
  return PathText(path) + " is in use by another program";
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

namespace {

Status WriteAndFlush(const std::filesystem::path& path, const std::function<Status(File&)>& write) {
  auto file = OpenFile(path, FileAccess::CreateExclusive);
  if (!file) return file.error();
  if (Status written = write(**file); !written) return written;
  return (*file)->Flush();
}

}  // namespace

Status WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return WriteWholeFileWith(path, [bytes](File& file) { return file.WriteAt(0, bytes); });
}

Status WriteWholeFileWith(const std::filesystem::path& path, const std::function<Status(File&)>& bytes) {
  std::error_code ignored;
  // Only a plain file is replaced; a new file, a device or a link is written directly.
  const bool plain_file = std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored));
  if (!plain_file) return WriteAndFlush(path, bytes);

  // An existing file must be one we may write, and is replaced only once the new
  // content is safely on disk, so a failed write (a full disk) never truncates it.
  if (auto probe = OpenFile(path, FileAccess::ReadWriteImage); !probe) return probe.error();
  std::filesystem::path fresh = path;
  fresh += ".kessa-new";
  if (Status written = WriteAndFlush(fresh, bytes); !written) {
    std::filesystem::remove(fresh, ignored);
    return written;
  }
  const auto permissions = std::filesystem::status(path, ignored).permissions();
  std::filesystem::permissions(fresh, permissions, ignored);
  std::error_code renamed;
  std::filesystem::rename(fresh, path, renamed);
  if (renamed) {
    std::filesystem::remove(fresh, ignored);
    return MakeError(ErrorCode::OpenFailed, PathText(path) + " cannot be replaced (" + renamed.message() + ")");
  }
  return Ok();
}

}  // namespace toolkit
