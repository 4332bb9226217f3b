/*
 * Compares two disc images and gathers the differences into one DiffReport. DiffImages reads both
 * volumes, then drives a single DiffBuilder: first the file records, then each differing sector as
 * the images stream past, then the data of files whose extent changed, then Finish. Units, sprites
 * and unit image slots are compared afterwards, the sprites from the list of changed sectors the
 * builder kept. The order matters: the builder finds its entries by position in report.files, and
 * Finish reorders that list, so no record or sector may be handed to the builder after it.
 */
#include "imagediff/image_diff.h"

#include <algorithm>
#include <map>

#include "disc/iso9660/iso9660_reader.h"
#include "imagediff/extent_compare.h"
#include "imagediff/game_changes.h"
#include "imagediff/owner_map.h"
#include "imagediff/sector_stream.h"

namespace imagediff {
namespace {

using disc::iso::FileKind;
using disc::iso::ReservedExtent;
using disc::iso::Volume;
using disc::iso::VolumeEntry;

// ISO 9660 leaves sectors 0 to 15 to the system; its volume descriptors start at sector 16.
constexpr disc::Lba kSystemAreaSectors = 16;

Extent ExtentOf(const VolumeEntry& entry) { return {entry.lba, entry.size}; }

// Dereferences both extents for kMoved and kSizeChanged, so those bits may be set only on a diff
// that has both; CompareRecords sets them for matched pairs alone. A file that moved and grew
// reads "moved 1000 -> 1200, size 2048 -> 4096". kContentChanged gives no text, as it is not a
// change of the record.
std::string RecordChangeText(const FileDiff& diff) {
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (diff.changes & kAdded) add("added");
  if (diff.changes & kGone) add("gone");
  if (diff.changes & kMoved) add("moved " + std::to_string(diff.old_extent->lba) + " -> " + std::to_string(diff.new_extent->lba));
  if (diff.changes & kSizeChanged) {
    add("size " + std::to_string(diff.old_extent->size) + " -> " + std::to_string(diff.new_extent->size));
  }
  if (diff.changes & kRecordChanged) add("record fields");
  return text;
}

// Builds the report while the two images stream past.
class DiffBuilder {
 public:
  // The owner maps and the match tables refer to the volumes' entries by address and index, so
  // both volumes must outlive the builder and keep their entries unchanged. A null volume leaves
  // its owner map empty, and then its sectors have no owner.
  DiffBuilder(DiffReport& report, const Volume* original, const Volume* modified)
      : report_(report), original_(original), modified_(modified) {
    if (original_) original_owners_ = OwnerMap(*original_);
    if (modified_) modified_owners_ = OwnerMap(*modified_);
    if (original_ && modified_) MatchPaths();
  }

  // Files and directories whose records differ, before any sector is looked at.
  void CompareRecords() {
    if (!original_ || !modified_) return;
    for (std::size_t i = 0; i < original_->entries.size(); ++i) {
      const VolumeEntry& before = original_->entries[i];
      if (!original_match_[i]) {
        DiffFor(&before, nullptr).changes |= kGone;
        continue;
      }
      const VolumeEntry& after = modified_->entries[*original_match_[i]];
      unsigned changes = 0;
      if (before.lba != after.lba) changes |= kMoved;
      if (before.size != after.size) changes |= kSizeChanged;
      if (before.kind != after.kind || before.hidden != after.hidden || before.xa_attributes != after.xa_attributes) {
        changes |= kRecordChanged;
      }
      // Unchanged records make no diff here. Such a file enters the report only if OnSector later
      // finds a differing sector in it.
      if (changes != 0) DiffFor(&before, &after).changes |= changes;
    }
    for (std::size_t j = 0; j < modified_->entries.size(); ++j) {
      if (!modified_match_[j]) DiffFor(nullptr, &modified_->entries[j]).changes |= kAdded;
    }
  }

  void OnSector(const DifferingSector& sector) {
    // A sector with equal user data is noted and goes no further: it reaches neither a file nor
    // changed_sectors_.
    if (sector.difference == SectorDifference::kTailOnly) {
      report_.tail_only.Add(sector.lba);
      return;
    }
    report_.data_sectors.Add(sector.lba);
    // Kept beside data_sectors because that list widens its last range once it is full and may
    // then span unchanged sectors, while this one names exactly those that differ.
    changed_sectors_.push_back(sector.lba);
    // One sector can belong to different files in the two images, so both sides are asked. The
    // flag is shared between them: the sector counts as unowned only when neither side claims it.
    bool owned = false;
    if (original_ && sector.in_original) {
      original_owners_.ForEachAt(sector.lba, [&](const OwnerMap::Owner& owner) {
        owned = true;
        OnOwnedSector(sector, owner, /*in_original=*/true);
      });
    }
    if (modified_ && sector.in_modified) {
      modified_owners_.ForEachAt(sector.lba, [&](const OwnerMap::Owner& owner) {
        owned = true;
        OnOwnedSector(sector, owner, /*in_original=*/false);
      });
    }
    if (!owned) Unowned(UnownedKind(sector)).Add(sector.lba);
  }

  // The data of files whose extent changed, compared file to file.
  disc::Status CompareMovedFiles(disc::DiscImage& original, disc::DiscImage& modified) {
    for (FileDiff& diff : report_.files) {
      // Files with the same extent in both images were already compared by OnOwnedSector, and
      // added or gone files have nothing to be compared with.
      if (diff.directory || !diff.old_extent || !diff.new_extent || *diff.old_extent == *diff.new_extent) continue;
      auto compared = CompareExtents(original, *diff.old_extent, modified, *diff.new_extent);
      if (!compared) return compared.error();
      // Assigned and not added to, since OnOwnedSector counts no bytes for a file whose extents
      // differ.
      diff.bytes_changed = compared->bytes_changed;
      diff.byte_ranges = std::move(compared->ranges);
      // A file that moved with its data intact keeps kMoved alone.
      if (diff.bytes_changed > 0) diff.changes |= kContentChanged;
    }
    return disc::Ok();
  }

  // Lists each changed record in its directory's entry, then puts the files in volume order.
  void Finish() {
    std::vector<std::pair<std::string, std::string>> in_directories;
    for (const FileDiff& diff : report_.files) {
      // Masks out kContentChanged, because new data at the same place and size leaves the
      // directory's record as it was.
      const unsigned record_changes = diff.changes & (kAdded | kGone | kMoved | kSizeChanged | kRecordChanged);
      // The root has no parent directory to list it.
      if (record_changes == 0 || diff.path == "/") continue;
      const std::size_t slash = diff.path.rfind('/');
      // "/A.BIN" has its only slash at 0 and belongs to "/"; "/DIR/A.BIN" has its last slash at 4
      // and belongs to "/DIR", with "A.BIN" as the name.
      const std::string parent = slash == 0 ? "/" : diff.path.substr(0, slash);
      in_directories.emplace_back(parent, diff.path.substr(slash + 1) + ": " + RecordChangeText(diff));
    }
    for (auto& [parent, text] : in_directories) {
      auto found = index_.find(parent);
      // The line is attached only where the directory has a diff of its own, which it gets when
      // its record or one of its sectors differs; none is created here.
      if (found == index_.end()) continue;
      report_.files[found->second].records.push_back(std::move(text));
    }
    // Sorts positions and not the diffs themselves, because rank_ is parallel to report_.files and
    // the comparison needs both in their old order.
    std::vector<std::size_t> order(report_.files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank_[a] < rank_[b]; });
    std::vector<FileDiff> sorted;
    sorted.reserve(order.size());
    for (std::size_t i : order) sorted.push_back(std::move(report_.files[i]));
    // From here on index_ and rank_ no longer fit report_.files.
    report_.files = std::move(sorted);
    // front() needs a range in each group. That holds because both callers of Unowned add a sector
    // to the group straight away.
    std::stable_sort(report_.unowned.begin(), report_.unowned.end(), [](const UnownedDiff& a, const UnownedDiff& b) {
      return a.sectors.ranges().front().first < b.sectors.ranges().front().first;
    });
  }

  const std::vector<disc::Lba>& changed_sectors() const { return changed_sectors_; }

 private:
  void MatchPaths() {
    std::map<std::string, std::size_t> modified_paths;
    // When a path occurs twice, emplace keeps the first entry.
    for (std::size_t j = 0; j < modified_->entries.size(); ++j) modified_paths.emplace(modified_->entries[j].path, j);
    original_match_.assign(original_->entries.size(), std::nullopt);
    modified_match_.assign(modified_->entries.size(), std::nullopt);
    for (std::size_t i = 0; i < original_->entries.size(); ++i) {
      auto found = modified_paths.find(original_->entries[i].path);
      if (found == modified_paths.end()) continue;
      original_match_[i] = found->second;
      modified_match_[found->second] = i;
    }
  }

  // Gets the index by pointer subtraction, so entry must be an element of the named side's own
  // vector; a copy would give a meaningless index. Returns null when the path has no partner or
  // the volumes were not matched.
  const VolumeEntry* MatchOf(const VolumeEntry& entry, bool in_original) const {
    if (!original_ || !modified_) return nullptr;
    if (in_original) {
      const auto j = original_match_[static_cast<std::size_t>(&entry - original_->entries.data())];
      return j ? &modified_->entries[*j] : nullptr;
    }
    const auto i = modified_match_[static_cast<std::size_t>(&entry - modified_->entries.data())];
    return i ? &original_->entries[*i] : nullptr;
  }

  // Finds the diff by path or creates it, with at least one of the two entries given. Extents and
  // rank are set on creation only, so callers pass both entries of a matched pair. The reference
  // holds until the next call, which may grow report_.files and move its elements.
  FileDiff& DiffFor(const VolumeEntry* before, const VolumeEntry* after) {
    const VolumeEntry& any = before ? *before : *after;
    auto [found, inserted] = index_.emplace(any.path, report_.files.size());
    if (!inserted) return report_.files[found->second];
    FileDiff diff;
    diff.path = any.path;
    diff.directory = any.kind == FileKind::kDirectory;
    if (before) diff.old_extent = ExtentOf(*before);
    if (after) diff.new_extent = ExtentOf(*after);
    report_.files.push_back(std::move(diff));
    // Volume order: the original's entries, then those only the modified volume has.
    const std::size_t rank = before ? static_cast<std::size_t>(before - original_->entries.data())
                                    : original_->entries.size() + static_cast<std::size_t>(after - modified_->entries.data());
    // With 200 entries in the original, its entry 5 ranks 5 and the modified volume's entry 3, if
    // it is new, ranks 203.
    rank_.push_back(rank);
    return report_.files.back();
  }

  void OnOwnedSector(const DifferingSector& sector, const OwnerMap::Owner& owner, bool in_original) {
    // Volume structures are no files; they are grouped under their own name beside the gaps.
    if (owner.reserved) {
      Unowned(owner.reserved->what).Add(sector.lba);
      return;
    }
    const VolumeEntry& entry = *owner.entry;
    const VolumeEntry* other = MatchOf(entry, in_original);
    const bool same_extent = other && ExtentOf(*other) == ExtentOf(entry);
    // A file at the same place in both is seen from the original's side only.
    if (same_extent && !in_original && sector.in_original) return;
    // Keeps the order before, after, whichever side the owner was found on.
    FileDiff& diff = in_original ? DiffFor(&entry, other) : DiffFor(other, &entry);
    diff.sectors.Add(sector.lba);
    // With different extents, the same sector holds different parts of the file in each image, so
    // its bytes say nothing about the file; CompareMovedFiles compares those. A directory is only
    // flagged, without byte ranges.
    if (!same_extent || diff.directory) {
      if (diff.directory) diff.changes |= kContentChanged;
      return;
    }
    // Turns positions in the sector into offsets in the file and cuts them at its end. With 2048
    // user bytes a sector and a file of 5000 bytes, the third sector has base 4096; a run from 900
    // to 910 becomes 4996 to 4999, which is 4 bytes.
    const std::uint64_t base = std::uint64_t{sector.lba - entry.lba} * disc::RawSectorLayout::kUserDataBytes;
    ForEachDifferingRun(sector, [&](std::size_t first, std::size_t last) {
      const std::uint64_t from = base + first;
      // The run lies in the padding after the file's last byte.
      if (from >= entry.size) return;
      const std::uint64_t to = std::min<std::uint64_t>(base + last, entry.size - 1);
      diff.byte_ranges.Add(from, to);
      diff.bytes_changed += to - from + 1;
      diff.changes |= kContentChanged;
    });
  }

  // The sides are tested first, so "system area" and "gap" are used only for sectors that both
  // images have.
  std::string UnownedKind(const DifferingSector& sector) const {
    if (!sector.in_original) return "appended";
    if (!sector.in_modified) return "cut off";
    if (sector.lba < kSystemAreaSectors) return "system area";
    return "gap";
  }

  // Makes the group at its first sector. The reference holds until another group is made, which
  // may move the list.
  disc::SectorRangeList& Unowned(const std::string& what) {
    auto [found, inserted] = unowned_index_.emplace(what, report_.unowned.size());
    if (inserted) report_.unowned.push_back(UnownedDiff{what, disc::SectorRangeList(kMostRanges)});
    return report_.unowned[found->second].sectors;
  }

  DiffReport& report_;
  const Volume* original_;
  const Volume* modified_;
  OwnerMap original_owners_, modified_owners_;
  // For each entry, the index of the entry with the same path in the other volume.
  std::vector<std::optional<std::size_t>> original_match_, modified_match_;
  std::map<std::string, std::size_t> index_;  // path -> report_.files
  std::vector<std::size_t> rank_;             // parallel to report_.files
  std::map<std::string, std::size_t> unowned_index_;
  std::vector<disc::Lba> changed_sectors_;
};

ImageFacts FactsOf(const disc::DiscImage& image) {
  return {toolkit::PathText(image.path()), image.size(), SectorsOf(image.size()), false, {}};
}

}  // namespace

disc::Result<DiffReport> DiffImages(disc::DiscImage& original, disc::DiscImage& modified, const DiffOptions& options) {
  DiffReport report;
  report.original = FactsOf(original);
  report.modified = FactsOf(modified);
  // Declared before the builder, which keeps pointers into them until it is destroyed.
  std::optional<Volume> volumes[2];
  disc::DiscImage* images[2] = {&original, &modified};
  ImageFacts* facts[2] = {&report.original, &report.modified};
  for (int side = 0; side < 2; ++side) {
    auto volume = disc::iso::ReadVolume(*images[side]);
    if (volume) {
      volumes[side] = std::move(*volume);
      facts[side]->has_volume = true;
    } else {
      // An unreadable volume is a fact for the report and no failure: sectors can be compared
      // without it.
      facts[side]->volume_problem = volume.error().detail;
    }
  }
  if (!volumes[0] || !volumes[1]) {
    report.notes.push_back("files are not named: " +
                           (volumes[0] ? report.modified.path : report.original.path) + " has no readable ISO 9660 volume (" +
                           (volumes[0] ? report.modified.volume_problem : report.original.volume_problem) + ")");
  }
  // Without both volumes, files are not matched: sectors are told apart as unowned only.
  const bool both = volumes[0] && volumes[1];
  DiffBuilder builder(report, both ? &*volumes[0] : nullptr, both ? &*volumes[1] : nullptr);
  builder.CompareRecords();
  if (disc::Status streamed = StreamDifferingSectors(
          original, modified, [&](const DifferingSector& sector) { builder.OnSector(sector); }, options.progress);
      !streamed) {
    return streamed.error();
  }
  // Needs the diffs CompareRecords made, since every matched file with a new place or size got its
  // entry there.
  if (disc::Status compared = builder.CompareMovedFiles(original, modified); !compared) return compared.error();
  builder.Finish();
  CompareUnits(original, modified, report);
  CompareSprites(original, modified, builder.changed_sectors(), report);
  if (options.unit_image_path) {
    if (both) {
      CompareUnitImageSlots(original, *volumes[0], modified, *volumes[1], *options.unit_image_path, report);
    } else {
      report.notes.push_back("unit image slots are not compared: the file " + *options.unit_image_path +
                             " cannot be found without both volumes");
    }
  }
  return report;
}

}  // namespace imagediff
