// A byte buffer that starts on a memory page and is kept for reuse: the kernel copies
// to and from page-aligned buffers much faster, and one allocation serves every chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

namespace toolkit {

class AlignedBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  AlignedBuffer() = default;
  explicit AlignedBuffer(std::size_t bytes) { First(bytes); }
  ~AlignedBuffer() { Release(); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  AlignedBuffer(AlignedBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }

  // The first bytes of the buffer, grown first when it is smaller; growing drops what it
  // held, so a caller fills what it asks for.
  std::span<std::uint8_t> First(std::size_t bytes) {
    if (bytes > size_) {
      Release();
      data_ = static_cast<std::uint8_t*>(::operator new(bytes, std::align_val_t{kAlignment}));
      size_ = bytes;
    }
    return {data_, bytes};
  }

  std::size_t size() const { return size_; }

 private:
  void Release() {
    if (data_ != nullptr) ::operator delete(data_, std::align_val_t{kAlignment});
    data_ = nullptr;
    size_ = 0;
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace toolkit
