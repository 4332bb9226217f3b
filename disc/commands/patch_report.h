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
std::vector<SectorRange> TouchedSectors(const PpfPatch& patch);
// "sectors 16-17, 300" (or "no sectors"); past `most` ranges, how many more there are.
std::string SectorRangesText(const PpfPatch& patch, std::size_t most);

struct ImageVerdict {
  std::string path;
  PpfAssessment assessment;
};

struct PatchSummary {
  std::string path;
  const PpfPatch* patch;
  const ImageVerdict* image;  // null without --image
};

void WritePatchText(std::ostream& out, const PatchSummary& summary);
// The sector ranges as an array of [first, last] pairs.
void WriteSectorRangesJson(toolkit::JsonWriter& json, const PpfPatch& patch);
// Keys: patch, version, description, image_type, validation, image_size, undo, file_id, made_for
// ({size, sha1} of the image the file id names, or null),
// records, bytes_changed, sector_ranges ([first, last] pairs) and, with an image, image
// {path, state ("applies", "applied", "neither"), reason, note}.
void WritePatchJson(std::ostream& out, const PatchSummary& summary);

}  // namespace disc::cli
