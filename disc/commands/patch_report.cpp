/*
 * Sums up a patch's records and prints the result as aligned text or as one JSON object. Both
 * writers walk the records twice, once for the totals and once for the sector ranges, and print
 * only after both walks succeed, so a patch that cannot be read leaves no half report. The walks
 * go through the PpfRecords interface and keep sums and ranges, not the records' bytes, so a patch
 * streamed from a file is not gathered in memory here. LoadedPatch uses the same range walk while
 * loading.
 */
#include "disc/commands/patch_report.h"

#include <algorithm>

#include "disc/image/disc_image.h"
#include "disc/patch/ppf_image_identity.h"

namespace disc::cli {
namespace {

// Sector ranges the text report lists; --json lists them all.
constexpr std::size_t kRangesShown = 32;

// Without a default case compilers can warn when a new version is not handled; the "?" is for a
// value outside the enumerators.
const char* VersionText(PpfVersion version) {
  switch (version) {
    case PpfVersion::k1: return "1.0";
    case PpfVersion::k2: return "2.0";
    case PpfVersion::k3: return "3.0";
  }
  return "?";
}

// These words are the values of "state" in the JSON, so programs that read it depend on them;
// kAlreadyApplied is written as "applied".
const char* StateKey(PpfImageState state) {
  switch (state) {
    case PpfImageState::kApplies: return "applies";
    case PpfImageState::kAlreadyApplied: return "applied";
    case PpfImageState::kNeither: return "neither";
  }
  return "neither";
}

// Ranges held before they are sorted and merged again, so that an unsorted patch of many
// records is summed up in bounded memory.
constexpr std::size_t kRangesBeforeMerge = 1 << 16;

// What the records add up to.
struct RecordTotals {
  std::uint64_t records = 0;
  // With undo data, the bytes whose new value differs from the original (a record also
  // carries the short gaps merged into it); without, every byte the records write.
  std::uint64_t changed = 0;
  // The sum of the record lengths, so bytes that two records both write count twice.
  std::uint64_t written = 0;
};

toolkit::Result<RecordTotals> TotalRecords(const PpfRecords& records) {
  RecordTotals totals;
  toolkit::Status visited = records.ForAll([&](const PpfRecordView& record, std::uint64_t) -> toolkit::Status {
    ++totals.records;
    totals.written += record.bytes.size();
    // Undo bytes are compared only when there is one for each new byte, which also keeps the index
    // below within both. New bytes 41 42 43 over originals 41 00 43 add 3 to written but 1 to
    // changed; with no undo bytes they add 3 to both.
    if (record.undo.size() != record.bytes.size()) {
      totals.changed += record.bytes.size();
    } else {
      for (std::size_t i = 0; i < record.bytes.size(); ++i) totals.changed += record.bytes[i] != record.undo[i] ? 1 : 0;
    }
    return toolkit::Ok();
  });
  if (!visited) return visited.error();
  return totals;
}

// The image the file id names, when it names one.
std::optional<PpfImageIdentity> MadeFor(const PpfPatch& patch) {
  // Empty both when there is no file id and when its text names no image.
  return patch.file_id ? FindImageIdentity(*patch.file_id) : std::nullopt;
}

std::string MadeForText(const PpfPatch& patch) {
  const auto identity = MadeFor(patch);
  if (!identity) return "not named";
  return "an image of " + std::to_string(identity->size) + " bytes with SHA-1 " + identity->sha1;
}

}  // namespace

toolkit::Result<std::vector<SectorRange>> TouchedSectors(const PpfRecords& records) {
  std::vector<SectorRange> ranges;
  std::size_t merged = 0;  // ranges sorted and merged so far
  toolkit::Status visited = records.ForAll([&](const PpfRecordView& record, std::uint64_t) -> toolkit::Status {
    // end() lies one past the last byte, hence the -1: a record of 2352 bytes at offset 2352 ends
    // at 4704, and 4703 / 2352 = 1 keeps it in sector 1. This counts on a record holding at least
    // one byte.
    const SectorRange range{record.offset / RawSectorLayout::kSectorBytes, (record.end() - 1) / RawSectorLayout::kSectorBytes};
    // Records in order extend the last range; the rest wait for the next merge.
    if (!ranges.empty() && range.first >= ranges.back().first && range.first <= ranges.back().last + 1) {
      // The larger end is kept because a record may lie inside the last range: {10, 12} stays as
      // it is for sector 11 and becomes {10, 14} for sectors 13 to 14.
      ranges.back().last = std::max(ranges.back().last, range.last);
      return toolkit::Ok();
    }
    ranges.push_back(range);
    // Counts only the ranges added since the last merge. Comparing the whole size instead would,
    // once 65536 separate ranges remain, merge again at each new one.
    if (ranges.size() - merged >= kRangesBeforeMerge) {
      MergeRanges(ranges);
      merged = ranges.size();
    }
    return toolkit::Ok();
  });
  if (!visited) return visited.error();
  // Brings in the ranges added since the last merge, and sorts the list when no merge has run yet.
  MergeRanges(ranges);
  return ranges;
}

std::vector<SectorRange> TouchedSectors(const PpfPatch& patch) {
  // Records in memory are always read.
  return std::move(*TouchedSectors(PpfMemoryRecords(patch)));
}

toolkit::Status WritePatchText(std::ostream& out, const PatchSummary& summary) {
  const PpfPatch& patch = summary.records->header();
  auto totals = TotalRecords(*summary.records);
  if (!totals) return totals.error();
  auto ranges = TouchedSectors(*summary.records);
  if (!ranges) return ranges.error();
  out << "patch:       " << summary.path << '\n'
      << "version:     PPF " << VersionText(patch.version) << '\n'
      << "description: " << patch.description << '\n'
      << "image type:  " << (patch.image_type == PpfImageType::kGi ? "GI" : "BIN") << '\n'
      << "validation:  " << (patch.block ? "yes" : "no") << '\n';
  // The line is left out when the patch states no size, where the JSON writes null.
  if (patch.image_size) out << "image size:  " << *patch.image_size << " bytes\n";
  out << "undo data:   " << (patch.has_undo ? "yes" : "no") << '\n'
      << "file id:     " << (patch.file_id ? std::to_string(patch.file_id->size()) + " bytes" : "none") << '\n'
      << "made for:    " << MadeForText(patch) << '\n'
      << "records:     " << totals->records << '\n'
      << "bytes:       " << totals->changed << " changed (" << totals->written << " written by the records)\n"
      << "touches:     " << SectorsText(*ranges, kRangesShown) << '\n';
  if (!summary.image) return toolkit::Ok();
  const PpfAssessment& verdict = summary.image->assessment;
  out << "image:       " << summary.image->path << ": ";
  switch (verdict.state) {
    case PpfImageState::kApplies:
      out << "the patch applies" << (verdict.note.empty() ? "" : " (" + verdict.note + ")") << '\n';
      break;
    case PpfImageState::kAlreadyApplied: out << "already applied\n"; break;
    case PpfImageState::kNeither: out << "does not apply (" << verdict.reason << ")\n"; break;
  }
  return toolkit::Ok();
}

toolkit::Status WritePatchJson(std::ostream& out, const PatchSummary& summary) {
  const PpfPatch& patch = summary.records->header();
  auto totals = TotalRecords(*summary.records);
  if (!totals) return totals.error();
  auto ranges = TouchedSectors(*summary.records);
  if (!ranges) return ranges.error();
  toolkit::JsonWriter json(out);
  json.BeginObject()
      .Field("patch", summary.path)
      .Field("version", VersionText(patch.version))
      .Field("description", patch.description)
      .Field("imageType", patch.image_type == PpfImageType::kGi ? "GI" : "BIN")
      .Field("validation", patch.block.has_value());
  // Key and value are written apart because the value may be null; imageSize, fileId and madeFor
  // are present either way, so a reader need not test for the key.
  json.Key("imageSize");
  if (patch.image_size) {
    json.Number(*patch.image_size);
  } else {
    json.Null();
  }
  json.Field("undo", patch.has_undo).Key("fileId");
  if (patch.file_id) {
    json.String(*patch.file_id);
  } else {
    json.Null();
  }
  json.Key("madeFor");
  if (const auto identity = MadeFor(patch)) {
    json.BeginObject().Field("size", identity->size).Field("sha1", identity->sha1).EndObject();
  } else {
    json.Null();
  }
  json.Field("records", totals->records).Field("bytesChanged", totals->changed).Key("sectorRanges");
  WriteRangesJson(json, *ranges);
  // Unlike those keys, "image" is missing altogether without --image. Reason and note are written
  // for each state, even when empty, while the text shows the note only for a patch that applies
  // and the reason only for one that does not.
  if (summary.image) {
    json.Key("image")
        .BeginObject()
        .Field("path", summary.image->path)
        .Field("state", StateKey(summary.image->assessment.state))
        .Field("reason", summary.image->assessment.reason)
        .Field("note", summary.image->assessment.note)
        .EndObject();
  }
  json.EndObject().Finish();
  return toolkit::Ok();
}

}  // namespace disc::cli
