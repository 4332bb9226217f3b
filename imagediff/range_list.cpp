/*
 * Keeps a sorted list of inclusive ranges and prints it. Because Add is called in rising order,
 * only the last range can touch a new one.
 */
#include "imagediff/range_list.h"

#include <algorithm>

namespace imagediff {

void RangeList::Add(std::uint64_t first, std::uint64_t last) {
  if (!ranges_.empty() && first <= ranges_.back().last + 1) {
    if (last > ranges_.back().last) {
      // Counts only the values not yet held: with 10-20 held, adding 18-25 counts 21 to 25, which
      // is 5.
      count_ += last - std::max(first, ranges_.back().last + 1) + 1;
      ranges_.back().last = last;
    }
    return;
  }
  count_ += last - first + 1;
  if (ranges_.size() == most_) {
    complete_ = false;
    ranges_.back().last = last;
    return;
  }
  ranges_.push_back({first, last});
}

bool RangeList::Contains(std::uint64_t at) const {
  // Finds the first range that starts past the value; only the one before it can hold the value.
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), at,
                                [](std::uint64_t value, const Range& range) { return value < range.first; });
  return after != ranges_.begin() && std::prev(after)->last >= at;
}

std::string RangesText(const std::vector<Range>& ranges, std::size_t most) {
  if (ranges.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < ranges.size() && i < most; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(ranges[i].first);
    if (ranges[i].last != ranges[i].first) text += "-" + std::to_string(ranges[i].last);
  }
  if (ranges.size() > most) text += " and " + std::to_string(ranges.size() - most) + " more";
  return text;
}

}  // namespace imagediff
