// Sorted ranges of sectors or bytes, built in increasing order, adjacent ones merged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace imagediff {

struct Range {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  bool operator==(const Range&) const = default;
};

class RangeList {
 public:
  // Past `most` ranges the last one is widened to take the rest, and complete() is false.
  explicit RangeList(std::size_t most = std::numeric_limits<std::size_t>::max()) : most_(most) {}

  // Adds [first, last]; first is never below the first of an earlier call.
  void Add(std::uint64_t first, std::uint64_t last);
  void Add(std::uint64_t at) { Add(at, at); }

  const std::vector<Range>& ranges() const { return ranges_; }
  bool empty() const { return ranges_.empty(); }
  bool complete() const { return complete_; }
  // How many values were added (exact also when the last range was widened).
  std::uint64_t count() const { return count_; }
  bool Contains(std::uint64_t at) const;

 private:
  std::size_t most_;
  std::vector<Range> ranges_;
  std::uint64_t count_ = 0;
  bool complete_ = true;
};

// "16-17, 300" (or "none"); past `most` ranges, how many more there are.
std::string RangesText(const std::vector<Range>& ranges, std::size_t most);

}  // namespace imagediff
