#include "disc/commands/patch_report.h"

#include <algorithm>

#include "disc/image/disc_image.h"
#include "disc/patch/ppf_image_identity.h"

namespace disc::cli {
namespace {

// Sector ranges the text report lists; --json lists them all.
constexpr std::size_t kRangesShown = 32;

const char* VersionText(PpfVersion version) {
  switch (version) {
    case PpfVersion::k1: return "1.0";
    case PpfVersion::k2: return "2.0";
    case PpfVersion::k3: return "3.0";
  }
  return "?";
}

const char* StateKey(PpfImageState state) {
  switch (state) {
    case PpfImageState::kApplies: return "applies";
    case PpfImageState::kAlreadyApplied: return "applied";
    case PpfImageState::kNeither: return "neither";
  }
  return "neither";
}

// Bytes the patch changes: with undo data, those whose new value differs from the original
// (a record also carries the short gaps merged into it); without, every byte it writes.
std::uint64_t ChangedBytes(const PpfPatch& patch) {
  std::uint64_t bytes = 0;
  for (const PpfRecord& record : patch.records) {
    if (record.undo.size() != record.bytes.size()) {
      bytes += record.bytes.size();
      continue;
    }
    for (std::size_t i = 0; i < record.bytes.size(); ++i) bytes += record.bytes[i] != record.undo[i] ? 1 : 0;
  }
  return bytes;
}

// The image the file id names, when it names one.
std::optional<PpfImageIdentity> MadeFor(const PpfPatch& patch) {
  return patch.file_id ? FindImageIdentity(*patch.file_id) : std::nullopt;
}

std::string MadeForText(const PpfPatch& patch) {
  const auto identity = MadeFor(patch);
  if (!identity) return "not named";
  return "an image of " + std::to_string(identity->size) + " bytes with SHA-1 " + identity->sha1;
}

std::uint64_t RecordBytes(const PpfPatch& patch) {
  std::uint64_t bytes = 0;
  for (const PpfRecord& record : patch.records) bytes += record.bytes.size();
  return bytes;
}

}  // namespace

std::vector<SectorRange> TouchedSectors(const PpfPatch& patch) {
  std::vector<SectorRange> ranges;
  for (const PpfRecord& record : patch.records) {
    ranges.push_back({record.offset / RawSectorLayout::kSectorBytes, (record.end() - 1) / RawSectorLayout::kSectorBytes});
  }
  std::sort(ranges.begin(), ranges.end(), [](const SectorRange& a, const SectorRange& b) { return a.first < b.first; });
  std::vector<SectorRange> merged;
  for (const SectorRange& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().last + 1) {
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

std::string SectorRangesText(const PpfPatch& patch, std::size_t most) {
  const std::vector<SectorRange> ranges = TouchedSectors(patch);
  if (ranges.empty()) return "no sectors";
  std::string text = ranges.size() == 1 && ranges[0].first == ranges[0].last ? "sector " : "sectors ";
  for (std::size_t i = 0; i < ranges.size() && i < most; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(ranges[i].first);
    if (ranges[i].last != ranges[i].first) text += "-" + std::to_string(ranges[i].last);
  }
  if (ranges.size() > most) text += " and " + std::to_string(ranges.size() - most) + " more ranges up to " + std::to_string(ranges.back().last);
  return text;
}

void WritePatchText(std::ostream& out, const PatchSummary& summary) {
  const PpfPatch& patch = *summary.patch;
  out << "patch:       " << summary.path << '\n'
      << "version:     PPF " << VersionText(patch.version) << '\n'
      << "description: " << patch.description << '\n'
      << "image type:  " << (patch.image_type == PpfImageType::kGi ? "GI" : "BIN") << '\n'
      << "validation:  " << (patch.block ? "yes" : "no") << '\n';
  if (patch.image_size) out << "image size:  " << *patch.image_size << " bytes\n";
  out << "undo data:   " << (patch.has_undo ? "yes" : "no") << '\n'
      << "file id:     " << (patch.file_id ? std::to_string(patch.file_id->size()) + " bytes" : "none") << '\n'
      << "made for:    " << MadeForText(patch) << '\n'
      << "records:     " << patch.records.size() << '\n'
      << "bytes:       " << ChangedBytes(patch) << " changed (" << RecordBytes(patch) << " written by the records)\n"
      << "touches:     " << SectorRangesText(patch, kRangesShown) << '\n';
  if (!summary.image) return;
  const PpfAssessment& verdict = summary.image->assessment;
  out << "image:       " << summary.image->path << ": ";
  switch (verdict.state) {
    case PpfImageState::kApplies:
      out << "the patch applies" << (verdict.note.empty() ? "" : " (" + verdict.note + ")") << '\n';
      break;
    case PpfImageState::kAlreadyApplied: out << "already applied\n"; break;
    case PpfImageState::kNeither: out << "does not apply (" << verdict.reason << ")\n"; break;
  }
}

void WriteSectorRangesJson(toolkit::JsonWriter& json, const PpfPatch& patch) {
  json.BeginArray();
  for (const SectorRange& range : TouchedSectors(patch)) json.BeginArray().Number(range.first).Number(range.last).EndArray();
  json.EndArray();
}

void WritePatchJson(std::ostream& out, const PatchSummary& summary) {
  const PpfPatch& patch = *summary.patch;
  toolkit::JsonWriter json(out);
  json.BeginObject()
      .Field("patch", summary.path)
      .Field("version", VersionText(patch.version))
      .Field("description", patch.description)
      .Field("image_type", patch.image_type == PpfImageType::kGi ? "GI" : "BIN")
      .Field("validation", patch.block.has_value());
  json.Key("image_size");
  if (patch.image_size) {
    json.Number(*patch.image_size);
  } else {
    json.Null();
  }
  json.Field("undo", patch.has_undo).Key("file_id");
  if (patch.file_id) {
    json.String(*patch.file_id);
  } else {
    json.Null();
  }
  json.Key("made_for");
  if (const auto identity = MadeFor(patch)) {
    json.BeginObject().Field("size", identity->size).Field("sha1", identity->sha1).EndObject();
  } else {
    json.Null();
  }
  json.Field("records", patch.records.size()).Field("bytes_changed", ChangedBytes(patch)).Key("sector_ranges");
  WriteSectorRangesJson(json, patch);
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
}

}  // namespace disc::cli
