// A diff report as text for people or as one JSON document with stable keys.
#pragma once

#include <ostream>

#include "imagediff/image_diff.h"
#include "toolkit/json_writer.h"

namespace imagediff {

void WriteDiffText(std::ostream& out, const DiffReport& report);

// Keys: original and modified {path, size, sectors, volume}, sectorsChanged,
// tailOnlySectors, files and directories [{path, changes, old, new ({lba, size} or
// null), bytesChanged, byteRanges, byteRangesComplete, sectors, records (directories)}],
// units [{event, slot, file, fields [{key, label, old, new, oldShown, newShown}]}],
// sprites [{position, name, old, new, recordChanged, contentChanged}], unitImage
// (null or {path, slots [{slot, pixels, palette}]}), unowned [{what, count, sectors}],
// tailOnly {count, sectors}, notes. Ranges are [first, last] pairs.
void WriteDiffJson(toolkit::JsonWriter& json, const DiffReport& report);

// The names of a change's bits: "content", "size", "moved", "added", "gone", "record".
std::vector<std::string> ChangeNames(unsigned changes);

}  // namespace imagediff
