// Win32 backend of the file interface: CreateFileW with the tools' access and share modes.
#include <windows.h>

#include <algorithm>
#include <string>

#include "toolkit/file.h"

namespace toolkit {
namespace {

std::string Reason(const std::filesystem::path& path) {
  return PathText(path) + " (Windows error " + std::to_string(GetLastError()) + ")";
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  const bool plain = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                               FILE_ATTRIBUTE_DEVICE)) == 0;
  return {info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow,
          info.nNumberOfLinks, plain};
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFF'FFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Locks the writer's byte for this handle; false when another handle holds it. A file
// system without byte-range locks leaves the share mode alone to keep writers apart.
bool LockWriterByte(HANDLE handle) {
  OVERLAPPED at = At(kWriterLockOffset);
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
  return GetLastError() != ERROR_LOCK_VIOLATION;
}

void UnlockWriterByte(HANDLE handle) {
  OVERLAPPED at = At(kWriterLockOffset);
  UnlockFileEx(handle, 0, 1, 0, &at);
}

class Win32File final : public File {
 public:
  Win32File(HANDLE handle, std::filesystem::path path, bool writer_locked)
      : handle_(handle), path_(std::move(path)), writer_locked_(writer_locked) {}
  ~Win32File() override {
    // Given back at once: the system frees a lock left at close only when it gets to it.
    if (writer_locked_) UnlockWriterByte(handle_);
    CloseHandle(handle_);
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  Result<std::uint64_t> Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) return MakeError(ErrorCode::ReadFailed, Reason(path_));
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  // Reads and writes name their offset (OVERLAPPED on a synchronous handle) instead of
  // moving the shared file pointer, so several threads may use one file at once.
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t done = 0;
    while (done < into.size()) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size() - done, 1u << 30));
      OVERLAPPED at = At(offset + done);
      DWORD got = 0;
      if (!ReadFile(handle_, into.data() + done, want, &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return MakeError(ErrorCode::ReadFailed, Reason(path_));
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    std::size_t done = 0;
    while (done < from.size()) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(from.size() - done, 1u << 30));
      OVERLAPPED at = At(offset + done);
      DWORD put = 0;
      if (!WriteFile(handle_, from.data() + done, want, &put, &at) || put == 0) {
        return MakeError(ErrorCode::WriteFailed, Reason(path_));
      }
      done += put;
    }
    return Ok();
  }

  bool AllowsConcurrentAccess() const override { return true; }

  Status Flush() override {
    if (!FlushFileBuffers(handle_)) return MakeError(ErrorCode::WriteFailed, Reason(path_));
    return Ok();
  }

  Result<FileIdentity> Identity() override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) return MakeError(ErrorCode::ReadFailed, Reason(path_));
    return IdentityOf(info);
  }

  Status Resize(std::uint64_t size) override {
    if (Status moved = MoveTo(size); !moved) return moved;
    if (!SetEndOfFile(handle_)) return MakeError(ErrorCode::WriteFailed, Reason(path_));
    return Ok();
  }

 private:
  Status MoveTo(std::uint64_t offset) {
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN)) {
      return MakeError(ErrorCode::SeekFailed, Reason(path_));
    }
    return Ok();
  }

  HANDLE handle_;
  std::filesystem::path path_;
  bool writer_locked_;
};

}  // namespace

Result<FileIdentity> IdentityOfName(const std::filesystem::path& path) {
  // The name itself: a link or reparse point is looked at, not followed.
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return MakeError(ErrorCode::OpenFailed, Reason(path));
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL got = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!got) return MakeError(ErrorCode::OpenFailed, Reason(path));
  return IdentityOf(info);
}

// NTFS records a new file's name in its own log, flushed with the file.
Status FlushFolderOf(const std::filesystem::path& /*path*/) { return Ok(); }

Result<std::unique_ptr<File>> OpenFile(const std::filesystem::path& path, FileAccess access) {
  DWORD desired = GENERIC_READ;
  DWORD share = FILE_SHARE_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (access) {
    case FileAccess::ReadShared: break;
    // An image is inspected beside the program that holds it for writing.
    case FileAccess::ReadImage: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    case FileAccess::ReadWriteImage: desired = GENERIC_READ | GENERIC_WRITE; break;
    case FileAccess::ReadWriteCreate:
      desired = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    case FileAccess::CreateExclusive:
      desired = GENERIC_WRITE;
      share = 0;
      disposition = CREATE_ALWAYS;
      break;
    case FileAccess::CreateNew:
      desired = GENERIC_READ | GENERIC_WRITE;
      // A file made under a name of its own is renamed into place while still open.
      share = FILE_SHARE_READ | FILE_SHARE_DELETE;
      disposition = CREATE_NEW;
      break;
    case FileAccess::ReadWriteSideFile: desired = GENERIC_READ | GENERIC_WRITE; break;
    case FileAccess::ReadSideFile: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
  }
  // A side file is opened as the name itself, so a reparse point planted there is seen.
  const bool side_file = access == FileAccess::ReadWriteSideFile || access == FileAccess::ReadSideFile;
  const DWORD flags = side_file ? FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL;
  HANDLE handle = CreateFileW(path.c_str(), desired, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (access == FileAccess::CreateNew &&
        (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
      return MakeError(ErrorCode::OpenFailed, PathText(path) + " already exists (left by an interrupted run, or not "
                                                               "ours); it was not touched: remove it and try again");
    }
    // The share mode refuses a second writer with a sharing violation.
    if (access == FileAccess::ReadWriteImage && GetLastError() == ERROR_SHARING_VIOLATION) {
      return MakeError(ErrorCode::OpenFailed, InUseText(path));
    }
    return MakeError(ErrorCode::OpenFailed, Reason(path));
  }
  const bool writer = access == FileAccess::ReadWriteImage;
  // Under Wine the share mode is invisible to native programs; the byte lock is not.
  if (writer && !LockWriterByte(handle)) {
    CloseHandle(handle);
    return MakeError(ErrorCode::OpenFailed, InUseText(path));
  }
  auto file = std::make_unique<Win32File>(handle, path, writer);
  if (side_file) {
    auto identity = file->Identity();
    if (!identity) return identity.error();
    if (!identity->regular || identity->links != 1) {
      return MakeError(ErrorCode::OpenFailed, PathText(path) +
                                                  (identity->regular ? " has other names (hard links)"
                                                                     : " is a link or not a plain file") +
                                                  ", so it is not a file kessa made; it was not touched");
    }
  }
  return std::unique_ptr<File>(std::move(file));
}

bool IsHeldByWriter(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // A shared lock is refused only where a writer holds the byte.
  OVERLAPPED at = At(kWriterLockOffset);
  bool held = false;
  if (LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    UnlockWriterByte(handle);
  } else {
    held = GetLastError() == ERROR_LOCK_VIOLATION;
  }
  CloseHandle(handle);
  return held;
}

}  // namespace toolkit
