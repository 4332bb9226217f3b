// What differs between two raw images, grouped as a modder thinks of it: files by their
// path, battle units, sprite positions, unit image slots, sectors of no file, and sectors
// whose only difference is their header or EDC/ECC.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/image/disc_image.h"
#include "disc/image/sector_range.h"

namespace imagediff {

using disc::Lba;

// Ranges kept per file and per group; past them the last range is widened.
constexpr std::size_t kMostRanges = 256;

struct Extent {
  Lba lba = 0;
  std::uint32_t size = 0;
  bool operator==(const Extent&) const = default;
};

// What happened to a file or directory, as bits.
enum FileChange : unsigned {
  kContentChanged = 1u << 0,
  kSizeChanged = 1u << 1,
  kMoved = 1u << 2,          // its extent starts at another sector
  kAdded = 1u << 3,
  kGone = 1u << 4,
  kRecordChanged = 1u << 5,  // another field of its record (kind, flags, XA attributes)
};

struct FileDiff {
  std::string path;
  bool directory = false;
  std::optional<Extent> old_extent, new_extent;  // absent where the record is not
  unsigned changes = 0;
  std::uint64_t bytes_changed = 0;               // within the file's data
  disc::SectorRangeList byte_ranges{kMostRanges};            // offsets inside the file
  disc::SectorRangeList sectors{kMostRanges};                // sectors of its extents whose user data differ
  std::vector<std::string> records;              // directories: "NAME: what changed"
};

struct FieldDiff {
  std::string_view key;    // as "kessa entd set" takes it (in the field table, as the label)
  std::string_view label;  // the editor's label
  std::uint32_t old_value = 0, new_value = 0;
  std::string old_text, new_text;  // the value with its list label
};

struct UnitDiff {
  std::uint32_t event = 0;
  std::uint32_t slot = 0;
  std::string file;  // "ENTD1.ENT" ...
  std::vector<FieldDiff> fields;
};

struct SpriteDiff {
  std::uint32_t position = 0;
  std::string name;  // record name, without the version
  Extent old_extent, new_extent;
  bool record_changed = false;
  bool content_changed = false;
};

struct SlotDiff {
  std::uint32_t slot = 0;
  bool pixels = false;
  bool palette = false;
};

struct UnitImageDiff {
  std::string path;
  Extent old_extent, new_extent;  // the file in each image
  std::vector<SlotDiff> slots;
};

// Sectors that belong to no file: the system area and descriptors, path tables, gaps,
// sectors past the original's end (appended) or past the modified one's (cut off).
struct UnownedDiff {
  std::string what;
  disc::SectorRangeList sectors{kMostRanges};
};

struct ImageFacts {
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t sectors = 0;       // whole and partial
  bool has_volume = false;         // an ISO 9660 volume was read
  std::string volume_problem;      // why not
};

struct DiffReport {
  ImageFacts original, modified;
  std::vector<FileDiff> files;  // directories too, in volume order
  bool units_compared = false;
  std::vector<UnitDiff> units;
  bool sprites_compared = false;
  std::vector<SpriteDiff> sprites;
  std::optional<UnitImageDiff> unit_image;
  std::vector<UnownedDiff> unowned;
  disc::SectorRangeList data_sectors{kMostRanges};  // every sector whose user data differ
  disc::SectorRangeList tail_only{kMostRanges};     // sectors whose user data are equal, headers or tails not
  std::vector<std::string> notes;       // what could not be compared, and why
};

struct DiffOptions {
  // ISO path of the unit image file, whose slots are compared when it changed.
  std::optional<std::string> unit_image_path;
  // Told the bytes compared so far and the total, now and then.
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// Compares the two images: both streamed once sector by sector, their volumes, battle
// entity files, sprite directories and (when named) unit image file read as far as each
// image holds them. Fails only when an image cannot be read.
disc::Result<DiffReport> DiffImages(disc::DiscImage& original, disc::DiscImage& modified, const DiffOptions& options = {});

}  // namespace imagediff
