/*
 * Finds what differs between two images in battle units, sprite positions and unit image slots,
 * and puts it into a shared DiffReport. The three comparisons do not depend on one another; one
 * that cannot run adds a note and returns, so the others can still give their results. Units are
 * compared record by record after both stores are loaded, sprites by their directory entries and
 * then by content, and slots by the bytes their table entries cover. A separate lookup turns a raw
 * image offset into a unit and a byte of its record.
 */
#include "imagediff/game_changes.h"

#include <algorithm>
#include <cstring>

#include "corvane/entity_files.h"
#include "corvane/unit_field_text.h"
#include "corvane/unit_fields.h"
#include "disc/iso9660/iso9660_files.h"
#include "imagediff/extent_compare.h"
#include "relocate/sprite_directory.h"
#include "relocate/sprite_slot_table.h"
#include "unitimage/slot_table.h"

namespace imagediff {
namespace {

using disc::RawSectorLayout;

// A unit image file is small; a larger file at its path is not read.
constexpr std::uint32_t kMostUnitImageBytes = 1u << 20;

// Reserves the full entry size up front, so callers must limit that size first, as
// CompareUnitImageSlots does. A failed read returns the error and drops the bytes gathered so far.
disc::Result<std::vector<std::uint8_t>> ReadWholeEntry(disc::DiscImage& image, const disc::iso::VolumeEntry& entry) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(entry.size);
  disc::Status read = disc::iso::ReadFileData(image, entry, /*raw=*/false, [&](std::span<const std::uint8_t> piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return disc::Ok();
  });
  if (!read) return read.error();
  return bytes;
}

// A stretch that runs past the end of both files counts as the same, and one that runs past the
// end of only one counts as different. With sizes 100 and 200, offset 90 and length 20 differ
// without any byte being read. The check must come before memcmp, which does not know the vectors'
// sizes.
bool SameBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint32_t offset,
               std::uint32_t length) {
  const bool in_a = std::size_t{offset} + length <= a.size();
  const bool in_b = std::size_t{offset} + length <= b.size();
  if (!in_a || !in_b) return in_a == in_b;
  return std::memcmp(a.data() + offset, b.data() + offset, length) == 0;
}

}  // namespace

// Fields are matched by their stored bits, not by their shown text, so a change is reported even
// if both values read alike. The values are placed by position and must follow the order of
// FieldDiff's members.
std::vector<FieldDiff> CompareUnitRecords(const corvane::EntdUnit& before, const corvane::EntdUnit& after) {
  std::vector<FieldDiff> fields;
  for (const corvane::UnitField& field : corvane::kUnitFields) {
    if (corvane::StoredBits(field, before) == corvane::StoredBits(field, after)) continue;
    fields.push_back({field.key, field.label, corvane::SetValue(field, before), corvane::SetValue(field, after),
                      corvane::ShownText(field, before), corvane::ShownText(field, after)});
  }
  // Every unit of an image may differ: no room kept past the fields found.
  fields.shrink_to_fit();
  return fields;
}

std::optional<UnitByte> UnitByteAt(std::uint64_t image_offset) {
  const std::uint64_t lba = image_offset / RawSectorLayout::kSectorBytes;
  const std::uint64_t in_sector = image_offset % RawSectorLayout::kSectorBytes;
  const disc::Lba first = corvane::kEntityFiles[0].first_lba;
  if (lba < first || lba > corvane::kLastEntityLba) return std::nullopt;
  // A raw sector holds its header, then user data, then the tail; an offset in the header or the
  // tail belongs to no unit.
  if (in_sector < RawSectorLayout::kHeaderBytes || in_sector >= RawSectorLayout::kHeaderBytes + RawSectorLayout::kUserDataBytes) {
    return std::nullopt;
  }
  // Counts user data bytes only, as if the entity files were one unbroken run of sectors from the
  // first file's start.
  const std::uint64_t store = (lba - first) * RawSectorLayout::kUserDataBytes + (in_sector - RawSectorLayout::kHeaderBytes);
  const auto event = corvane::EventIndex::From(static_cast<std::int64_t>(store / corvane::kEventBytes));
  // The remainder within the event picks the slot. With 40-byte records, byte 45 of an event falls
  // in slot 1 at byte 5. The byte is later taken from the whole offset, which works only while an
  // event is a whole number of records.
  const auto slot = corvane::SlotIndex::From(static_cast<std::int64_t>(store % corvane::kEventBytes / corvane::kUnitBytes));
  if (!event || !slot) return std::nullopt;
  return UnitByte{{*event, *slot}, static_cast<std::size_t>(store % corvane::kUnitBytes)};
}

// Both images are checked for length before anything is loaded. units_compared is set only after
// both loads succeed, so an empty unit list with the flag set means no difference, and without it
// means no comparison.
void CompareUnits(disc::DiscImage& original, disc::DiscImage& modified, DiffReport& report) {
  if (!corvane::ImageHoldsEntityFiles(original) || !corvane::ImageHoldsEntityFiles(modified)) {
    report.notes.push_back("battle units are not compared: an image ends before the battle entity files");
    return;
  }
  corvane::EntdStore before, after;
  if (!corvane::LoadEntityFiles(original, false, before) || !corvane::LoadEntityFiles(modified, false, after)) {
    report.notes.push_back("battle units are not compared: the battle entity files cannot be read");
    return;
  }
  report.units_compared = true;
  if (before == after) return;
  for (std::size_t e = 0; e < corvane::kEventCount; ++e) {
    for (std::size_t s = 0; s < corvane::kSlotsPerEvent; ++s) {
      // The results of From are dereferenced unchecked, which relies on it accepting every index
      // below the two loop limits.
      const corvane::UnitLocation unit{*corvane::EventIndex::From(static_cast<std::int64_t>(e)),
                                       *corvane::SlotIndex::From(static_cast<std::int64_t>(s))};
      const corvane::EntdUnit a = corvane::ReadUnit(before, unit);
      const corvane::EntdUnit b = corvane::ReadUnit(after, unit);
      if (a == b) continue;
      report.units.push_back({static_cast<std::uint32_t>(e), static_cast<std::uint32_t>(s),
                              std::string(corvane::kEntityFiles[corvane::EntityFileOf(unit.event)].name),
                              CompareUnitRecords(a, b)});
    }
  }
}

void CompareSprites(disc::DiscImage& original, disc::DiscImage& modified, const std::vector<disc::Lba>& changed_sectors,
                    DiffReport& report) {
  auto before = relocate::ReadSpriteDirectory(original);
  auto after = relocate::ReadSpriteDirectory(modified);
  if (!before || !after) {
    // Picks the result that failed; if both did, the original's error is the one reported.
    report.notes.push_back("sprite positions are not compared: " + (before ? after : before).error().detail);
    return;
  }
  report.sprites_compared = true;
  // True when a sector of the extent has changed user data.
  auto touched = [&](const Extent& extent) {
    const std::uint64_t end = std::uint64_t{extent.lba} + disc::SectorsFor(extent.size);
    // The binary search needs changed_sectors in ascending order. For an extent of 3 sectors at
    // 100, end is 103; with changed sectors 50, 102 and 200 it finds 102, which is below 103, so
    // the extent was touched.
    auto first = std::lower_bound(changed_sectors.begin(), changed_sectors.end(), extent.lba);
    return first != changed_sectors.end() && *first < end;
  };
  for (std::size_t p = 0; p < relocate::kSpritePositions; ++p) {
    auto old_entry = relocate::DeriveEntry(*before, p);
    auto new_entry = relocate::DeriveEntry(*after, p);
    // A position is compared only when both images yield an entry for it; otherwise it is passed
    // over without a note.
    if (!old_entry || !new_entry) continue;
    SpriteDiff diff;
    diff.position = static_cast<std::uint32_t>(p);
    const std::uint32_t record = relocate::SpriteSlotTable[p].recordOffset;
    // The modified image's name is preferred, and the original's is used only if that gives none.
    // The name can stay empty if neither has a directory record at this offset.
    if (relocate::IsDirectoryRecordAt(after->bytes, record)) diff.name = relocate::RecordName(after->bytes, record);
    if (diff.name.empty() && relocate::IsDirectoryRecordAt(before->bytes, record)) {
      diff.name = relocate::RecordName(before->bytes, record);
    }
    diff.old_extent = {old_entry->lba, old_entry->size};
    diff.new_extent = {new_entry->lba, new_entry->size};
    diff.record_changed = diff.old_extent != diff.new_extent;
    // With the same sector and size on both sides, the list of changed sectors answers the
    // question without reading the file. Once either differs, that list compares the wrong places,
    // so the data itself must be read from both extents.
    if (!diff.record_changed) {
      diff.content_changed = touched(diff.old_extent);
    } else {
      auto compared = CompareExtents(original, diff.old_extent, modified, diff.new_extent);
      // A failed read counts as changed content, so the position is still reported rather than
      // taken to be the same.
      diff.content_changed = !compared || compared->bytes_changed > 0;
    }
    if (diff.record_changed || diff.content_changed) report.sprites.push_back(std::move(diff));
  }
}

void CompareUnitImageSlots(disc::DiscImage& original, const disc::iso::Volume& original_volume,
                           disc::DiscImage& modified, const disc::iso::Volume& modified_volume, const std::string& path,
                           DiffReport& report) {
  const auto before = disc::iso::FindEntry(original_volume, path);
  const auto after = disc::iso::FindEntry(modified_volume, path);
  if (!before || !after) {
    report.notes.push_back("unit image slots are not compared: " + path + " is not on both volumes");
    return;
  }
  const disc::iso::VolumeEntry& a = original_volume.entries[*before];
  const disc::iso::VolumeEntry& b = modified_volume.entries[*after];
  // The size limit is tested before the files are read, since each is held in memory whole.
  if (a.kind == disc::iso::FileKind::kDirectory || b.kind == disc::iso::FileKind::kDirectory || a.size > kMostUnitImageBytes ||
      b.size > kMostUnitImageBytes) {
    report.notes.push_back("unit image slots are not compared: " + path + " is not a unit image file");
    return;
  }
  auto old_bytes = ReadWholeEntry(original, a);
  auto new_bytes = ReadWholeEntry(modified, b);
  if (!old_bytes || !new_bytes) {
    report.notes.push_back("unit image slots are not compared: " + path + " cannot be read");
    return;
  }
  UnitImageDiff diff;
  diff.path = a.path;
  diff.old_extent = {a.lba, a.size};
  diff.new_extent = {b.lba, b.size};
  // Equal files skip the slot loop but still leave a result with no slots, which tells the report
  // that the comparison was made.
  if (*old_bytes != *new_bytes) {
    for (std::uint32_t n = 0; n < unitimage::kSlotCount; ++n) {
      const unitimage::UnitSlot& slot = unitimage::kSlotTable[n];
      bool pixels = false;
      // Rows are compared one at a time because each has its own offset in the file, and the loop
      // ends at the first row that differs, since only a yes or no is kept.
      for (std::uint32_t row = 0; row < slot.height && !pixels; ++row) {
        pixels = !SameBytes(*old_bytes, *new_bytes, slot.RowOffset(row), slot.rowBytes());
      }
      const bool palette =
          !SameBytes(*old_bytes, *new_bytes, slot.paletteOffset, slot.paletteCount * unitimage::kPaletteBytes);
      if (pixels || palette) diff.slots.push_back({n, pixels, palette});
    }
  }
  report.unit_image = std::move(diff);
}

}  // namespace imagediff
