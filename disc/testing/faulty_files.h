// Files that fail on purpose, for the write path's fault tests: a process killed at its
// n-th change (that change torn, nothing after it reaching the disk) or a disk that fills.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "toolkit/file.h"

namespace disc::testing {

// Counts the changes (writes, flushes, resizes) made through every file it opens and
// "kills" the process at change number kill_at: that write lands up to the 512-byte
// boundary of the file nearest below its middle (a killed write or a failing disk stops
// at such a boundary), and every later change fails. Reads keep working, as they would
// for the next process.
class KillSwitch {
 public:
  explicit KillSwitch(std::optional<std::uint64_t> kill_at) : kill_at_(kill_at) {}

  toolkit::FileOpener Opener() {
    return [this](const std::filesystem::path& path, toolkit::FileAccess access)
               -> toolkit::Result<std::unique_ptr<toolkit::File>> {
      auto file = toolkit::OpenFile(path, access);
      if (!file) return file.error();
      return std::unique_ptr<toolkit::File>(std::make_unique<Faulty>(std::move(*file), *this));
    };
  }
  bool killed() const {
    std::lock_guard lock(mutex_);
    return killed_;
  }
  std::uint64_t changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
  }

 private:
  // True when this change may happen; false when the process is dead or dies now.
  // Changes may come from several threads of one edit at once.
  bool Allow(bool& dies_now) {
    std::lock_guard lock(mutex_);
    dies_now = false;
    if (killed_) return false;
    if (kill_at_ && changes_ == *kill_at_) {
      killed_ = dies_now = true;
      return false;
    }
    ++changes_;
    return true;
  }

  class Faulty final : public toolkit::File {
   public:
    Faulty(std::unique_ptr<toolkit::File> inner, KillSwitch& owner) : inner_(std::move(inner)), owner_(owner) {}
    toolkit::Result<std::uint64_t> Size() override { return inner_->Size(); }
    bool AllowsConcurrentAccess() const override { return inner_->AllowsConcurrentAccess(); }
    toolkit::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
      return inner_->ReadAt(offset, into);
    }
    toolkit::Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
      bool dies_now = false;
      if (owner_.Allow(dies_now)) return inner_->WriteAt(offset, from);
      if (dies_now) {
        const std::uint64_t middle = (offset + from.size() / 2) / 512 * 512;
        if (middle > offset) static_cast<void>(inner_->WriteAt(offset, from.first(static_cast<std::size_t>(middle - offset))));
      }
      return Killed();
    }
    toolkit::Result<toolkit::FileIdentity> Identity() override { return inner_->Identity(); }
    toolkit::Status Flush() override {
      bool dies_now = false;
      return owner_.Allow(dies_now) ? inner_->Flush() : Killed();
    }
    toolkit::Status Resize(std::uint64_t size) override {
      bool dies_now = false;
      return owner_.Allow(dies_now) ? inner_->Resize(size) : Killed();
    }

   private:
    static toolkit::Status Killed() { return toolkit::MakeError(toolkit::ErrorCode::WriteFailed, "killed"); }
    std::unique_ptr<toolkit::File> inner_;
    KillSwitch& owner_;
  };

  mutable std::mutex mutex_;
  std::optional<std::uint64_t> kill_at_;
  std::uint64_t changes_ = 0;
  bool killed_ = false;
};

// Opens files normally, but one whose name holds suffix (a journal and the file it is made
// in first) sits on a disk with room
// for only `room` more bytes past its size at open: a write beyond fails, as on a full
// disk, after storing what fits.
inline toolkit::FileOpener FullDiskFor(std::string suffix, std::uint64_t room) {
  class Full final : public toolkit::File {
   public:
    Full(std::unique_ptr<toolkit::File> inner, std::uint64_t limit) : inner_(std::move(inner)), limit_(limit) {}
    toolkit::Result<std::uint64_t> Size() override { return inner_->Size(); }
    bool AllowsConcurrentAccess() const override { return inner_->AllowsConcurrentAccess(); }
    toolkit::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
      return inner_->ReadAt(offset, into);
    }
    toolkit::Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
      if (offset + from.size() <= limit_) return inner_->WriteAt(offset, from);
      if (offset < limit_) static_cast<void>(inner_->WriteAt(offset, from.first(limit_ - offset)));
      return toolkit::MakeError(toolkit::ErrorCode::WriteFailed, "No space left on device");
    }
    toolkit::Status Flush() override { return inner_->Flush(); }
    toolkit::Status Resize(std::uint64_t size) override { return inner_->Resize(size); }
    toolkit::Result<toolkit::FileIdentity> Identity() override { return inner_->Identity(); }

   private:
    std::unique_ptr<toolkit::File> inner_;
    std::uint64_t limit_;
  };
  return [suffix, room](const std::filesystem::path& path, toolkit::FileAccess access)
             -> toolkit::Result<std::unique_ptr<toolkit::File>> {
    auto file = toolkit::OpenFile(path, access);
    if (!file) return file.error();
    const std::string name = path.string();
    if (name.find(suffix) == std::string::npos) return file;
    auto size = (*file)->Size();
    if (!size) return size.error();
    return std::unique_ptr<toolkit::File>(std::make_unique<Full>(std::move(*file), *size + room));
  };
}

// A file that hands every call to the one it wraps; the test files below change a few.
class ForwardingFile : public toolkit::File {
 public:
  explicit ForwardingFile(std::unique_ptr<toolkit::File> inner) : inner_(std::move(inner)) {}
  toolkit::Result<std::uint64_t> Size() override { return inner_->Size(); }
  bool AllowsConcurrentAccess() const override { return inner_->AllowsConcurrentAccess(); }
  toolkit::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    return inner_->ReadAt(offset, into);
  }
  toolkit::Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    return inner_->WriteAt(offset, from);
  }
  toolkit::Status Flush() override { return inner_->Flush(); }
  toolkit::Status Resize(std::uint64_t size) override { return inner_->Resize(size); }
  toolkit::Result<toolkit::FileIdentity> Identity() override { return inner_->Identity(); }

 private:
  std::unique_ptr<toolkit::File> inner_;
};

// Opens files normally, but their flushes return at once: for tests that run an edit
// thousands of times and look only at the bytes, never at what a crash would keep.
inline toolkit::FileOpener FreeFlushes() {
  class Unflushed final : public ForwardingFile {
   public:
    using ForwardingFile::ForwardingFile;
    toolkit::Status Flush() override { return toolkit::Ok(); }
  };
  return [](const std::filesystem::path& path, toolkit::FileAccess access)
             -> toolkit::Result<std::unique_ptr<toolkit::File>> {
    auto file = toolkit::OpenFile(path, access);
    if (!file) return file.error();
    return std::unique_ptr<toolkit::File>(std::make_unique<Unflushed>(std::move(*file)));
  };
}

// Opens files normally and counts in *flushes the flushes of those whose name holds suffix.
inline toolkit::FileOpener CountingFlushesOf(std::string suffix, std::shared_ptr<int> flushes) {
  class Counted final : public ForwardingFile {
   public:
    Counted(std::unique_ptr<toolkit::File> inner, std::shared_ptr<int> flushes)
        : ForwardingFile(std::move(inner)), flushes_(std::move(flushes)) {}
    toolkit::Status Flush() override {
      ++*flushes_;
      return ForwardingFile::Flush();
    }

   private:
    std::shared_ptr<int> flushes_;
  };
  return [suffix, flushes](const std::filesystem::path& path, toolkit::FileAccess access)
             -> toolkit::Result<std::unique_ptr<toolkit::File>> {
    auto file = toolkit::OpenFile(path, access);
    if (!file || path.string().find(suffix) == std::string::npos) return file;
    return std::unique_ptr<toolkit::File>(std::make_unique<Counted>(std::move(*file), flushes));
  };
}

}  // namespace disc::testing
