/*
 * Walks a patch's records in order, from a patch held in memory or straight from a file, through
 * one visitor interface. The visitor can go on, stop early without an error, or fail and have its
 * error returned. ForAll wraps it for callers that never stop early.
 */
#include "disc/patch/ppf_records.h"

namespace disc {

toolkit::Status PpfRecords::ForAll(const std::function<toolkit::Status(const PpfRecordView&, std::uint64_t)>& visit) const {
  return ForEach([&](const PpfRecordView& record, std::uint64_t index) -> toolkit::Result<Step> {
    if (toolkit::Status done = visit(record, index); !done) return done.error();
    return Step::kGoOn;
  });
}

toolkit::Status PpfMemoryRecords::ForEach(const Visitor& visit, std::uint64_t from, std::uint64_t from_index,
                                          std::uint64_t until) const {
  // Positions count from 1, so 0 is free to mean no bound. `until` is exclusive: from 3 until 5
  // visits indexes 2 and 3.
  const std::uint64_t count = patch_.records.size();
  const std::uint64_t end = until == 0 ? count : std::min(until - 1, count);
  for (std::uint64_t index = from == 0 ? 0 : from - 1; index < end; ++index) {
    const PpfRecord& record = patch_.records[index];
    PpfRecordView view;
    view.position = index + 1;
    // Passing this as `from` resumes after the record; after the last one the loop then visits
    // nothing.
    view.next = index + 2;
    view.offset = record.offset;
    view.bytes = record.bytes;
    view.undo = record.undo;
    auto step = visit(view, index);
    if (!step) return step.error();
    if (*step == Step::kStop) break;
  }
  static_cast<void>(from_index);  // a record's index is its position here
  return toolkit::Ok();
}

// The file is not taken over, so it must outlive the result.
toolkit::Result<PpfFileRecords> PpfFileRecords::Open(toolkit::File& file) {
  auto layout = ReadPpfLayout(file);
  if (!layout) return layout.error();
  return PpfFileRecords(file, std::move(*layout));
}

toolkit::Status PpfFileRecords::ForEach(const Visitor& visit, std::uint64_t from, std::uint64_t from_index,
                                        std::uint64_t until) const {
  PpfRecordReader reader(*file_, layout_, from, until);
  // Numbering starts at from_index, which should therefore match the record at `from`.
  for (std::uint64_t index = from_index;; ++index) {
    auto record = reader.Next();
    if (!record) return record.error();
    if (!*record) return toolkit::Ok();
    auto step = visit(**record, index);
    if (!step) return step.error();
    if (*step == Step::kStop) return toolkit::Ok();
  }
}

}  // namespace disc
