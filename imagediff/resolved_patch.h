// The bytes a PPF patch writes, as applying its records in order leaves them, found from
// the records where they lie a stretch of the image at a time: no patch is held whole.
// A patch whose records rise without overlapping (as patch make and merge write them) is
// looked up through a small index; any other is read through once for each stretch.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "disc/patch/ppf_records.h"
#include "toolkit/result.h"

namespace imagediff {

class ResolvedPatch {
 public:
  // No byte written at or past an offset.
  static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

  // Reads the records once (which also proves each readable). They must stay readable
  // while the patch is used.
  static toolkit::Result<ResolvedPatch> Of(const disc::PpfRecords& records);

  // The patch's bytes over [offset, offset + into.size()) put into into, which keeps its
  // own bytes where the patch writes none; covered, when not empty (as long as into), gets
  // 1 for each byte the patch writes and 0 for the others. Returns the first offset at or
  // past the stretch's end that the patch writes, or kNone.
  toolkit::Result<std::uint64_t> Overlay(std::uint64_t offset, std::span<std::uint8_t> into,
                                         std::span<std::uint8_t> covered = {}) const;

  // The first offset the patch writes (kNone for none), and the end of what it writes.
  std::uint64_t first_written() const { return first_; }
  std::uint64_t end() const { return end_; }
  // Whether the records rise without overlapping, so that a lookup costs little.
  bool rising() const { return rising_; }
  const disc::PpfRecords& records() const { return *records_; }

 private:
  // Every so many records, where one lies, for a rising patch.
  struct Mark {
    std::uint64_t offset;    // in the image
    std::uint64_t position;  // in the patch
    std::uint64_t index;
  };
  explicit ResolvedPatch(const disc::PpfRecords& records) : records_(&records) {}

  const disc::PpfRecords* records_;
  std::vector<Mark> marks_;
  std::uint64_t first_ = kNone;
  std::uint64_t end_ = 0;
  bool rising_ = true;
};

// Calls visit for each stretch of at most window bytes, in rising order, that holds bytes
// one of the patches writes (stretches no patch writes are skipped); visit fills what it
// needs with Overlay. Stops at the first failure.
toolkit::Status ForEachWrittenStretch(std::span<const ResolvedPatch* const> patches, std::size_t window,
                                      const std::function<toolkit::Result<std::uint64_t>(std::uint64_t offset,
                                                                                         std::size_t size)>& visit);

}  // namespace imagediff
