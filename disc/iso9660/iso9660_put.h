// Replacing one file of the ISO 9660 volume: in place when the new content fits the room
// before the next extent, else at a sector the user names (or past every extent); then
// the file's record gets the new extent and data length, nothing else of the directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "disc/iso9660/iso9660_reader.h"
#include "disc/image/sector_writer.h"
#include "toolkit/file.h"

namespace disc::iso {

// Sectors 0 to 22 (system area, descriptors, path tables on the game's disc) are never
// a new file's place.
constexpr Lba kFirstPlaceableLba = 23;

struct PutTarget {
  bool end = false;  // the first sector after every extent of the volume
  Lba lba = 0;       // otherwise this sector
};

struct PutPlan {
  std::size_t entry = 0;
  Lba lba = 0;                 // where the new content goes
  std::uint32_t size = 0;      // bytes of the new content
  std::uint32_t sectors = 0;
  bool in_place = false;
  std::uint32_t cleared = 0;   // sectors of the old extent after the new content, zeroed
  bool area_has_data = false;  // the sectors written or cleared hold non-zero user data
  std::optional<std::uint32_t> volume_space;  // the volume grows to this many sectors
};

// Plans the replacement of the file at entry by size bytes. Without a target the file
// stays where it is when it fits its room, else the plan is refused (ErrorCode::Refused)
// with the sectors it needs and has. A target must not overlap any other file, directory,
// path table, descriptor or sectors 0 to 22. Directories and Form 2 files are refused.
Result<PutPlan> PlanPut(DiscImage& image, const Volume& volume, std::size_t entry, std::uint64_t size,
                        const std::optional<PutTarget>& target);

// Writes the plan: the content of source (plan.size bytes, read in chunks), zeros over the
// cleared sectors, then the record's extent and data length in both halves, and the
// volume space size when the file moves past it.
Status WritePut(SectorWriter& writer, const Volume& volume, const PutPlan& plan, toolkit::File& source);

}  // namespace disc::iso
