// POSIX backend of the file interface.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "toolkit/file.h"

namespace toolkit {
namespace {

std::string Reason(const std::filesystem::path& path) {
  return PathText(path) + " (" + std::strerror(errno) + ")";
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_nlink), S_ISREG(info.st_mode)};
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Result<std::uint64_t> Size() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return MakeError(ErrorCode::ReadFailed, Reason(path_));
    return static_cast<std::uint64_t>(info.st_size);
  }

  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t done = 0;
    while (done < into.size()) {
      const ssize_t got = ::pread(fd_, into.data() + done, into.size() - done,
                                  static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return MakeError(ErrorCode::ReadFailed, Reason(path_));
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    std::size_t done = 0;
    while (done < from.size()) {
      const ssize_t put = ::pwrite(fd_, from.data() + done, from.size() - done,
                                   static_cast<off_t>(offset + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return MakeError(ErrorCode::WriteFailed, Reason(path_));
      done += static_cast<std::size_t>(put);
    }
    return Ok();
  }

  Status Flush() override {
#ifdef __linux__
    // The data and the size, without waiting for the times to reach the disk too.
    const int flushed = ::fdatasync(fd_);
#else
    const int flushed = ::fsync(fd_);
#endif
    if (flushed != 0 && errno != EINVAL) return MakeError(ErrorCode::WriteFailed, Reason(path_));
    return Ok();
  }

  // pread and pwrite share no file position.
  bool AllowsConcurrentAccess() const override { return true; }

#ifdef __linux__
  void StartWriteback(std::uint64_t offset, std::uint64_t length) override {
    static_cast<void>(::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                                        SYNC_FILE_RANGE_WRITE));
  }
#endif

  Result<FileIdentity> Identity() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return MakeError(ErrorCode::ReadFailed, Reason(path_));
    return IdentityOf(info);
  }

  Status Resize(std::uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return MakeError(ErrorCode::WriteFailed, Reason(path_));
    }
    return Ok();
  }

 private:
  int fd_;
  std::filesystem::path path_;
};

// The record lock on kWriterLockOffset, as l_type asks (F_WRLCK or F_RDLCK).
struct flock WriterByte(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(kWriterLockOffset);
  range.l_len = 1;
  return range;
}

// A file system without record locks (or a kernel without OFD locks) leaves the flock
// alone to keep native writers apart.
bool LacksRecordLocks(int reason) { return reason == EINVAL || reason == ENOLCK || reason == EOPNOTSUPP; }

enum class Lock { Taken, HeldElsewhere, Failed };

// Takes the writer's byte as an OFD lock: it belongs to this open file, like the flock,
// so it lasts while the file is open and no other descriptor's close ends it.
Lock LockWriterByte(int fd) {
#ifdef F_OFD_SETLK
  struct flock range = WriterByte(F_WRLCK);
  while (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return Lock::HeldElsewhere;
    return LacksRecordLocks(errno) ? Lock::Taken : Lock::Failed;
  }
#else
  static_cast<void>(fd);
#endif
  return Lock::Taken;
}

}  // namespace

Result<FileIdentity> IdentityOfName(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return MakeError(ErrorCode::OpenFailed, Reason(path));
  return IdentityOf(info);
}

bool IsHeldByWriter(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = false;
#ifdef F_OFD_GETLK
  struct flock range = WriterByte(F_RDLCK);
  held = ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
#endif
  if (!held && ::flock(fd, LOCK_SH | LOCK_NB) != 0) held = errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

Status FlushFolderOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return MakeError(ErrorCode::WriteFailed, Reason(folder));
  const int flushed = ::fsync(fd);
  const Status status = flushed != 0 && errno != EINVAL ? MakeError(ErrorCode::WriteFailed, Reason(folder)) : Ok();
  ::close(fd);
  return status;
}

Result<std::unique_ptr<File>> OpenFile(const std::filesystem::path& path, FileAccess access) {
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::ReadShared: flags |= O_RDONLY; break;
    case FileAccess::ReadImage: flags |= O_RDONLY | O_NONBLOCK; break;
    // Non-blocking, so that a FIFO given as an image fails instead of waiting for a peer.
    case FileAccess::ReadWriteImage: flags |= O_RDWR | O_NONBLOCK; break;
    case FileAccess::ReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    case FileAccess::CreateExclusive: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case FileAccess::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    // Non-blocking, so that a FIFO planted under the name fails instead of waiting.
    case FileAccess::ReadWriteSideFile: flags |= O_RDWR | O_NOFOLLOW | O_NONBLOCK; break;
    case FileAccess::ReadSideFile: flags |= O_RDONLY | O_NOFOLLOW | O_NONBLOCK; break;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (access == FileAccess::CreateNew && errno == EEXIST) {
      return MakeError(ErrorCode::OpenFailed, PathText(path) + " already exists (left by an interrupted run, or not "
                                                               "ours); it was not touched: remove it and try again");
    }
    const bool side_file = access == FileAccess::ReadWriteSideFile || access == FileAccess::ReadSideFile;
    if (side_file && errno == ELOOP) {
      return MakeError(ErrorCode::OpenFailed, PathText(path) + " is a link, not a file kessa made; it was not touched");
    }
    return MakeError(ErrorCode::OpenFailed, Reason(path));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return MakeError(ErrorCode::OpenFailed, PathText(path) + " is not a file");
  }
  if (access == FileAccess::ReadWriteSideFile || access == FileAccess::ReadSideFile) {
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
      ::close(fd);
      return MakeError(ErrorCode::OpenFailed, PathText(path) + (S_ISREG(info.st_mode) ? " has other names (hard links)"
                                                                                       : " is not a plain file") +
                                                  ", so it is not a file kessa made; it was not touched");
    }
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
      ::close(fd);
      return MakeError(ErrorCode::OpenFailed, Reason(path));
    }
  }
  if (access == FileAccess::ReadWriteImage) {
    // The locks belong to this open file and last while it lives, as the Windows share
    // mode does; a second writer, in this process or another, is refused at once. The
    // flock keeps native writers apart, the byte lock native and Windows ones.
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    const Lock byte = locked == 0 ? LockWriterByte(fd) : Lock::Failed;
    if (locked != 0 || byte != Lock::Taken) {
      const int reason = errno;
      ::close(fd);
      if ((locked != 0 && reason == EWOULDBLOCK) || byte == Lock::HeldElsewhere) {
        return MakeError(ErrorCode::OpenFailed, InUseText(path));
      }
      errno = reason;
      return MakeError(ErrorCode::OpenFailed, Reason(path));
    }
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
      ::close(fd);
      return MakeError(ErrorCode::OpenFailed, Reason(path));
    }
  }
  return std::unique_ptr<File>(std::make_unique<PosixFile>(fd, path));
}

}  // namespace toolkit
