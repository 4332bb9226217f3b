// Runs of sectors: the one range type, its merging and how every message names it.
// Ranges of bytes (offsets inside a file or image) are kept in the same type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace toolkit {
class JsonWriter;
}

namespace disc {

// Sectors (or bytes) first to last, both included.
struct SectorRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;

  // The count sectors from first (count of at least 1).
  static SectorRange Run(std::uint64_t first, std::uint64_t count) { return {first, first + count - 1}; }
  std::uint64_t count() const { return last - first + 1; }
  bool operator==(const SectorRange&) const = default;
};

// Sorts the ranges and merges those that overlap or touch.
void MergeRanges(std::vector<SectorRange>& ranges);

// Ranges added in rising order, overlapping and touching ones merged as they come.
class SectorRangeList {
 public:
  // Past `most` ranges the last one is widened to take the rest, and complete() is false.
  explicit SectorRangeList(std::size_t most = std::numeric_limits<std::size_t>::max()) : most_(most) {}

  // Adds [first, last]; first is never below the first of an earlier call.
  void Add(std::uint64_t first, std::uint64_t last);
  void Add(std::uint64_t at) { Add(at, at); }

  const std::vector<SectorRange>& ranges() const { return ranges_; }
  bool empty() const { return ranges_.empty(); }
  bool complete() const { return complete_; }
  // How many values were added (exact also when the last range was widened).
  std::uint64_t count() const { return count_; }
  bool Contains(std::uint64_t at) const;

 private:
  std::size_t most_;
  std::vector<SectorRange> ranges_;
  std::uint64_t count_ = 0;
  bool complete_ = true;
};

// "sector 30" for one sector, "sectors 30 to 35" for more (count 0 reads as one sector):
// one run, named in a sentence.
std::string SectorRunText(std::uint64_t first, std::uint64_t count);

// "1 sector", "0 sectors", "2 sectors".
std::string SectorCountText(std::uint64_t count);

// "60353" or "60353-60360": a range in a list or a column.
std::string RangeText(const SectorRange& range);

// "16-17, 300" ("none" for no range); past `most` ranges, "... and 3 more ranges up to 900".
std::string RangesText(std::span<const SectorRange> ranges, std::size_t most = std::numeric_limits<std::size_t>::max());

// The same list with its noun: "sector 300", "sectors 16-17, 300", or "no sectors".
std::string SectorsText(std::span<const SectorRange> ranges, std::size_t most = std::numeric_limits<std::size_t>::max());

// The ranges as a JSON array of [first, last] pairs.
void WriteRangesJson(toolkit::JsonWriter& json, std::span<const SectorRange> ranges);

}  // namespace disc
