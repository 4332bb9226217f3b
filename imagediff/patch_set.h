// Several PPF patches for one original image: where they write the same bytes (the same
// values: an overlap; other values: a conflict), and one patch of all of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disc/image/disc_image.h"
#include "disc/patch/ppf_format.h"
#include "disc/patch/ppf_output_file.h"
#include "imagediff/image_diff.h"
#include "imagediff/resolved_patch.h"

namespace imagediff {

// Bytes two patches both write, and whether their values differ there.
struct PatchOverlap {
  std::size_t first_patch = 0, second_patch = 0;  // indexes into the patches given
  disc::SectorRange bytes;                            // image offsets
  bool conflict = false;                          // some byte gets different values
  std::string where;                              // "/STAGE/ENTD1.ENT bytes 12800-12801", "sector 30000 (gap)"
};

// One unit field two patches set to different values.
struct UnitFieldConflict {
  std::uint32_t event = 0, slot = 0;
  std::size_t first_patch = 0, second_patch = 0;
  FieldDiff first, second;  // old: the original's value; new: what each patch writes
};

struct PatchCheck {
  std::vector<PatchOverlap> overlaps;  // in offset order, the first 10,000 found
  std::uint64_t conflict_count = 0;    // every one, kept or not
  std::uint64_t overlap_count = 0;
  std::vector<UnitFieldConflict> unit_conflicts;
  bool has_conflicts() const;
  bool complete() const { return overlaps.size() == conflict_count + overlap_count; }
};

// Lays the patches over one another on the original image, a stretch at a time. Runs of
// bytes two patches both write are cut where their values start or stop agreeing. Fails
// only when the image or a patch cannot be read.
disc::Result<PatchCheck> CheckPatches(disc::DiscImage& original, std::span<const ResolvedPatch* const> patches);

struct MergeOptions {
  std::string description;
  bool undo = false;                      // every input has undo data
  std::optional<std::string> identity_line;  // the original's size and SHA-1 line for the file id
};

struct MergeReport {
  std::uint64_t records = 0;
  std::uint64_t bytes_written = 0;
  std::uint64_t patch_bytes = 0;
};

// Writes one PPF 3.0 patch of every byte the patches write (undo bytes and the validation
// block taken from the original) into out and commits it. The patches must not conflict
// (refused with ErrorCode::Refused otherwise); nothing is appended before the checks pass.
disc::Result<MergeReport> MergePatches(disc::DiscImage& original, std::span<const ResolvedPatch* const> patches,
                                       disc::PpfByteSink& out, const MergeOptions& options);

}  // namespace imagediff
