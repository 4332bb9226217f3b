// The records of a patch in file order: from a patch held in memory, or read from its
// file as they are visited, so that memory stays bounded whatever the patch's size.
#pragma once

#include <cstdint>
#include <functional>

#include "disc/patch/ppf_format.h"
#include "toolkit/file.h"

namespace disc {

class PpfRecords {
 public:
  enum class Step { kGoOn, kStop };
  // Told each record with its index (from 0 in the whole patch); kStop ends the visit.
  using Visitor = std::function<toolkit::Result<Step>(const PpfRecordView& record, std::uint64_t index)>;

  virtual ~PpfRecords() = default;
  // The patch's header fields (its records left out when read from a file).
  virtual const PpfPatch& header() const = 0;
  // Visits the records from the one at position from (0: the first), whose index is
  // from_index, up to position until (0: the last). Positions are those the records
  // report. A record that cannot be read ends the visit with its error.
  virtual toolkit::Status ForEach(const Visitor& visit, std::uint64_t from = 0, std::uint64_t from_index = 0,
                                  std::uint64_t until = 0) const = 0;
  // Visits every record.
  toolkit::Status ForAll(const std::function<toolkit::Status(const PpfRecordView&, std::uint64_t)>& visit) const;
};

// The records of a parsed patch; a record's position is its index + 1.
class PpfMemoryRecords final : public PpfRecords {
 public:
  explicit PpfMemoryRecords(const PpfPatch& patch) : patch_(patch) {}
  const PpfPatch& header() const override { return patch_; }
  toolkit::Status ForEach(const Visitor& visit, std::uint64_t from, std::uint64_t from_index,
                          std::uint64_t until) const override;

 private:
  const PpfPatch& patch_;
};

// The records of a patch file, read through a window of bounded size as they are visited.
class PpfFileRecords final : public PpfRecords {
 public:
  // The file must stay open while the records are visited.
  static toolkit::Result<PpfFileRecords> Open(toolkit::File& file);
  const PpfPatch& header() const override { return layout_.header; }
  toolkit::Status ForEach(const Visitor& visit, std::uint64_t from, std::uint64_t from_index,
                          std::uint64_t until) const override;

 private:
  PpfFileRecords(toolkit::File& file, PpfPatchLayout layout) : file_(&file), layout_(std::move(layout)) {}
  toolkit::File* file_;
  PpfPatchLayout layout_;
};

}  // namespace disc
