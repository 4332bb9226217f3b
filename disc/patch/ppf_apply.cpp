#include "disc/patch/ppf_apply.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "disc/image/disc_image.h"
#include "disc/patch/ppf_image_identity.h"
#include "toolkit/aligned_buffer.h"

namespace disc {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;
using Step = PpfRecords::Step;

constexpr const char* kOtherImage = "this patch was made for another image: ";
// Most adjacent records joined into one write.
constexpr std::size_t kRecordsPerWrite = 4096;
// Saved areas this close together are saved as one, so that a patch of many scattered
// records saves its old bytes in few pieces.
constexpr std::uint64_t kSaveGapBytes = 64 << 10;
// Image bytes read at once while records are compared with the image.
constexpr std::size_t kImageWindowBytes = 1 << 20;

std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return "0x" + text;
}

std::string RecordText(std::uint64_t offset, std::uint64_t index) {
  return "record " + std::to_string(index + 1) + " (offset " + Hex(offset) + ", sector " +
         std::to_string(offset / RawSectorLayout::kSectorBytes) + ")";
}

// The image's bytes around the records being compared, read a window at a time.
class ImageWindow {
 public:
  explicit ImageWindow(PpfTarget image) : image_(image) {}

  // The image's bytes [offset, offset + count) that exist (fewer at its end).
  toolkit::Result<std::span<const std::uint8_t>> Bytes(std::uint64_t offset, std::size_t count) {
    if (offset >= image_.size) return std::span<const std::uint8_t>();
    if (offset < at_ || offset + count > at_ + held_.size()) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(kImageWindowBytes, count), image_.size - offset));
      auto got = image_.file.ReadAt(offset, buffer_.First(want));
      if (!got) return got.error();
      held_ = buffer_.First(want).first(*got);
      at_ = offset;
    }
    const auto from = static_cast<std::size_t>(offset - at_);
    return held_.subspan(from, std::min(count, held_.size() - from));
  }

 private:
  PpfTarget image_;
  toolkit::AlignedBuffer buffer_;
  std::span<const std::uint8_t> held_;
  std::uint64_t at_ = 0;
};

// A run of records that follow each other without a gap, written as one.
struct RecordGroup {
  std::uint64_t from = 0;        // position of its first record
  std::uint64_t until = 0;       // position after its last
  std::uint64_t first_index = 0;
  std::uint64_t offset = 0;      // in the image
  std::uint64_t end = 0;
  std::uint64_t records = 0;
};

// Calls close for each group of records in file order, with the side's bytes of the group
// in *bytes when bytes is given; refused when a record lacks the side's bytes.
toolkit::Status ForEachGroup(const PpfRecords& records, PpfSide side,
                             const std::function<toolkit::Status(const RecordGroup&)>& close,
                             std::vector<std::uint8_t>* bytes = nullptr) {
  std::optional<RecordGroup> open;
  toolkit::Status visited = records.ForAll([&](const PpfRecordView& record, std::uint64_t index) -> toolkit::Status {
    if (side == PpfSide::kOriginal && record.undo.size() != record.bytes.size()) {
      return MakeError(ErrorCode::Refused, "the patch carries no undo data");
    }
    const auto side_bytes = side == PpfSide::kNew ? record.bytes : record.undo;
    if (open && record.offset == open->end && open->records < kRecordsPerWrite) {
      open->until = record.next;
      open->end = record.end();
      ++open->records;
      if (bytes != nullptr) bytes->insert(bytes->end(), side_bytes.begin(), side_bytes.end());
      return toolkit::Ok();
    }
    if (open) {
      if (toolkit::Status closed = close(*open); !closed) return closed;
    }
    open = RecordGroup{record.position, record.next, index, record.offset, record.end(), 1};
    if (bytes != nullptr) bytes->assign(side_bytes.begin(), side_bytes.end());
    return toolkit::Ok();
  });
  if (!visited) return visited;
  return open ? close(*open) : toolkit::Ok();
}

// Gathers one group's bytes of the side into run.
toolkit::Status ReadGroup(const PpfRecords& records, const RecordGroup& group, PpfSide side,
                          std::vector<std::uint8_t>& run) {
  run.clear();
  return records.ForEach(
      [&](const PpfRecordView& record, std::uint64_t) -> toolkit::Result<Step> {
        const auto bytes = side == PpfSide::kNew ? record.bytes : record.undo;
        run.insert(run.end(), bytes.begin(), bytes.end());
        return Step::kGoOn;
      },
      group.from, group.first_index, group.until);
}

// Groups' bytes handed to the writer together, so that an edit flushes its journal once
// a batch rather than once a group; the batch bounds the memory held.
class WriteBatch {
 public:
  // written is told the records of each batch written.
  WriteBatch(SectorWriter& writer, std::function<void(std::uint64_t records)> written)
      : writer_(writer), written_(std::move(written)) {}

  // Adds a group's bytes, writing the batch first when they would take it past its bounds.
  toolkit::Status Add(const RecordGroup& group, std::span<const std::uint8_t> bytes) {
    if (!groups_.empty() && (bytes_.size() + bytes.size() > kBatchBytes || groups_.size() >= kBatchGroups)) {
      if (toolkit::Status written = Write(); !written) return written;
    }
    groups_.push_back({group.offset, bytes_.size(), bytes.size()});
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    records_ += group.records;
    return toolkit::Ok();
  }

  // Writes what the batch holds: the old bytes of its groups saved first, areas close
  // together as one, so that a patch of many scattered records saves them in few pieces.
  toolkit::Status Write() {
    if (groups_.empty()) return toolkit::Ok();
    std::vector<RawRun> runs;
    runs.reserve(groups_.size());
    std::optional<std::pair<std::uint64_t, std::uint64_t>> saving;
    for (const Held& held : groups_) {
      runs.push_back({held.offset, std::span(bytes_).subspan(held.at, held.size)});
      const std::uint64_t end = held.offset + held.size;
      if (saving && held.offset >= saving->second && held.offset - saving->second < kSaveGapBytes) {
        saving->second = end;
        continue;
      }
      if (saving) {
        if (toolkit::Status saved = writer_.SaveAhead(saving->first, saving->second - saving->first); !saved) return saved;
      }
      saving.emplace(held.offset, end);
    }
    if (toolkit::Status saved = writer_.SaveAhead(saving->first, saving->second - saving->first); !saved) return saved;
    if (toolkit::Status written = writer_.WriteRawRuns(runs); !written) return written;
    written_(records_);
    groups_.clear();
    bytes_.clear();
    records_ = 0;
    return toolkit::Ok();
  }

 private:
  static constexpr std::size_t kBatchBytes = std::size_t{8} << 20;
  static constexpr std::size_t kBatchGroups = 8192;
  struct Held {
    std::uint64_t offset;  // in the image
    std::size_t at;        // in bytes_
    std::size_t size;
  };
  SectorWriter& writer_;
  std::function<void(std::uint64_t)> written_;
  std::vector<Held> groups_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t records_ = 0;
};

// IdentityMismatch of the image, on a thread of its own when the image can be read from
// two threads at once; waited for when asked or left.
class IdentityCheck {
 public:
  IdentityCheck(const PpfPatch& patch, PpfTarget image) : patch_(patch), image_(image) {}
  // Starts the check on its own thread, once.
  void Start() {
    if (started_ || !image_.file.AllowsConcurrentAccess()) return;
    started_ = true;
    try {
      thread_ = std::thread([this] { result_.emplace(Run()); });
    } catch (const std::system_error&) {
      // Without a thread it is taken when asked.
    }
  }
  ~IdentityCheck() {
    if (thread_.joinable()) thread_.join();
  }
  IdentityCheck(const IdentityCheck&) = delete;
  IdentityCheck& operator=(const IdentityCheck&) = delete;

  toolkit::Result<std::optional<std::string>> Result() {
    if (thread_.joinable()) thread_.join();
    if (!result_) result_.emplace(Run());
    return *result_;
  }

 private:
  toolkit::Result<std::optional<std::string>> Run() {
    return IdentityMismatch(patch_, image_.file, image_.size, image_.name);
  }

  const PpfPatch& patch_;
  PpfTarget image_;
  std::optional<toolkit::Result<std::optional<std::string>>> result_;
  bool started_ = false;
  std::thread thread_;
};

// The size an image has after the records, counted as they pass. Only a record that
// starts past the image can leave a hole: those are kept, sorted and walked after the
// extent the others reach.
class ExtentCount {
 public:
  explicit ExtentCount(std::uint64_t image_size) : image_size_(image_size), extent_{image_size, 0, 0} {}

  void Add(const PpfRecordView& record, std::uint64_t index) {
    ++extent_.records;
    extent_.changed_bytes += record.bytes.size();
    if (record.offset > image_size_) {
      growth_.push_back({record.offset, index, record.end()});
    } else {
      extent_.patched_size = std::max(extent_.patched_size, record.end());
    }
  }

  toolkit::Result<PpfExtent> Finish() {
    std::stable_sort(growth_.begin(), growth_.end(), [](const Growth& a, const Growth& b) { return a.offset < b.offset; });
    for (const Growth& record : growth_) {
      if (record.offset > extent_.patched_size) {
        return MakeError(ErrorCode::Refused, RecordText(record.offset, record.index) + " starts past the end of the image (" +
                                                 std::to_string(extent_.patched_size) + " bytes) and would leave a hole");
      }
      extent_.patched_size = std::max(extent_.patched_size, record.end);
    }
    return extent_;
  }

 private:
  struct Growth {
    std::uint64_t offset;
    std::uint64_t index;
    std::uint64_t end;
  };
  std::uint64_t image_size_;
  PpfExtent extent_;
  std::vector<Growth> growth_;
};

// Whether the image holds the side's bytes of the record.
toolkit::Result<bool> Holds(ImageWindow& window, const PpfRecordView& record, PpfSide side) {
  const auto expected = side == PpfSide::kNew ? record.bytes : record.undo;
  if (expected.size() != record.bytes.size()) return false;
  auto held = window.Bytes(record.offset, expected.size());
  if (!held) return held.error();
  // Bytes past the end are absent: an original byte there can only be growth's 0.
  return std::equal(held->begin(), held->end(), expected.begin()) &&
         (held->size() == expected.size() ||
          (side == PpfSide::kOriginal && std::all_of(expected.begin() + static_cast<std::ptrdiff_t>(held->size()),
                                                     expected.end(), [](std::uint8_t b) { return b == 0; })));
}

}  // namespace

toolkit::Result<PpfExtent> PpfExtentOn(const PpfRecords& records, std::uint64_t image_size) {
  ExtentCount extent(image_size);
  toolkit::Status visited = records.ForAll([&](const PpfRecordView& record, std::uint64_t index) -> toolkit::Status {
    extent.Add(record, index);
    return toolkit::Ok();
  });
  if (!visited) return visited.error();
  return extent.Finish();
}

toolkit::Result<PpfExtent> PpfExtentOn(const PpfPatch& patch, std::uint64_t image_size) {
  return PpfExtentOn(PpfMemoryRecords(patch), image_size);
}

toolkit::Status CheckPpfMadeFor(const PpfPatch& patch, PpfTarget image, bool check_block) {
  if (patch.image_size && *patch.image_size != image.size) {
    return MakeError(ErrorCode::Refused, kOtherImage + std::string("it expects an image of ") +
                                             std::to_string(*patch.image_size) + " bytes, this one is " +
                                             std::to_string(image.size));
  }
  if (!check_block || !patch.block) return toolkit::Ok();
  const std::uint64_t at = PpfBlockOffset(patch.image_type);
  std::vector<std::uint8_t> block(PpfLayout::kBlockBytes);
  auto got = image.file.ReadAt(at, block);
  if (!got) return got.error();
  if (*got != block.size() || block != *patch.block) {
    return MakeError(ErrorCode::Refused, kOtherImage + std::string("its validation block (1024 bytes from ") + Hex(at) +
                                             ") differs from the image's");
  }
  return toolkit::Ok();
}

toolkit::Result<std::optional<PpfRecordAt>> FirstRecordNotHeld(const PpfRecords& records, PpfTarget image, PpfSide side) {
  ImageWindow window(image);
  std::optional<PpfRecordAt> missing;
  toolkit::Status visited = records.ForEach([&](const PpfRecordView& record, std::uint64_t index) -> toolkit::Result<Step> {
    auto holds = Holds(window, record, side);
    if (!holds) return holds.error();
    if (*holds) return Step::kGoOn;
    missing = PpfRecordAt{index, record.offset};
    return Step::kStop;
  });
  if (!visited) return visited.error();
  return missing;
}

toolkit::Result<PpfSurvey> SurveyPpf(const PpfRecords& records, PpfTarget image, const std::function<void()>& not_new_found) {
  ImageWindow window(image);
  ExtentCount extent(image.size);
  PpfSurvey survey;
  const bool undo = records.header().has_undo;
  toolkit::Status visited = records.ForAll([&](const PpfRecordView& record, std::uint64_t index) -> toolkit::Status {
    extent.Add(record, index);
    for (const PpfSide side : {PpfSide::kNew, PpfSide::kOriginal}) {
      std::optional<PpfRecordAt>& missing = side == PpfSide::kNew ? survey.not_new : survey.not_original;
      if (missing || (side == PpfSide::kOriginal && !undo)) continue;
      auto holds = Holds(window, record, side);
      if (!holds) return holds.error();
      if (*holds) continue;
      missing = PpfRecordAt{index, record.offset};
      if (side == PpfSide::kNew && not_new_found) not_new_found();
    }
    return toolkit::Ok();
  });
  if (!visited) return visited.error();
  survey.extent = extent.Finish();
  return survey;
}

toolkit::Result<std::optional<std::uint64_t>> FirstRecordNotHeld(const PpfPatch& patch, PpfTarget image, PpfSide side) {
  auto missing = FirstRecordNotHeld(PpfMemoryRecords(patch), image, side);
  if (!missing) return missing.error();
  if (!*missing) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>((*missing)->index);
}

std::string RecordNotHeldText(PpfRecordAt record, PpfSide side) {
  return RecordText(record.offset, record.index) +
         (side == PpfSide::kNew ? " does not hold the patch's bytes" : " holds neither the patch's nor the original bytes");
}

std::string RecordNotHeldText(const PpfPatch& patch, std::uint64_t record_index, PpfSide side) {
  return RecordNotHeldText(PpfRecordAt{record_index, patch.records[record_index].offset}, side);
}

toolkit::Result<PpfAssessment> AssessPpf(const PpfRecords& records, PpfTarget image, bool check_block,
                                         PpfIdentityCheck identity_check) {
  const PpfPatch& patch = records.header();
  const bool hashed = check_block && (!patch.has_undo || identity_check == PpfIdentityCheck::kAlways);
  // The image's checksum, which reads all of it, is taken on a thread of its own while the
  // records are read, from the first one the image does not hold already.
  IdentityCheck identity(patch, image);
  auto survey = SurveyPpf(records, image, [&] {
    if (hashed) identity.Start();
  });
  if (!survey) return survey.error();
  if (!survey->not_new) return PpfAssessment{PpfImageState::kAlreadyApplied, {}, {}, {}};
  if (toolkit::Status made_for = CheckPpfMadeFor(patch, image, check_block); !made_for) {
    if (made_for.error().code != ErrorCode::Refused) return made_for.error();
    return PpfAssessment{PpfImageState::kNeither, made_for.error().detail, {}, {}};
  }
  if (!survey->extent) {
    if (survey->extent.error().code != ErrorCode::Refused) return survey->extent.error();
    return PpfAssessment{PpfImageState::kNeither, "the patch does not fit the image: " + survey->extent.error().detail, {}, {}};
  }
  const PpfExtent extent = *survey->extent;
  // Undo data knows every original byte: an image holding other bytes is not the original.
  if (check_block && patch.has_undo && survey->not_original) {
    return PpfAssessment{PpfImageState::kNeither, kOtherImage + RecordNotHeldText(*survey->not_original, PpfSide::kOriginal),
                         {}, extent};
  }
  if (hashed) {
    auto mismatch = identity.Result();
    if (!mismatch) return mismatch.error();
    if (*mismatch && patch.has_undo) {
      return PpfAssessment{PpfImageState::kApplies, {},
                           **mismatch + "; it holds every original byte the patch changes, so the patch applies", extent};
    }
    if (*mismatch) {
      return PpfAssessment{PpfImageState::kNeither,
                           **mismatch + " (a patch without undo data cannot tell an image patched elsewhere; merge the "
                                        "patches with kessa patch merge, or pass --no-validation)",
                           {}, extent};
    }
  }
  return PpfAssessment{PpfImageState::kApplies, {}, {}, extent};
}

toolkit::Result<PpfAssessment> AssessPpf(const PpfPatch& patch, PpfTarget image, bool check_block) {
  return AssessPpf(PpfMemoryRecords(patch), image, check_block);
}

toolkit::Status WritePpfRecords(const PpfRecords& records, SectorWriter& writer, PpfSide side,
                                const PpfWriteProgress& progress) {
  // Undo writes the groups backwards, so that records which overlap give back the bytes
  // from before the first: only a patch whose records overlap or go back needs a first
  // pass to find that out and keep the groups' places. A patch is applied in file order.
  std::vector<RecordGroup> groups;
  if (side == PpfSide::kOriginal) {
    std::uint64_t reach = 0;  // end of the records so far
    bool in_order = true;
    toolkit::Status planned = ForEachGroup(records, side, [&](const RecordGroup& group) -> toolkit::Status {
      if (group.offset < reach) in_order = false;
      reach = std::max(reach, group.end);
      if (in_order) return toolkit::Ok();
      if (groups.empty()) {
        // Only now known to be needed: the groups before this one are found again.
        toolkit::Status kept = ForEachGroup(records, side, [&](const RecordGroup& earlier) -> toolkit::Status {
          if (earlier.from < group.from) groups.push_back(earlier);
          return toolkit::Ok();
        });
        if (!kept) return kept;
      }
      groups.push_back(group);
      return toolkit::Ok();
    });
    if (!planned) return planned;
  }

  std::vector<std::uint8_t> run;
  std::uint64_t done = 0;
  WriteBatch batch(writer, [&](std::uint64_t written) {
    done += written;
    if (progress) progress(done);
  });
  // In order, each group's bytes are gathered as the records pass; backwards, each group
  // is read again from where the first pass found it.
  toolkit::Status added = groups.empty()
                              ? ForEachGroup(
                                    records, side, [&](const RecordGroup& group) { return batch.Add(group, run); }, &run)
                              : toolkit::Ok();
  for (auto group = groups.rbegin(); added && group != groups.rend(); ++group) {
    added = ReadGroup(records, *group, side, run);
    if (added) added = batch.Add(*group, run);
  }
  return added ? batch.Write() : added;
}

toolkit::Status WritePpfRecords(const PpfPatch& patch, SectorWriter& writer, PpfSide side,
                                const PpfWriteProgress& progress) {
  return WritePpfRecords(PpfMemoryRecords(patch), writer, side, progress);
}

}  // namespace disc
