// A small file interface over the platform's calls: positional reads and writes
// with 64-bit offsets, every result checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "toolkit/result.h"

namespace toolkit {

enum class FileAccess {
  ReadShared,        // read only, others may read, the file must exist
  ReadImage,         // read only beside a writer, the file must exist; no lock taken
  ReadWriteImage,    // read and write, others may only read, the file must exist; a second
                     // writer is refused at once (share mode and flock, and kWriterLockOffset)
  ReadWriteCreate,   // read and write, created when missing, never truncated
  CreateExclusive,   // write only, no sharing, created or truncated
  CreateNew,         // read and write, created now: an existing file or link of that name is
                     // refused (a side file we keep beside the user's data is never planted)
  ReadWriteSideFile, // read and write, the file must exist as a regular file with one link,
                     // opened never through a link or reparse point
  ReadSideFile,      // ReadWriteSideFile for reading only, others may write
};

// Which file an open file or a name is: the same device and id are the same file,
// whatever name reaches it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t id = 0;      // inode, or the Windows file index
  std::uint64_t links = 0;   // hard links to it
  bool regular = false;      // a plain file (not a device, pipe, folder or link)
  bool SameFile(const FileIdentity& other) const { return device == other.device && id == other.id; }
};

// Every writer of an image also locks this one byte, with an OFD record lock (POSIX) or
// LockFileEx (Windows). Windows share modes and flock do not see each other under Wine,
// but Wine carries LockFileEx onto a POSIX record lock, so native and Windows programs
// meet here. Far past the end of any image: Windows enforces byte-range locks on reads.
inline constexpr std::uint64_t kWriterLockOffset = std::uint64_t{1} << 62;

class File {
 public:
  virtual ~File() = default;
  // Current size of the file in bytes.
  virtual Result<std::uint64_t> Size() = 0;
  // Reads up to into.size() bytes at offset; returns how many were read (fewer only at the end).
  virtual Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
  // Writes all of from at offset, extending the file (with zero bytes in any gap) as needed.
  virtual Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> from) = 0;
  // Hands written data to the system so that a failure shows up here, not after close.
  virtual Status Flush() = 0;
  // Asks the system to start writing [offset, offset + length) to the disk now, so that a
  // later Flush has less to wait for. Only a hint: a failure shows up in Flush.
  virtual void StartWriteback(std::uint64_t /*offset*/, std::uint64_t /*length*/) {}
  // Whether ReadAt and WriteAt may be called from several threads at once.
  virtual bool AllowsConcurrentAccess() const { return false; }
  // Cuts or extends (with zero bytes) the file to size bytes.
  virtual Status Resize(std::uint64_t size);
  // Which file this is (an open file keeps its identity when its name is replaced).
  virtual Result<FileIdentity> Identity();
};

// Opens path with the given access; implemented once per platform.
Result<std::unique_ptr<File>> OpenFile(const std::filesystem::path& path, FileAccess access);

// Opens files for an engine that may be given another way to open them (a test passes
// one whose files fail on purpose); empty means OpenFile.
using FileOpener = std::function<Result<std::unique_ptr<File>>(const std::filesystem::path&, FileAccess)>;
Result<std::unique_ptr<File>> OpenFileWith(const FileOpener& opener, const std::filesystem::path& path,
                                           FileAccess access);

// Hands the folder holding path to the disk, so that a file just created there is still
// found after a crash; implemented once per platform (nothing to do on Windows).
Status FlushFolderOf(const std::filesystem::path& path);

// Which file path names itself, a link not followed; ErrorCode::OpenFailed when there is none.
Result<FileIdentity> IdentityOfName(const std::filesystem::path& path);

// Renames from to to, only while from still names the file created (this program made it
// and took its identity then): a file swapped in under that name is never moved in place.
Status RenameCreated(const FileIdentity& created, const std::filesystem::path& from, const std::filesystem::path& to);

// Text of the refusal when ReadWriteImage finds the file held by another writer.
std::string InUseText(const std::filesystem::path& path);

// Whether a program, native or Windows, holds path open for writing as ReadWriteImage
// does; false when it cannot tell (no such file, no locks on its file system).
bool IsHeldByWriter(const std::filesystem::path& path);

// The whole content of an existing file, read to its end whatever size it reports, so
// pipes and devices (/dev/stdin) are read in full; "-" is standard input.
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

// Creates path, or replaces an existing file, with bytes, flushed. The new content is
// written in full beside the file first and then renamed over it, so a failure leaves
// the previous file (or no file) in place; a device or a link is written directly.
// ErrorCode::OpenFailed when a file cannot be created or replaced (missing directory,
// no rights, held by another program), ErrorCode::WriteFailed when a write fails.
Status WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The same for content written in pieces: write fills the new file through the File it
// is given (writing from offset 0 on), and the file replaces path only when it succeeded.
Status WriteWholeFileWith(const std::filesystem::path& path, const std::function<Status(File&)>& write);

struct FileContent {
  std::filesystem::path path;
  std::span<const std::uint8_t> bytes;
};

// WriteWholeFile for several files at once: every new content is written beside its file
// before any file is replaced, so a failed write leaves all the previous files as they were.
Status WriteFilesTogether(std::span<const FileContent> files);

// Display form of a path for messages (UTF-8).
std::string PathText(const std::filesystem::path& path);

}  // namespace toolkit
