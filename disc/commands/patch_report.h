// What "kessa patch info" tells about a patch, as text for people or as one JSON object.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "disc/image/sector_range.h"
#include "disc/patch/ppf_apply.h"
#include "disc/patch/ppf_format.h"
#include "toolkit/json_writer.h"

namespace disc::cli {

// The sectors (offset / 2352) the records touch, as sorted ranges of adjacent sectors.
toolkit::Result<std::vector<SectorRange>> TouchedSectors(const PpfRecords& records);
std::vector<SectorRange> TouchedSectors(const PpfPatch& patch);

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
// Keys: patch, version, description, image_type, validation, image_size, undo, file_id, made_for
// ({size, sha1} of the image the file id names, or null),
// records, bytes_changed, sector_ranges ([first, last] pairs) and, with an image, image
// {path, state ("applies", "applied", "neither"), reason, note}.
toolkit::Status WritePatchJson(std::ostream& out, const PatchSummary& summary);

}  // namespace disc::cli
