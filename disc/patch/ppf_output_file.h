// A patch file written as a stream: into a new file beside the target, which replaces
// the target only once everything is written and flushed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "toolkit/file.h"

namespace disc {

// Where a patch's bytes go as they are made.
class PpfByteSink {
 public:
  virtual ~PpfByteSink() = default;
  virtual toolkit::Status Append(std::span<const std::uint8_t> bytes) = 0;
  // Everything is written: make it last.
  virtual toolkit::Status Commit() = 0;
  // Bytes appended so far.
  virtual std::uint64_t size() const = 0;
};

class PpfOutputFile final : public PpfByteSink {
 public:
  static toolkit::Result<std::unique_ptr<PpfOutputFile>> Create(const std::filesystem::path& target);
  // Removes the file beside the target unless Commit succeeded.
  ~PpfOutputFile() override;
  PpfOutputFile(const PpfOutputFile&) = delete;
  PpfOutputFile& operator=(const PpfOutputFile&) = delete;

  // Bytes are gathered and written in large pieces.
  toolkit::Status Append(std::span<const std::uint8_t> bytes) override;
  // Writes the rest, flushes and renames the new file over the target.
  toolkit::Status Commit() override;
  std::uint64_t size() const override { return written_ + pending_.size(); }

 private:
  PpfOutputFile(std::unique_ptr<toolkit::File> file, toolkit::FileIdentity identity, std::filesystem::path target,
                std::filesystem::path fresh)
      : file_(std::move(file)), identity_(identity), target_(std::move(target)), fresh_(std::move(fresh)) {}
  toolkit::Status WritePending();

  std::unique_ptr<toolkit::File> file_;
  toolkit::FileIdentity identity_;  // of the new file, checked before it is renamed
  std::filesystem::path target_;
  std::filesystem::path fresh_;
  std::vector<std::uint8_t> pending_;
  std::uint64_t written_ = 0;
  bool committed_ = false;
};

}  // namespace disc
