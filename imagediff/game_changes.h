// The game's own terms in a diff: battle units, sprite positions and unit image slots.
#pragma once

#include <optional>
#include <vector>

#include "corvane/entd_store.h"
#include "disc/image/disc_image.h"
#include "disc/iso9660/iso9660_reader.h"
#include "imagediff/image_diff.h"

namespace imagediff {

// The fields in which two records of one unit differ, with their values and labels.
std::vector<FieldDiff> CompareUnitRecords(const corvane::EntdUnit& before, const corvane::EntdUnit& after);

// The unit and the byte in its record that a raw image offset holds, when it lies in the
// user data of the battle entity files.
struct UnitByte {
  corvane::UnitLocation unit;
  std::size_t byte;  // 0-39
};
std::optional<UnitByte> UnitByteAt(std::uint64_t image_offset);

// Every unit whose record differs between the images' battle entity files.
void CompareUnits(disc::DiscImage& original, disc::DiscImage& modified, DiffReport& report);

// Every sprite position whose directory record or file changed. changed_sectors are the
// sectors whose user data differ, in order.
void CompareSprites(disc::DiscImage& original, disc::DiscImage& modified, const std::vector<disc::Lba>& changed_sectors,
                    DiffReport& report);

// The slots of the unit image file at path (an ISO path) that differ between the images.
void CompareUnitImageSlots(disc::DiscImage& original, const disc::iso::Volume& original_volume,
                           disc::DiscImage& modified, const disc::iso::Volume& modified_volume, const std::string& path,
                           DiffReport& report);

}  // namespace imagediff
