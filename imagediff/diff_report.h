// A diff report as text for people or as one JSON document with stable keys.
#pragma once

#include <ostream>

#include "imagediff/image_diff.h"
#include "toolkit/json_writer.h"

namespace imagediff {

void WriteDiffText(std::ostream& out, const DiffReport& report);

// Keys: original and modified {path, size, sectors, volume}, sectors_changed,
// tail_only_sectors, files and directories [{path, changes, old, new ({lba, size} or
// null), bytes_changed, byte_ranges, byte_ranges_complete, sectors, records (directories)}],
// units [{event, slot, file, fields [{key, label, old, new, old_shown, new_shown}]}],
// sprites [{position, name, old, new, record_changed, content_changed}], unit_image
// (null or {path, slots [{slot, pixels, palette}]}), unowned [{what, count, sectors}],
// tail_only {count, sectors}, notes. Ranges are [first, last] pairs.
void WriteDiffJson(toolkit::JsonWriter& json, const DiffReport& report);

// The names of a change's bits: "content", "size", "moved", "added", "gone", "record".
std::vector<std::string> ChangeNames(unsigned changes);

}  // namespace imagediff
