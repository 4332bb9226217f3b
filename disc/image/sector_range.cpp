#include "disc/image/sector_range.h"

#include <algorithm>

#include "toolkit/json_writer.h"

namespace disc {

void MergeRanges(std::vector<SectorRange>& ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const SectorRange& a, const SectorRange& b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (const SectorRange& range : ranges) {
    if (kept > 0 && range.first <= ranges[kept - 1].last + 1) {
      ranges[kept - 1].last = std::max(ranges[kept - 1].last, range.last);
    } else {
      ranges[kept++] = range;
    }
  }
  ranges.resize(kept);
}

void SectorRangeList::Add(std::uint64_t first, std::uint64_t last) {
  if (!ranges_.empty() && first <= ranges_.back().last + 1) {
    if (last > ranges_.back().last) {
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

bool SectorRangeList::Contains(std::uint64_t at) const {
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), at,
                                [](std::uint64_t value, const SectorRange& range) { return value < range.first; });
  return after != ranges_.begin() && std::prev(after)->last >= at;
}

std::string SectorRunText(std::uint64_t first, std::uint64_t count) {
  if (count <= 1) return "sector " + std::to_string(first);
  return "sectors " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

std::string SectorCountText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " sector" : " sectors");
}

std::string RangeText(const SectorRange& range) {
  if (range.first == range.last) return std::to_string(range.first);
  return std::to_string(range.first) + "-" + std::to_string(range.last);
}

std::string RangesText(std::span<const SectorRange> ranges, std::size_t most) {
  if (ranges.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < ranges.size() && i < most; ++i) {
    if (i > 0) text += ", ";
    text += RangeText(ranges[i]);
  }
  if (ranges.size() > most) {
    text += " and " + std::to_string(ranges.size() - most) + " more ranges up to " + std::to_string(ranges.back().last);
  }
  return text;
}

std::string SectorsText(std::span<const SectorRange> ranges, std::size_t most) {
  if (ranges.empty()) return "no sectors";
  const bool one = ranges.size() == 1 && ranges[0].first == ranges[0].last;
  return (one ? "sector " : "sectors ") + RangesText(ranges, most);
}

void WriteRangesJson(toolkit::JsonWriter& json, std::span<const SectorRange> ranges) {
  json.BeginArray();
  for (const SectorRange& range : ranges) json.BeginArray().Number(range.first).Number(range.last).EndArray();
  json.EndArray();
}

}  // namespace disc
