#include "toolkit/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace toolkit {
namespace {

std::FILE* OpenStream(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

// Files are read whole up to this size; nothing the tools read comes near it.
constexpr std::uint64_t kLargestWholeFile = std::uint64_t{1} << 31;
constexpr std::size_t kReadChunk = std::size_t{1} << 20;

Error TooLarge(const std::string& name) {
  return MakeError(ErrorCode::OutOfRange, name + " is too large to read whole");
}

// Reads a stream that has no size of its own (standard input, a pipe) to its end.
Result<std::vector<std::uint8_t>> ReadStreamToEnd(std::FILE* stream, const std::string& name) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> chunk(kReadChunk);
  while (true) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stream);
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (bytes.size() > kLargestWholeFile) return TooLarge(name);
    if (got < chunk.size()) break;
  }
  if (std::ferror(stream)) return MakeError(ErrorCode::ReadFailed, name + " (" + std::strerror(errno) + ")");
  return bytes;
}

}  // namespace

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

Status File::Resize(std::uint64_t /*size*/) {
  return MakeError(ErrorCode::WriteFailed, "this file cannot change its size");
}

Result<FileIdentity> File::Identity() {
  return MakeError(ErrorCode::ReadFailed, "this file has no identity on the disk");
}

Status RenameCreated(const FileIdentity& created, const std::filesystem::path& from, const std::filesystem::path& to) {
  auto named = IdentityOfName(from);
  if (!named || !named->regular || !named->SameFile(created)) {
    return MakeError(ErrorCode::OpenFailed, PathText(from) + " was replaced by another file while it was written; " +
                                                PathText(to) + " was left as it was");
  }
  std::error_code renamed;
  std::filesystem::rename(from, to, renamed);
  if (renamed) {
    return MakeError(ErrorCode::OpenFailed, PathText(to) + " cannot be replaced (" + renamed.message() + ")");
  }
  return Ok();
}

Result<std::unique_ptr<File>> OpenFileWith(const FileOpener& opener, const std::filesystem::path& path,
                                           FileAccess access) {
  return opener ? opener(path, access) : OpenFile(path, access);
}

std::string InUseText(const std::filesystem::path& path) {
  return PathText(path) + " is in use by another program";
}

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  if (path == "-") return ReadStreamToEnd(stdin, "standard input");
  std::error_code ignored;
  const auto kind = std::filesystem::status(path, ignored).type();
  if (kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::directory &&
      kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::none) {
    // A pipe or a device reports no size worth trusting and cannot be read by position;
    // it is opened once only, so the program at its other end sees one reader.
    std::FILE* stream = OpenStream(path);
    if (stream == nullptr) return MakeError(ErrorCode::OpenFailed, PathText(path) + " (" + std::strerror(errno) + ")");
    auto bytes = ReadStreamToEnd(stream, PathText(path));
    std::fclose(stream);
    return bytes;
  }
  auto file = OpenFile(path, FileAccess::ReadShared);
  if (!file) return file.error();
  // The reported size is only a first guess: read on until the file ends.
  auto size = (*file)->Size();
  if (!size) return size.error();
  if (*size > kLargestWholeFile) return TooLarge(PathText(path));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size) + kReadChunk);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      if (bytes.size() > kLargestWholeFile) return TooLarge(PathText(path));
      bytes.resize(bytes.size() + kReadChunk);
    }
    auto got = (*file)->ReadAt(filled, std::span(bytes).subspan(filled));
    if (!got) return got.error();
    if (*got == 0) break;
    filled += *got;
  }
  bytes.resize(filled);
  return bytes;
}

namespace {

using FileWriter = std::function<Status(File&)>;

Status WriteAndFlush(const std::filesystem::path& path, const FileWriter& write) {
  auto file = OpenFile(path, FileAccess::CreateExclusive);
  if (!file) return file.error();
  if (Status written = write(**file); !written) return written;
  return (*file)->Flush();
}

// Creates path, which must not exist yet, fills it and flushes it; returns which file it is.
Result<FileIdentity> CreateAndFill(const std::filesystem::path& path, const FileWriter& write) {
  auto file = OpenFile(path, FileAccess::CreateNew);
  if (!file) return file.error();
  auto identity = (*file)->Identity();
  if (!identity) return identity.error();
  if (Status written = write(**file); !written) return written.error();
  if (Status flushed = (*file)->Flush(); !flushed) return flushed.error();
  return *identity;
}

// One file to write: where, and what fills it.
struct PendingWrite {
  std::filesystem::path path;
  FileWriter write;
};

// Where the new content of path is written before it replaces path.
std::filesystem::path StagedPath(const std::filesystem::path& path) {
  std::filesystem::path staged = path;
  staged += ".kessa-new";
  return staged;
}

// An error about the staged copy, told of the file the user named.
Error NamingTarget(Error error, const std::filesystem::path& target) {
  const std::string staged = PathText(StagedPath(target));
  if (const std::size_t at = error.detail.find(staged); at != std::string::npos) {
    error.detail.replace(at, staged.size(), PathText(target));
  }
  return error;
}

// Writes every file, each new content beside its file before any file is replaced.
Status WriteAll(std::span<const PendingWrite> files) {
  std::error_code ignored;
  std::vector<bool> staged(files.size(), false);
  std::vector<FileIdentity> created(files.size());
  const auto drop_staged = [&] {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (staged[i]) std::filesystem::remove(StagedPath(files[i].path), ignored);
    }
  };
  // Plain files, existing or new, get their new content beside them first, so a failed
  // write (a full disk) or a kill never leaves a truncated file; a device or a link is
  // written directly, and last.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto kind = std::filesystem::symlink_status(files[i].path, ignored).type();
    if (kind == std::filesystem::file_type::regular) {
      // An existing file must be one we may write.
      if (auto probe = OpenFile(files[i].path, FileAccess::ReadWriteImage); !probe) {
        drop_staged();
        // Held by another program or not ours to write: either way it cannot be replaced.
        return MakeError(ErrorCode::OpenFailed, probe.error().detail);
      }
    } else if (kind != std::filesystem::file_type::not_found) {
      continue;
    }
    // Created afresh, never through a file or link already there under that name.
    auto made = CreateAndFill(StagedPath(files[i].path), files[i].write);
    if (!made && made.error().code == ErrorCode::OpenFailed) {
      drop_staged();
      return made.error();
    }
    staged[i] = true;
    if (!made) {
      drop_staged();
      return NamingTarget(made.error(), files[i].path);
    }
    created[i] = *made;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!staged[i]) {
      if (Status written = WriteAndFlush(files[i].path, files[i].write); !written) {
        drop_staged();
        return written;
      }
      continue;
    }
    const std::filesystem::path fresh = StagedPath(files[i].path);
    if (std::filesystem::exists(files[i].path, ignored)) {
      std::filesystem::permissions(fresh, std::filesystem::status(files[i].path, ignored).permissions(), ignored);
    }
    if (Status renamed = RenameCreated(created[i], fresh, files[i].path); !renamed) {
      staged[i] = false;  // whatever now has that name is not ours to remove
      drop_staged();
      return renamed;
    }
    staged[i] = false;
  }
  return Ok();
}

}  // namespace

Status WriteFilesTogether(std::span<const FileContent> files) {
  std::vector<PendingWrite> writes;
  for (const FileContent& file : files) {
    writes.push_back({file.path, [bytes = file.bytes](File& out) { return out.WriteAt(0, bytes); }});
  }
  return WriteAll(writes);
}

Status WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const FileContent file{path, bytes};
  return WriteFilesTogether(std::span(&file, 1));
}

Status WriteWholeFileWith(const std::filesystem::path& path, const std::function<Status(File&)>& write) {
  const PendingWrite file{path, write};
  return WriteAll(std::span(&file, 1));
}

}  // namespace toolkit
