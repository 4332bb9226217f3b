#include "disc/patch/ppf_apply.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "disc/image/disc_image.h"
#include "disc/patch/ppf_image_identity.h"

namespace disc {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;

constexpr const char* kOtherImage = "this patch was made for another image: ";
// Most adjacent records joined into one write.
constexpr std::size_t kRecordsPerWrite = 4096;

std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return "0x" + text;
}

std::string RecordText(const PpfRecord& record, std::uint64_t index) {
  return "record " + std::to_string(index + 1) + " (offset " + Hex(record.offset) + ", sector " +
         std::to_string(record.offset / RawSectorLayout::kSectorBytes) + ")";
}

}  // namespace

toolkit::Result<PpfExtent> PpfExtentOn(const PpfPatch& patch, std::uint64_t image_size) {
  std::vector<std::size_t> order(patch.records.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return patch.records[a].offset < patch.records[b].offset; });
  PpfExtent extent{image_size, 0};
  for (std::size_t index : order) {
    const PpfRecord& record = patch.records[index];
    if (record.offset > extent.patched_size) {
      return MakeError(ErrorCode::Refused, RecordText(record, index) + " starts past the end of the image (" +
                                               std::to_string(extent.patched_size) + " bytes) and would leave a hole");
    }
    extent.patched_size = std::max(extent.patched_size, record.end());
    extent.changed_bytes += record.bytes.size();
  }
  return extent;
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

toolkit::Result<std::optional<std::uint64_t>> FirstRecordNotHeld(const PpfPatch& patch, PpfTarget image, PpfSide side) {
  std::vector<std::uint8_t> held(PpfLayout::kMaxRecordBytes);
  for (std::uint64_t index = 0; index < patch.records.size(); ++index) {
    const PpfRecord& record = patch.records[index];
    const std::vector<std::uint8_t>& expected = side == PpfSide::kNew ? record.bytes : record.undo;
    if (expected.size() != record.bytes.size()) return std::optional<std::uint64_t>(index);
    const std::span<std::uint8_t> into = std::span(held).first(expected.size());
    std::fill(into.begin(), into.end(), std::uint8_t{0});
    std::size_t got = 0;
    if (record.offset < image.size) {
      auto read = image.file.ReadAt(record.offset, into);
      if (!read) return read.error();
      got = *read;
    }
    // Bytes past the end are absent: an original byte there can only be growth's 0.
    const bool holds = side == PpfSide::kNew ? got == expected.size() && std::equal(into.begin(), into.end(), expected.begin())
                                             : std::equal(into.begin(), into.end(), expected.begin());
    if (!holds) return std::optional<std::uint64_t>(index);
  }
  return std::optional<std::uint64_t>();
}

std::string RecordNotHeldText(const PpfPatch& patch, std::uint64_t record_index, PpfSide side) {
  return RecordText(patch.records[record_index], record_index) +
         (side == PpfSide::kNew ? " does not hold the patch's bytes" : " holds neither the patch's nor the original bytes");
}

toolkit::Result<PpfAssessment> AssessPpf(const PpfPatch& patch, PpfTarget image, bool check_block) {
  auto not_new = FirstRecordNotHeld(patch, image, PpfSide::kNew);
  if (!not_new) return not_new.error();
  if (!*not_new) return PpfAssessment{PpfImageState::kAlreadyApplied, {}, {}};
  if (toolkit::Status made_for = CheckPpfMadeFor(patch, image, check_block); !made_for) {
    if (made_for.error().code != ErrorCode::Refused) return made_for.error();
    return PpfAssessment{PpfImageState::kNeither, made_for.error().detail, {}};
  }
  if (auto extent = PpfExtentOn(patch, image.size); !extent) {
    return PpfAssessment{PpfImageState::kNeither, "the patch does not fit the image: " + extent.error().detail, {}};
  }
  // Undo data knows every original byte: an image holding other bytes is not the original.
  if (check_block && patch.has_undo) {
    auto not_original = FirstRecordNotHeld(patch, image, PpfSide::kOriginal);
    if (!not_original) return not_original.error();
    if (*not_original) {
      return PpfAssessment{PpfImageState::kNeither,
                           kOtherImage + RecordNotHeldText(patch, **not_original, PpfSide::kOriginal), {}};
    }
  }
  if (check_block) {
    auto mismatch = IdentityMismatch(patch, image.file, image.size, image.name);
    if (!mismatch) return mismatch.error();
    if (*mismatch && patch.has_undo) {
      return PpfAssessment{PpfImageState::kApplies, {},
                           **mismatch + "; it holds every original byte the patch changes, so the patch applies"};
    }
    if (*mismatch) {
      return PpfAssessment{PpfImageState::kNeither,
                           **mismatch + " (a patch without undo data cannot tell an image patched elsewhere; merge the "
                                        "patches with kessa patch merge, or pass --no-validation)",
                           {}};
    }
  }
  return PpfAssessment{PpfImageState::kApplies, {}, {}};
}

toolkit::Status WritePpfRecords(const PpfPatch& patch, SectorWriter& writer, PpfSide side,
                                const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
  if (side == PpfSide::kOriginal) {
    for (const PpfRecord& record : patch.records) {
      if (record.undo.size() != record.bytes.size()) return MakeError(ErrorCode::Refused, "the patch carries no undo data");
    }
  }
  // Records that follow each other without a gap go in one write; undo runs backwards
  // over such groups, so that records which overlap give back the bytes from before the first.
  const auto& records = patch.records;
  std::vector<std::pair<std::size_t, std::size_t>> groups;  // [first, end) indices
  for (std::size_t i = 0; i < records.size();) {
    std::size_t end = i + 1;
    while (end < records.size() && records[end].offset == records[end - 1].end() && end - i < kRecordsPerWrite) ++end;
    groups.emplace_back(i, end);
    i = end;
  }
  if (side == PpfSide::kOriginal) std::reverse(groups.begin(), groups.end());
  // Every old byte is saved before the first write, so an edit flushes its journal once
  // instead of once a group.
  for (const auto& [first, end] : groups) {
    if (toolkit::Status saved = writer.SaveAhead(records[first].offset, records[end - 1].end() - records[first].offset);
        !saved) {
      return saved;
    }
  }
  std::vector<std::uint8_t> run;
  std::uint64_t done = 0;
  for (const auto& [first, end] : groups) {
    run.clear();
    for (std::size_t i = first; i < end; ++i) {
      const std::vector<std::uint8_t>& bytes = side == PpfSide::kNew ? records[i].bytes : records[i].undo;
      run.insert(run.end(), bytes.begin(), bytes.end());
    }
    if (toolkit::Status written = writer.WriteRaw(records[first].offset, run); !written) return written;
    done += end - first;
    if (progress) progress(done, records.size());
  }
  return toolkit::Ok();
}

}  // namespace disc
