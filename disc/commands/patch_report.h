// What "kessa patch info" tells about a patch, as text for people or as one JSON object.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "disc/patch/ppf_apply.h"
#include "disc/patch/ppf_format.h"
#include "toolkit/json_writer.h"

namespace disc::cli {

struct SectorRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// The sectors (offset / 2352) the records touch, as sorted ranges of adjacent sectors.
toolkit::Result<std::vector<SectorRange>> TouchedSectors(const PpfRecords& records);
std::vector<SectorRange> TouchedSectors(const PpfPatch& patch);
// "sectors 16-17, 300" (or "no sectors"); past `most` ranges, how many more there are.
std::string SectorRangesText(const std::vector<SectorRange>& ranges, std::size_t most);
std::string SectorRangesText(const PpfPatch& patch, std::size_t most);

struct ImageVerdict {
  std::string path;
  PpfAssessment assessment;
};

struct PatchSummary {
  std::string path;
  const PpfRecords* records;
  const ImageVerdict* image;  // null without --image
};

toolkit::Status WritePatchText(std::ostream& out, const PatchSummary& summary);
// The sector ranges as an array of [first, last] pairs.
void WriteSectorRangesJson(toolkit::JsonWriter& json, const std::vector<SectorRange>& ranges);
// Keys: patch, version, description, image_type, validation, image_size, undo, file_id, made_for
// ({size, sha1} of the image the file id names, or null),
// records, bytes_changed, sector_ranges ([first, last] pairs) and, with an image, image
// {path, state ("applies", "applied", "neither"), reason, note}.
toolkit::Status WritePatchJson(std::ostream& out, const PatchSummary& summary);

}  // namespace disc::cli
