// A byte buffer that starts on a memory page and is kept for reuse: the kernel copies
// to and from page-aligned buffers much faster, and one allocation serves every chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace toolkit {

class AlignedBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  AlignedBuffer() = default;
  explicit AlignedBuffer(std::size_t bytes) { First(bytes); }
  AlignedBuffer(AlignedBuffer&& other) noexcept { *this = std::move(other); }
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    storage_ = std::move(other.storage_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // The first bytes of the buffer, grown first when it is smaller; growing drops what it
  // held, so a caller fills what it asks for.
  std::span<std::uint8_t> First(std::size_t bytes) {
    if (bytes > size_) {
      // Over-allocated by a page less one byte, so that a page boundary falls inside; the
      // plain array form frees the same way on every platform.
      storage_.reset();
      storage_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes + kAlignment - 1);
      const auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
      data_ = storage_.get() + ((kAlignment - address % kAlignment) % kAlignment);
      size_ = bytes;
    }
    return {data_, bytes};
  }

  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> storage_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace toolkit
