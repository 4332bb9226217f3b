/*
 * Finds which bytes a patch leaves in a stretch of the image without holding the patch in memory.
 * Of walks the records once to learn their bounds, whether they rise, and a sparse index of marks.
 * Overlay then walks them again, from a mark if they rise and from the start if not, and copies in
 * what falls inside the stretch. ForEachWrittenStretch uses the bounds, and the next offset its
 * visitor returns, to step over gaps.
 */
#include "imagediff/resolved_patch.h"

#include <algorithm>

#include "disc/patch/ppf_format.h"

namespace imagediff {
namespace {

using Step = disc::PpfRecords::Step;

// Records between two marks of a rising patch's index.
constexpr std::uint64_t kRecordsPerMark = 4096;

}  // namespace

toolkit::Result<ResolvedPatch> ResolvedPatch::Of(const disc::PpfRecords& records) {
  ResolvedPatch patch(records);
  std::uint64_t reach = 0;  // end of the records so far
  toolkit::Status read = records.ForAll([&](const disc::PpfRecordView& record, std::uint64_t index) -> toolkit::Status {
    if (record.bytes.empty()) return toolkit::Ok();
    // Records may touch but not overlap: after one that ends at 14, a start at 14 still rises, a
    // start at 12 does not.
    if (index > 0 && record.offset < reach) patch.rising_ = false;
    if (patch.rising_ && index % kRecordsPerMark == 0) patch.marks_.push_back({record.offset, record.position, index});
    reach = std::max(reach, record.end());
    patch.first_ = std::min(patch.first_, record.offset);
    patch.end_ = std::max(patch.end_, record.end());
    return toolkit::Ok();
  });
  if (!read) return read.error();
  // Marks taken before the order broke are useless, since a later record may reach back before any
  // of them.
  if (!patch.rising_) patch.marks_.clear();
  return patch;
}

toolkit::Result<std::uint64_t> ResolvedPatch::Overlay(std::uint64_t offset, std::span<std::uint8_t> into,
                                                      std::span<std::uint8_t> covered) const {
  const std::uint64_t stop = offset + into.size();
  if (!covered.empty()) std::fill(covered.begin(), covered.end(), std::uint8_t{0});
  std::uint64_t next = kNone;
  std::uint64_t from = 0, from_index = 0;
  if (rising_) {
    // A record that reaches into the stretch starts at most one record's length before it.
    const std::uint64_t earliest = offset - std::min<std::uint64_t>(offset, disc::PpfLayout::kMaxRecordBytes);
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), earliest,
                                 [](std::uint64_t value, const Mark& m) { return value < m.offset; });
    // Records before the chosen mark end at or below its offset, so starting there misses none.
    // Without such a mark the walk starts at the first record.
    if (mark != marks_.begin()) {
      --mark;
      from = mark->position;
      from_index = mark->index;
    }
  }
  toolkit::Status visited = records_->ForEach(
      [&](const disc::PpfRecordView& record, std::uint64_t) -> toolkit::Result<Step> {
        const std::uint64_t end = record.end();
        // Must precede the stop below, so that the record that ends the walk is counted. For a
        // stretch ending at 200, a record over 190-209 gives 200 and one starting at 250 gives
        // 250.
        if (end > stop) next = std::min(next, std::max(record.offset, stop));
        // Rising: nothing after this record starts before the stretch's end.
        if (rising_ && record.offset >= stop) return Step::kStop;
        const std::uint64_t first = std::max(record.offset, offset);
        const std::uint64_t last = std::min(end, stop);
        if (first < last) {
          const auto at = static_cast<std::size_t>(first - offset);
          const auto count = static_cast<std::size_t>(last - first);
          // Records are visited in patch order, so where two overlap the later one's bytes stay.
          std::copy_n(record.bytes.begin() + static_cast<std::ptrdiff_t>(first - record.offset), count, into.begin() + at);
          if (!covered.empty()) std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(at), count, std::uint8_t{1});
        }
        return Step::kGoOn;
      },
      from, from_index);
  if (!visited) return visited.error();
  return next;
}

toolkit::Status ForEachWrittenStretch(std::span<const ResolvedPatch* const> patches, std::size_t window,
                                      const std::function<toolkit::Result<std::uint64_t>(std::uint64_t, std::size_t)>& visit) {
  std::uint64_t at = ResolvedPatch::kNone, end = 0;
  for (const ResolvedPatch* patch : patches) {
    at = std::min(at, patch->first_written());
    end = std::max(end, patch->end());
  }
  while (at < end) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(window, end - at));
    auto next = visit(at, size);
    if (!next) return next.error();
    // The visitor's answer can only move the walk forward past the stretch just visited, and kNone
    // ends it. With several patches it must return the smallest of their next offsets, or written
    // bytes are skipped.
    at = std::max(*next, at + size);
  }
  return toolkit::Ok();
}

}  // namespace imagediff
