// A File held in memory: content an engine made that another reads as a file (a sprite
// file built from pictures), and images for tests and fuzzing without the disk.
#pragma once

#include <algorithm>
#include <vector>

#include "toolkit/file.h"

namespace toolkit {

class MemoryFile final : public File {
 public:
  explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  Result<std::uint64_t> Size() override { return std::uint64_t{bytes_.size()}; }
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset >= bytes_.size()) return std::size_t{0};
    const std::size_t count = std::min<std::size_t>(into.size(), bytes_.size() - static_cast<std::size_t>(offset));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
    return count;
  }
  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    if (offset + from.size() > bytes_.size()) bytes_.resize(static_cast<std::size_t>(offset + from.size()), 0);
    std::copy(from.begin(), from.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    return Ok();
  }
  Status Flush() override { return Ok(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace toolkit
