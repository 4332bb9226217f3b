#include "imagediff/patch_writes.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace imagediff {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;

class PatchedFile final : public toolkit::File {
 public:
  PatchedFile(toolkit::File& original, std::uint64_t original_size, std::vector<PatchWrite> writes, std::uint64_t size)
      : original_(original), original_size_(original_size), writes_(std::move(writes)), size_(size) {}

  toolkit::Result<std::uint64_t> Size() override { return size_; }

  toolkit::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset >= size_) return std::size_t{0};
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - offset));
    const std::span<std::uint8_t> part = into.first(length);
    std::size_t from_original = 0;
    if (offset < original_size_) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, original_size_ - offset));
      auto got = original_.ReadAt(offset, part.first(want));
      if (!got) return got.error();
      if (*got != want) return MakeError(ErrorCode::ShortFile, "the original image changed size while it was read");
      from_original = want;
    }
    std::fill(part.begin() + static_cast<std::ptrdiff_t>(from_original), part.end(), 0);
    // The first write that ends after offset, and every one after it that starts in range.
    auto it = std::upper_bound(writes_.begin(), writes_.end(), offset,
                               [](std::uint64_t value, const PatchWrite& write) { return value < write.end(); });
    const std::uint64_t end = offset + length;
    for (; it != writes_.end() && it->offset < end; ++it) {
      const std::uint64_t first = std::max(offset, it->offset);
      const std::uint64_t last = std::min(end, it->end());
      std::copy(it->bytes.begin() + static_cast<std::ptrdiff_t>(first - it->offset),
                it->bytes.begin() + static_cast<std::ptrdiff_t>(last - it->offset),
                part.begin() + static_cast<std::ptrdiff_t>(first - offset));
    }
    return length;
  }

  toolkit::Status WriteAt(std::uint64_t, std::span<const std::uint8_t>) override {
    return MakeError(ErrorCode::Refused, "the patched view of an image is read only");
  }
  toolkit::Status Flush() override { return toolkit::Ok(); }

 private:
  toolkit::File& original_;
  std::uint64_t original_size_;
  std::vector<PatchWrite> writes_;
  std::uint64_t size_;
};

}  // namespace

std::vector<PatchWrite> ResolvedWrites(const disc::PpfPatch& patch) {
  // Disjoint pieces by offset; each record cuts away what it covers of earlier ones.
  std::map<std::uint64_t, std::vector<std::uint8_t>> pieces;
  for (const disc::PpfRecord& record : patch.records) {
    if (record.bytes.empty()) continue;
    const std::uint64_t start = record.offset, end = record.end();
    auto it = pieces.lower_bound(start);
    if (it != pieces.begin()) {
      auto before = std::prev(it);
      const std::uint64_t before_end = before->first + before->second.size();
      if (before_end > start) {
        // Keep the part after the record, then cut the piece at the record's start.
        if (before_end > end) {
          pieces.emplace(end, std::vector<std::uint8_t>(before->second.begin() + static_cast<std::ptrdiff_t>(end - before->first),
                                                        before->second.end()));
        }
        before->second.resize(static_cast<std::size_t>(start - before->first));
      }
    }
    it = pieces.lower_bound(start);
    while (it != pieces.end() && it->first < end) {
      const std::uint64_t piece_end = it->first + it->second.size();
      if (piece_end > end) {
        pieces.emplace(end, std::vector<std::uint8_t>(it->second.begin() + static_cast<std::ptrdiff_t>(end - it->first),
                                                      it->second.end()));
      }
      it = pieces.erase(it);
    }
    pieces.emplace(start, record.bytes);
  }
  std::vector<PatchWrite> writes;
  writes.reserve(pieces.size());
  for (auto& [offset, bytes] : pieces) {
    if (!bytes.empty()) writes.push_back({offset, std::move(bytes)});
  }
  return writes;
}

std::unique_ptr<toolkit::File> PatchedView(toolkit::File& original, std::uint64_t original_size,
                                           std::vector<PatchWrite> writes, std::uint64_t size) {
  return std::make_unique<PatchedFile>(original, original_size, std::move(writes), size);
}

}  // namespace imagediff
