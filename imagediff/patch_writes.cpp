/*
 * Serves an image with a patch laid over it, composing the bytes as they are read, so the original
 * is never written. ReadAt cuts a request at the patched size, then fills the caller's buffer
 * directly for a rising patch, or copies out of one held stretch for any other. Both ways go
 * through ReadPatched, which lays the patch over the original's bytes. The view only refers to the
 * original file and the patch, so both must outlive it.
 */
#include "imagediff/patch_writes.h"

#include <algorithm>

#include "toolkit/aligned_buffer.h"

namespace imagediff {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;

// Bytes of the patched image a patch whose records do not rise is resolved for at once:
// each such stretch costs a reading of the whole patch.
constexpr std::size_t kStretchBytes = std::size_t{16} << 20;

class PatchedFile final : public toolkit::File {
 public:
  PatchedFile(toolkit::File& original, std::uint64_t original_size, const ResolvedPatch& patch, std::uint64_t size)
      : original_(original), original_size_(original_size), patch_(patch), size_(size) {}

  toolkit::Result<std::uint64_t> Size() override { return size_; }

  toolkit::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset >= size_) return std::size_t{0};
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - offset));
    if (patch_.rising()) {
      if (toolkit::Status read = ReadPatched(offset, into.first(length)); !read) return read.error();
      return length;
    }
    // Through the stretch held, read again where the bytes asked lie outside it.
    for (std::size_t done = 0; done < length;) {
      const std::uint64_t at = offset + done;
      // held_ starts empty, so the first read loads a stretch even at offset 0. A read that
      // crosses the stretch's end takes two turns: 100 bytes asked 40 before the end copy 40, then
      // load the next stretch for the other 60.
      if (at < held_at_ || at >= held_at_ + held_.size()) {
        held_at_ = at;
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kStretchBytes, size_ - at));
        held_ = buffer_.First(size);
        if (toolkit::Status read = ReadPatched(at, held_); !read) {
          // held_at_ has already moved and the buffer may be half filled, so the stretch is
          // dropped and the next read loads it again.
          held_ = {};
          return read.error();
        }
      }
      const auto from = static_cast<std::size_t>(at - held_at_);
      const std::size_t count = std::min(length - done, held_.size() - from);
      std::copy_n(held_.begin() + static_cast<std::ptrdiff_t>(from), count, into.begin() + static_cast<std::ptrdiff_t>(done));
      done += count;
    }
    return length;
  }

  toolkit::Status WriteAt(std::uint64_t, std::span<const std::uint8_t>) override {
    return MakeError(ErrorCode::Refused, "the patched view of an image is read only");
  }
  toolkit::Status Flush() override { return toolkit::Ok(); }

 private:
  // The original's bytes of part (zero past its end) with the patch's over them.
  toolkit::Status ReadPatched(std::uint64_t offset, std::span<std::uint8_t> part) {
    std::size_t from_original = 0;
    if (offset < original_size_) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(part.size(), original_size_ - offset));
      auto got = original_.ReadAt(offset, part.first(want));
      if (!got) return got.error();
      if (*got != want) return MakeError(ErrorCode::ShortFile, "the original image changed size while it was read");
      from_original = want;
    }
    // Must come before Overlay, which leaves the bytes no record writes as they are: a reused
    // buffer's old contents would show there. With an original of 100 bytes, a part of 20 at 90
    // gets 10 bytes read and 10 zeros.
    std::fill(part.begin() + static_cast<std::ptrdiff_t>(from_original), part.end(), 0);
    auto overlaid = patch_.Overlay(offset, part);
    if (!overlaid) return overlaid.error();
    return toolkit::Ok();
  }

  toolkit::File& original_;
  std::uint64_t original_size_;
  const ResolvedPatch& patch_;
  std::uint64_t size_;
  toolkit::AlignedBuffer buffer_;
  std::span<std::uint8_t> held_;
  std::uint64_t held_at_ = 0;
};

}  // namespace

std::unique_ptr<toolkit::File> PatchedView(toolkit::File& original, std::uint64_t original_size,
                                           const ResolvedPatch& patch, std::uint64_t size) {
  return std::make_unique<PatchedFile>(original, original_size, patch, size);
}

}  // namespace imagediff
