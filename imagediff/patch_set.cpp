#include "imagediff/patch_set.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "corvane/unit_field_text.h"
#include "corvane/unit_fields.h"
#include "disc/patch/ppf_apply.h"
#include "imagediff/game_changes.h"
#include "imagediff/owner_map.h"
#include "imagediff/patch_writes.h"

namespace imagediff {
namespace {

using disc::RawSectorLayout;

struct Placed {
  std::size_t patch;
  const PatchWrite* write;
};

// Every pair of writes of two patches that cover the same bytes, split into runs of
// equal and of differing values.
std::vector<PatchOverlap> FindOverlaps(const std::vector<std::vector<PatchWrite>>& writes) {
  std::vector<Placed> all;
  for (std::size_t p = 0; p < writes.size(); ++p) {
    for (const PatchWrite& write : writes[p]) all.push_back({p, &write});
  }
  std::stable_sort(all.begin(), all.end(), [](const Placed& a, const Placed& b) { return a.write->offset < b.write->offset; });
  std::vector<PatchOverlap> overlaps;
  std::vector<Placed> active;
  for (const Placed& next : all) {
    std::erase_if(active, [&](const Placed& open) { return open.write->end() <= next.write->offset; });
    for (const Placed& open : active) {
      if (open.patch == next.patch) continue;
      const std::uint64_t first = std::max(open.write->offset, next.write->offset);
      const std::uint64_t end = std::min(open.write->end(), next.write->end());
      for (std::uint64_t at = first; at < end;) {
        auto value = [&](const Placed& placed, std::uint64_t offset) {
          return placed.write->bytes[static_cast<std::size_t>(offset - placed.write->offset)];
        };
        const bool differ = value(open, at) != value(next, at);
        std::uint64_t run_end = at + 1;
        while (run_end < end && (value(open, run_end) != value(next, run_end)) == differ) ++run_end;
        const std::size_t a = std::min(open.patch, next.patch), b = std::max(open.patch, next.patch);
        overlaps.push_back({a, b, {at, run_end - 1}, differ, {}});
        at = run_end;
      }
    }
    active.push_back(next);
  }
  std::stable_sort(overlaps.begin(), overlaps.end(), [](const PatchOverlap& x, const PatchOverlap& y) {
    return std::tie(x.bytes.first, x.first_patch, x.second_patch) < std::tie(y.bytes.first, y.first_patch, y.second_patch);
  });
  return overlaps;
}

// Where image offsets lie, by the original's volume: a file and the bytes inside it, a
// volume structure, a sector's header or tail, or a sector of no file.
class Locator {
 public:
  explicit Locator(disc::DiscImage& image) {
    auto volume = disc::iso::ReadVolume(image);
    if (volume) {
      volume_ = std::move(*volume);
      owners_ = OwnerMap(*volume_);
    }
  }

  std::string Where(const disc::SectorRange& bytes) const {
    const std::uint64_t lba = bytes.first / RawSectorLayout::kSectorBytes;
    const std::uint64_t in_sector = bytes.first % RawSectorLayout::kSectorBytes;
    const std::string sector = "sector " + std::to_string(lba);
    if (in_sector < RawSectorLayout::kHeaderBytes) return sector + " header";
    if (in_sector >= RawSectorLayout::kHeaderBytes + RawSectorLayout::kUserDataBytes) return sector + " EDC/ECC";
    std::string where;
    if (volume_) {
      owners_.ForEachAt(lba, [&](const OwnerMap::Owner& owner) {
        if (!where.empty()) return;
        if (owner.reserved) {
          where = owner.reserved->what + " (" + sector + ")";
          return;
        }
        const std::uint64_t at = (lba - owner.entry->lba) * RawSectorLayout::kUserDataBytes + (in_sector - RawSectorLayout::kHeaderBytes);
        const std::uint64_t user_end = RawSectorLayout::kHeaderBytes + RawSectorLayout::kUserDataBytes;
        const std::uint64_t last = at + std::min(bytes.last - bytes.first, user_end - 1 - in_sector);
        where = owner.entry->path + " bytes " + disc::RangeText({at, last});
      });
    }
    return where.empty() ? sector + " (no file)" : where;
  }

 private:
  std::optional<disc::iso::Volume> volume_;
  OwnerMap owners_;
};

// The image offset of a byte of the battle entity files' user data (store offset).
std::uint64_t ImageOffsetOfStoreByte(std::size_t store_offset) {
  const disc::Lba lba = corvane::kEntityFiles[0].first_lba + static_cast<disc::Lba>(store_offset / RawSectorLayout::kUserDataBytes);
  return disc::UserDataOffset(lba) + store_offset % RawSectorLayout::kUserDataBytes;
}

// The byte the writes leave at offset, when one of them covers it (writes sorted, disjoint).
std::optional<std::uint8_t> WrittenAt(const std::vector<PatchWrite>& writes, std::uint64_t offset) {
  auto it = std::upper_bound(writes.begin(), writes.end(), offset,
                             [](std::uint64_t value, const PatchWrite& write) { return value < write.end(); });
  if (it == writes.end() || it->offset > offset) return std::nullopt;
  return it->bytes[static_cast<std::size_t>(offset - it->offset)];
}

// The unit record as the original holds it with one patch's writes applied.
corvane::EntdUnit PatchedRecord(const corvane::EntdUnit& original, std::size_t store_offset,
                                const std::vector<PatchWrite>& writes) {
  corvane::EntdUnit record = original;
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (const auto byte = WrittenAt(writes, ImageOffsetOfStoreByte(store_offset + i))) record[i] = *byte;
  }
  return record;
}

// The original's record of the unit; a record may cross a sector boundary.
disc::Result<corvane::EntdUnit> OriginalRecord(disc::DiscImage& original, std::size_t store_offset) {
  corvane::EntdUnit record{};
  for (std::size_t i = 0; i < record.size(); ++i) {
    auto got = original.file().ReadAt(ImageOffsetOfStoreByte(store_offset + i), std::span(record).subspan(i, 1));
    if (!got) return got.error();
  }
  return record;
}

// For each unit a conflict reaches, the fields the two patches set to different values.
disc::Result<std::vector<UnitFieldConflict>> FindUnitConflicts(disc::DiscImage& original,
                                                               const std::vector<std::vector<PatchWrite>>& writes,
                                                               const std::vector<PatchOverlap>& overlaps) {
  // (store offset of the unit, first patch, second patch) -> conflicting bytes of the record
  std::map<std::tuple<std::size_t, std::size_t, std::size_t>, std::set<std::size_t>> reached;
  std::map<std::size_t, corvane::UnitLocation> units;
  for (const PatchOverlap& overlap : overlaps) {
    if (!overlap.conflict) continue;
    for (std::uint64_t at = overlap.bytes.first; at <= overlap.bytes.last; ++at) {
      const auto byte = UnitByteAt(at);
      if (!byte) continue;
      reached[{byte->unit.store_offset(), overlap.first_patch, overlap.second_patch}].insert(byte->byte);
      units.emplace(byte->unit.store_offset(), byte->unit);
    }
  }
  std::vector<UnitFieldConflict> conflicts;
  for (const auto& [key, bytes] : reached) {
    const auto& [store_offset, a, b] = key;
    const corvane::UnitLocation unit = units.at(store_offset);
    auto read = OriginalRecord(original, store_offset);
    if (!read) return read.error();
    const corvane::EntdUnit record = *read;
    const corvane::EntdUnit by_a = PatchedRecord(record, store_offset, writes[a]);
    const corvane::EntdUnit by_b = PatchedRecord(record, store_offset, writes[b]);
    for (const FieldDiff& field : CompareUnitRecords(by_a, by_b)) {
      const corvane::UnitField* info = corvane::FindUnitField(field.key);
      if (info == nullptr) continue;
      bool in_conflict = false;
      for (std::size_t i = info->offset; i < std::size_t{info->offset} + info->width; ++i) in_conflict |= bytes.count(i) != 0;
      if (!in_conflict) continue;
      auto change_to = [&](const corvane::EntdUnit& after) {
        return FieldDiff{field.key, field.label, corvane::SetValue(*info, record), corvane::SetValue(*info, after),
                         corvane::ShownText(*info, record), corvane::ShownText(*info, after)};
      };
      const FieldDiff first = change_to(by_a), second = change_to(by_b);
      conflicts.push_back({static_cast<std::uint32_t>(unit.event.value()), static_cast<std::uint32_t>(unit.slot.value()), a, b,
                           first, second});
    }
  }
  return conflicts;
}

}  // namespace

bool PatchCheck::has_conflicts() const {
  return std::any_of(overlaps.begin(), overlaps.end(), [](const PatchOverlap& overlap) { return overlap.conflict; });
}

disc::Result<PatchCheck> CheckPatches(disc::DiscImage& original, std::span<const disc::PpfPatch* const> patches) {
  std::vector<std::vector<PatchWrite>> writes;
  for (const disc::PpfPatch* patch : patches) writes.push_back(ResolvedWrites(*patch));
  PatchCheck check;
  check.overlaps = FindOverlaps(writes);
  const Locator locator(original);
  for (PatchOverlap& overlap : check.overlaps) overlap.where = locator.Where(overlap.bytes);
  auto units = FindUnitConflicts(original, writes, check.overlaps);
  if (!units) return units.error();
  check.unit_conflicts = std::move(*units);
  return check;
}

}  // namespace imagediff

namespace imagediff {
namespace {

// The union of every patch's writes as disjoint runs, adjacent ones joined; the patches
// agree wherever they overlap.
std::vector<PatchWrite> UnionOfWrites(const std::vector<std::vector<PatchWrite>>& writes) {
  std::vector<const PatchWrite*> all;
  for (const auto& patch : writes) {
    for (const PatchWrite& write : patch) all.push_back(&write);
  }
  std::stable_sort(all.begin(), all.end(), [](const PatchWrite* a, const PatchWrite* b) { return a->offset < b->offset; });
  std::vector<PatchWrite> runs;
  for (const PatchWrite* write : all) {
    if (!runs.empty() && write->offset <= runs.back().end()) {
      PatchWrite& run = runs.back();
      if (write->end() > run.end()) {
        run.bytes.insert(run.bytes.end(), write->bytes.begin() + static_cast<std::ptrdiff_t>(run.end() - write->offset),
                         write->bytes.end());
      }
      continue;
    }
    runs.push_back(*write);
  }
  return runs;
}

disc::Result<std::optional<std::vector<std::uint8_t>>> ValidationBlockOf(disc::DiscImage& image) {
  if (image.size() < disc::PpfLayout::kBinBlockOffset + disc::PpfLayout::kBlockBytes) {
    return std::optional<std::vector<std::uint8_t>>{};
  }
  std::vector<std::uint8_t> block(disc::PpfLayout::kBlockBytes);
  auto got = image.file().ReadAt(disc::PpfLayout::kBinBlockOffset, block);
  if (!got) return got.error();
  if (*got != block.size()) return disc::MakeError(disc::ErrorCode::ShortFile, "the original ended inside its validation block");
  return std::optional<std::vector<std::uint8_t>>(std::move(block));
}

}  // namespace

disc::Result<MergeReport> MergePatches(disc::DiscImage& original, std::span<const disc::PpfPatch* const> patches,
                                       disc::PpfByteSink& out, const MergeOptions& options) {
  std::vector<std::vector<PatchWrite>> writes;
  for (const disc::PpfPatch* patch : patches) writes.push_back(ResolvedWrites(*patch));
  for (const PatchOverlap& overlap : FindOverlaps(writes)) {
    if (overlap.conflict) {
      return disc::MakeError(disc::ErrorCode::Refused, "patches " + std::to_string(overlap.first_patch + 1) + " and " +
                                                           std::to_string(overlap.second_patch + 1) +
                                                           " write different bytes at offset " + std::to_string(overlap.bytes.first));
    }
  }
  const std::vector<PatchWrite> runs = UnionOfWrites(writes);
  // The merged patch must fit the original as each input does: no record past a hole.
  disc::PpfPatch shape;
  for (const PatchWrite& run : runs) shape.records.push_back({run.offset, {}, {}});
  for (std::size_t i = 0; i < runs.size(); ++i) shape.records[i].bytes.resize(runs[i].bytes.size());
  if (auto extent = disc::PpfExtentOn(shape, original.size()); !extent) return extent.error();
  auto block = ValidationBlockOf(original);
  if (!block) return block.error();

  std::vector<std::uint8_t> bytes;
  if (toolkit::Status made = disc::AppendPpf3Header(bytes, {options.description, disc::PpfImageType::kBin,
                                                            *block ? &**block : nullptr, options.undo});
      !made) {
    return made.error();
  }
  std::vector<std::uint8_t> file_id;
  if (options.identity_line) {
    if (toolkit::Status made = disc::AppendPpf3FileId(file_id, *options.identity_line); !made) return made.error();
  }
  if (toolkit::Status put = out.Append(bytes); !put) return put.error();
  MergeReport report;
  std::vector<std::uint8_t> undo;
  for (const PatchWrite& run : runs) {
    for (std::size_t at = 0; at < run.bytes.size(); at += disc::PpfLayout::kMaxRecordBytes) {
      const std::size_t length = std::min(disc::PpfLayout::kMaxRecordBytes, run.bytes.size() - at);
      const std::uint64_t offset = run.offset + at;
      undo.assign(options.undo ? length : 0, 0);
      if (options.undo && offset < original.size()) {
        const std::size_t held = static_cast<std::size_t>(std::min<std::uint64_t>(length, original.size() - offset));
        auto got = original.file().ReadAt(offset, std::span(undo).first(held));
        if (!got) return got.error();
        if (*got != held) return disc::MakeError(disc::ErrorCode::ShortFile, "the original changed size while it was read");
      }
      bytes.clear();
      if (toolkit::Status made = disc::AppendPpf3Record(bytes, offset, std::span(run.bytes).subspan(at, length), undo); !made) {
        return made.error();
      }
      if (toolkit::Status put = out.Append(bytes); !put) return put.error();
      ++report.records;
      report.bytes_written += length;
    }
  }
  if (toolkit::Status put = out.Append(file_id); !put) return put.error();
  report.patch_bytes = out.size();
  if (toolkit::Status committed = out.Commit(); !committed) return committed.error();
  return report;
}

}  // namespace imagediff
