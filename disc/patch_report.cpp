#include "disc/patch_report.h"

#include <algorithm>
#include <cstdio>

#include "disc/disc_image.h"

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

std::uint64_t ChangedBytes(const PpfPatch& patch) {
  std::uint64_t bytes = 0;
  for (const PpfRecord& record : patch.records) bytes += record.bytes.size();
  return bytes;
}

// Length of the valid UTF-8 sequence at text[i], 0 if there is none.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return 0;
  }
  return length;
}

// A JSON string; bytes that are not UTF-8 (a description in another encoding) become U+FFFD.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) {
      out += "\\ufffd";
      ++i;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out + "\"";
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
      << "records:     " << patch.records.size() << '\n'
      << "bytes:       " << ChangedBytes(patch) << '\n'
      << "touches:     " << SectorRangesText(patch, kRangesShown) << '\n';
  if (!summary.image) return;
  const PpfAssessment& verdict = summary.image->assessment;
  out << "image:       " << summary.image->path << ": ";
  switch (verdict.state) {
    case PpfImageState::kApplies: out << "the patch applies\n"; break;
    case PpfImageState::kAlreadyApplied: out << "already applied\n"; break;
    case PpfImageState::kNeither: out << "does not apply (" << verdict.reason << ")\n"; break;
  }
}

void WritePatchJson(std::ostream& out, const PatchSummary& summary) {
  const PpfPatch& patch = *summary.patch;
  out << "{\"patch\":" << Json(summary.path) << ",\"version\":\"" << VersionText(patch.version) << '"'
      << ",\"description\":" << Json(patch.description)
      << ",\"image_type\":\"" << (patch.image_type == PpfImageType::kGi ? "GI" : "BIN") << '"'
      << ",\"validation\":" << (patch.block ? "true" : "false")
      << ",\"image_size\":" << (patch.image_size ? std::to_string(*patch.image_size) : "null")
      << ",\"undo\":" << (patch.has_undo ? "true" : "false")
      << ",\"file_id\":" << (patch.file_id ? Json(*patch.file_id) : "null")
      << ",\"records\":" << patch.records.size() << ",\"bytes_changed\":" << ChangedBytes(patch) << ",\"sector_ranges\":[";
  const std::vector<SectorRange> ranges = TouchedSectors(patch);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    out << (i > 0 ? "," : "") << '[' << ranges[i].first << ',' << ranges[i].last << ']';
  }
  out << ']';
  if (summary.image) {
    out << ",\"image\":{\"path\":" << Json(summary.image->path) << ",\"state\":\""
        << StateKey(summary.image->assessment.state) << "\",\"reason\":" << Json(summary.image->assessment.reason) << '}';
  }
  out << "}\n";
}

}  // namespace disc::cli
