/*
 * Checks whether several patches write the same bytes, and merges patches that agree into one PPF3
 * patch. Both jobs walk the image through Stretches, which lays every patch over the same window
 * so that they can be compared byte by byte. CheckPatches turns the shared bytes into runs, places
 * and unit fields, and reports conflicts without failing on them. MergePatches presents the union
 * of the patches as one row of records and refuses at the first byte with two values. Offsets are
 * those of the raw image, sector headers and tails included, and patches are named by their
 * position in the given span.
 */
#include "imagediff/patch_set.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "corvane/unit_field_text.h"
#include "corvane/unit_fields.h"
#include "disc/patch/ppf_apply.h"
#include "imagediff/game_changes.h"
#include "imagediff/owner_map.h"
#include "imagediff/resolved_patch.h"
#include "toolkit/aligned_buffer.h"

namespace imagediff {
namespace {

using disc::RawSectorLayout;

// Bytes of each patch's stretch read at once: together at most about this, so that
// memory stays bounded however many patches there are.
constexpr std::size_t kStretchBudget = std::size_t{8} << 20;
constexpr std::size_t kLeastStretchBytes = std::size_t{64} << 10;
constexpr std::size_t kMostStretchBytes = std::size_t{4} << 20;
// Overlaps kept for the report; past them they are only counted.
constexpr std::size_t kMostOverlapsKept = 10'000;

// Each patch's bytes over one stretch of the image at a time, and which bytes it writes.
class Stretches {
 public:
  // Shares the budget among the patches, within the two limits: 2 patches get 4 MiB each, 10 get
  // 838,860 bytes each, and 1000 get the least, 64 KiB each. The inner max keeps an empty set from
  // dividing by zero. Only pointers are kept, so the patches must outlive this object.
  explicit Stretches(std::span<const ResolvedPatch* const> patches)
      : patches_(patches.begin(), patches.end()),
        window_(std::clamp(kStretchBudget / std::max<std::size_t>(patches.size(), 1), kLeastStretchBytes, kMostStretchBytes)),
        bytes_(patches.size()),
        covered_(patches.size()) {}

  std::size_t count() const { return patches_.size(); }
  // Valid during the visit of the current stretch only, as the next stretch is read into the same
  // buffers.
  std::span<const std::uint8_t> bytes(std::size_t patch) const { return bytes_[patch]; }
  // Nonzero where the patch writes the byte; the bytes of a patch mean something only there.
  std::span<const std::uint8_t> covered(std::size_t patch) const { return covered_[patch]; }

  // Calls visit for each stretch any patch writes, in rising order, with every patch's
  // bytes over it; visit may say to stop early.
  disc::Status ForEach(const std::function<disc::Result<bool>(std::uint64_t offset, std::size_t size)>& visit) {
    return ForEachWrittenStretch(patches_, window_, [&](std::uint64_t offset, std::size_t size) -> toolkit::Result<std::uint64_t> {
      std::uint64_t next = ResolvedPatch::kNone;
      for (std::size_t p = 0; p < patches_.size(); ++p) {
        bytes_[p] = byte_buffers_[p].First(size);
        covered_[p] = covered_buffers_[p].First(size);
        auto written = patches_[p]->Overlay(offset, bytes_[p], covered_[p]);
        if (!written) return written.error();
        // The least offset over all patches is where the walk goes on, so that no patch's next
        // write is jumped over.
        next = std::min(next, *written);
      }
      auto go_on = visit(offset, size);
      if (!go_on) return go_on.error();
      // kNone ends the walk. It is also the starting value of next, so the walk ends by itself
      // when no overlay gives a lower offset.
      return *go_on ? next : ResolvedPatch::kNone;
    });
  }

 private:
  std::vector<const ResolvedPatch*> patches_;
  std::size_t window_;
  std::vector<std::span<std::uint8_t>> bytes_, covered_;
  // Sized from patches_, which is declared above and therefore already filled when these are made;
  // moving it below them would break that.
  std::vector<toolkit::AlignedBuffer> byte_buffers_{patches_.size()}, covered_buffers_{patches_.size()};
};

// Runs of bytes two patches both write, equal or differing, as the stretches pass: the
// first kMostOverlapsKept kept, all counted, and handed to each closed run to note.
class OverlapRuns {
 public:
  // One cell for each pair in a flat square table, of which only those with a < b are used: with 3
  // patches, the pair 1 and 2 lies at 1 * 3 + 2 = 5.
  OverlapRuns(std::size_t patches, std::function<void(const PatchOverlap&)> closed)
      : patches_(patches), open_(patches * patches), closed_(std::move(closed)) {}

  // Expects the stretches in rising order. Open runs are kept between calls and compared by image
  // offset, so a run that crosses from one stretch into the next stays whole.
  void Add(const Stretches& stretches, std::uint64_t offset, std::size_t size) {
    for (std::size_t a = 0; a < patches_; ++a) {
      for (std::size_t b = a + 1; b < patches_; ++b) {
        const auto ca = stretches.covered(a), cb = stretches.covered(b);
        const auto va = stretches.bytes(a), vb = stretches.bytes(b);
        Open& run = open_[a * patches_ + b];
        for (std::size_t i = 0; i < size; ++i) {
          // A byte that only one of them writes closes nothing here; the run is closed when the
          // next shared byte turns out not to follow on.
          if (ca[i] == 0 || cb[i] == 0) continue;
          const bool differ = va[i] != vb[i];
          const std::uint64_t at = offset + i;
          // If two patches share bytes 10 to 14 and differ in 13 and 14, this gives two runs: 10
          // to 12 as an overlap and 13 to 14 as a conflict.
          if (run.open && run.last + 1 == at && run.differ == differ) {
            run.last = at;
            continue;
          }
          if (run.open) Close(a, b, run);
          run = {true, differ, at, at};
        }
      }
    }
  }

  // Closes the runs still open; the overlaps kept, in offset order.
  std::vector<PatchOverlap> Finish() {
    for (std::size_t a = 0; a < patches_; ++a) {
      for (std::size_t b = a + 1; b < patches_; ++b) {
        if (open_[a * patches_ + b].open) Close(a, b, open_[a * patches_ + b]);
      }
    }
    // Runs were kept in the order they closed, which mixes the pairs, so they are put in order of
    // offset and then of patch.
    std::stable_sort(kept_.begin(), kept_.end(), [](const PatchOverlap& x, const PatchOverlap& y) {
      return std::tie(x.bytes.first, x.first_patch, x.second_patch) < std::tie(y.bytes.first, y.first_patch, y.second_patch);
    });
    // Gives the list away, so Finish is for one call at the end.
    return std::move(kept_);
  }
  // Complete only after Finish, because a run is counted when it closes.
  std::uint64_t conflicts() const { return conflicts_; }
  std::uint64_t overlaps() const { return overlaps_; }

 private:
  struct Open {
    bool open = false;
    bool differ = false;
    std::uint64_t first = 0, last = 0;
  };
  void Close(std::size_t a, std::size_t b, Open& run) {
    // The place is left empty here; CheckPatches fills it in for the overlaps that are kept.
    const PatchOverlap overlap{a, b, {run.first, run.last}, run.differ, {}};
    ++(run.differ ? conflicts_ : overlaps_);
    if (kept_.size() < kMostOverlapsKept) kept_.push_back(overlap);
    // Called also for runs past the limit, so that units reached by a conflict are noted even when
    // the overlap itself is not kept.
    closed_(overlap);
    run.open = false;
  }
  std::size_t patches_;
  std::vector<Open> open_;
  std::function<void(const PatchOverlap&)> closed_;
  std::vector<PatchOverlap> kept_;
  std::uint64_t conflicts_ = 0, overlaps_ = 0;
};

// Where image offsets lie, by the original's volume: a file and the bytes inside it, a
// volume structure, a sector's header or tail, or a sector of no file.
class Locator {
 public:
  // A volume that cannot be read is no failure: places are then given by sector alone.
  explicit Locator(disc::DiscImage& image) {
    auto volume = disc::iso::ReadVolume(image);
    if (volume) {
      volume_ = std::move(*volume);
      owners_ = OwnerMap(*volume_);
    }
  }

  // Judges the run by its first byte only; a run that starts in a header and goes on into user
  // data is called a header.
  std::string Where(const disc::SectorRange& bytes) const {
    const std::uint64_t lba = bytes.first / RawSectorLayout::kSectorBytes;
    const std::uint64_t in_sector = bytes.first % RawSectorLayout::kSectorBytes;
    const std::string sector = "sector " + std::to_string(lba);
    if (in_sector < RawSectorLayout::kHeaderBytes) return sector + " header";
    if (in_sector >= RawSectorLayout::kHeaderBytes + RawSectorLayout::kUserDataBytes) return sector + " EDC/ECC";
    std::string where;
    if (volume_) {
      owners_.ForEachAt(lba, [&](const OwnerMap::Owner& owner) {
        // Where several owners share the sector, the first one visited names it.
        if (!where.empty()) return;
        if (owner.reserved) {
          where = owner.reserved->what + " (" + sector + ")";
          return;
        }
        // With 2048 user bytes a sector, position 10 of the user data in the file's third sector
        // is byte 2 * 2048 + 10 = 4106 of the file.
        const std::uint64_t at = (lba - owner.entry->lba) * RawSectorLayout::kUserDataBytes + (in_sector - RawSectorLayout::kHeaderBytes);
        const std::uint64_t user_end = RawSectorLayout::kHeaderBytes + RawSectorLayout::kUserDataBytes;
        // Cuts the range at the end of this sector's user data, since the image bytes after it are
        // no file data. A run of 20 bytes from user byte 2040 of the file's first sector is shown
        // as 2040 to 2047.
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
  // The store is taken as the user data of consecutive sectors from the first entity file on. With
  // 2048 user bytes a sector, store offset 5000 is byte 904 of the third sector.
  const disc::Lba lba = corvane::kEntityFiles[0].first_lba + static_cast<disc::Lba>(store_offset / RawSectorLayout::kUserDataBytes);
  return disc::UserDataOffset(lba) + store_offset % RawSectorLayout::kUserDataBytes;
}

// The image bytes of the battle entity files, sectors whole.
constexpr std::uint64_t kEntityAreaAt = disc::SectorOffset(corvane::kEntityFiles[0].first_lba);
// Exclusive: the start of the sector after the last one.
constexpr std::uint64_t kEntityAreaEnd = disc::SectorOffset(corvane::kLastEntityLba + 1);

// One patch's bytes over the battle entity files, and which of them it writes.
struct EntityArea {
  std::vector<std::uint8_t> bytes, covered;
};

// Covers whole raw sectors, so an index into the area is simply the image offset less
// kEntityAreaAt. The offset Overlay returns is not needed here, only its error.
disc::Result<EntityArea> EntityAreaOf(const ResolvedPatch& patch) {
  EntityArea area{std::vector<std::uint8_t>(kEntityAreaEnd - kEntityAreaAt), std::vector<std::uint8_t>(kEntityAreaEnd - kEntityAreaAt)};
  auto overlaid = patch.Overlay(kEntityAreaAt, area.bytes, area.covered);
  if (!overlaid) return overlaid.error();
  return area;
}

// The unit record as the original holds it with one patch's writes applied.
corvane::EntdUnit PatchedRecord(const corvane::EntdUnit& original, std::size_t store_offset, const EntityArea& patch) {
  corvane::EntdUnit record = original;
  for (std::size_t i = 0; i < record.size(); ++i) {
    // Worked out anew for each byte, because neighbouring store bytes lie apart in the image where
    // a record crosses a sector boundary: a tail and a header come between them.
    const auto at = static_cast<std::size_t>(ImageOffsetOfStoreByte(store_offset + i) - kEntityAreaAt);
    // Bytes the patch does not write keep the original's value.
    if (patch.covered[at] != 0) record[i] = patch.bytes[at];
  }
  return record;
}

// The original's record of the unit; a record may cross a sector boundary.
disc::Result<corvane::EntdUnit> OriginalRecord(disc::DiscImage& original, std::size_t store_offset) {
  corvane::EntdUnit record{};
  for (std::size_t i = 0; i < record.size(); ++i) {
    // Read one byte at a time for the same reason: one long read across the boundary would take in
    // tail and header bytes.
    auto got = original.file().ReadAt(ImageOffsetOfStoreByte(store_offset + i), std::span(record).subspan(i, 1));
    if (!got) return got.error();
  }
  return record;
}

// Conflicting bytes inside the battle entity files: (store offset of the unit, first
// patch, second patch) to the bytes of its record.
struct ReachedUnit {
  corvane::UnitLocation unit;
  // Positions inside the unit's record, not image offsets; a set, as later runs of the same two
  // patches may add to it.
  std::set<std::size_t> bytes;
};
using ReachedUnits = std::map<std::tuple<std::size_t, std::size_t, std::size_t>, ReachedUnit>;

void NoteReachedUnits(const PatchOverlap& overlap, ReachedUnits& reached) {
  if (!overlap.conflict) return;
  // Cuts the run to the entity files. For a run wholly outside them first ends up above last, and
  // the loop visits nothing.
  const std::uint64_t first = std::max(overlap.bytes.first, kEntityAreaAt);
  const std::uint64_t last = std::min(overlap.bytes.last, kEntityAreaEnd - 1);
  for (std::uint64_t at = first; at <= last && first <= last; ++at) {
    const auto byte = UnitByteAt(at);
    // Bytes that belong to no unit record are passed over.
    if (!byte) continue;
    // The store offset leads the key, so the conflicts come out in unit order and then by patch
    // pair. An entry already there is kept and only gains bytes.
    auto [unit, added] = reached.try_emplace({byte->unit.store_offset(), overlap.first_patch, overlap.second_patch},
                                             ReachedUnit{byte->unit, {}});
    unit->second.bytes.insert(byte->byte);
  }
}

// For each unit a conflict reaches, the fields the two patches set to different values.
disc::Result<std::vector<UnitFieldConflict>> FindUnitConflicts(disc::DiscImage& original,
                                                               std::span<const ResolvedPatch* const> patches,
                                                               const ReachedUnits& reached) {
  // Each patch is laid over the entity files once, however many units and pairs name it.
  std::map<std::size_t, EntityArea> areas;  // of the patches a conflict names
  for (const auto& [key, unit] : reached) {
    for (const std::size_t patch : {std::get<1>(key), std::get<2>(key)}) {
      if (areas.count(patch) != 0) continue;
      auto area = EntityAreaOf(*patches[patch]);
      if (!area) return area.error();
      areas.emplace(patch, std::move(*area));
    }
  }
  std::vector<UnitFieldConflict> conflicts;
  for (const auto& [key, reach] : reached) {
    const auto& [store_offset, a, b] = key;
    const corvane::UnitLocation unit = reach.unit;
    const std::set<std::size_t>& bytes = reach.bytes;
    auto read = OriginalRecord(original, store_offset);
    if (!read) return read.error();
    const corvane::EntdUnit record = *read;
    const corvane::EntdUnit by_a = PatchedRecord(record, store_offset, areas.at(a));
    const corvane::EntdUnit by_b = PatchedRecord(record, store_offset, areas.at(b));
    // Compares the two patched records with each other and not with the original, so a field that
    // both set to the same value is not listed.
    for (const FieldDiff& field : CompareUnitRecords(by_a, by_b)) {
      const corvane::UnitField* info = corvane::FindUnitField(field.key);
      if (info == nullptr) continue;
      // The records also differ where only one patch changed a field and the other left it alone,
      // which is no conflict. A field counts only if one of its own bytes is in the conflict: at
      // offset 4 and width 2, byte 4 or 5.
      bool in_conflict = false;
      for (std::size_t i = info->offset; i < std::size_t{info->offset} + info->width; ++i) in_conflict |= bytes.count(i) != 0;
      if (!in_conflict) continue;
      // Both sides of the conflict are shown as changes from the same original value.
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

// Asks the count and not the list of overlaps, which stops growing at its limit.
bool PatchCheck::has_conflicts() const { return conflict_count > 0; }

disc::Result<PatchCheck> CheckPatches(disc::DiscImage& original, std::span<const ResolvedPatch* const> patches) {
  ReachedUnits reached;
  // The callback fills reached as runs close, so reached is declared first and is complete only
  // after Finish.
  OverlapRuns runs(patches.size(), [&](const PatchOverlap& overlap) { NoteReachedUnits(overlap, reached); });
  Stretches stretches(patches);
  disc::Status walked = stretches.ForEach([&](std::uint64_t offset, std::size_t size) -> disc::Result<bool> {
    runs.Add(stretches, offset, size);
    // Goes on past conflicts, because the report is to hold them all.
    return true;
  });
  if (!walked) return walked.error();
  PatchCheck check;
  // Must come before the counts are read and the units are looked up: closing the last runs
  // changes both.
  check.overlaps = runs.Finish();
  check.conflict_count = runs.conflicts();
  check.overlap_count = runs.overlaps();
  const Locator locator(original);
  for (PatchOverlap& overlap : check.overlaps) overlap.where = locator.Where(overlap.bytes);
  auto units = FindUnitConflicts(original, patches, reached);
  if (!units) return units.error();
  check.unit_conflicts = std::move(*units);
  return check;
}

}  // namespace imagediff

namespace imagediff {
namespace {

// The records of one patch of every byte the patches write, read as the stretches pass:
// runs of bytes written, cut into records of at most 255 bytes from each run's start.
// Refused (ErrorCode::Refused) at the first byte two patches write with different values.
// Only whole visits, from the first record.
class MergedRecords final : public disc::PpfRecords {
 public:
  // Keeps the span without copying it, so the array of pointers must outlive this object too. Each
  // ForEach builds its own Stretches, which lets the same records be visited more than once.
  explicit MergedRecords(std::span<const ResolvedPatch* const> patches) : patches_(patches) {}
  const disc::PpfPatch& header() const override { return header_; }

  disc::Status ForEach(const Visitor& visit, std::uint64_t from, std::uint64_t, std::uint64_t until) const override {
    // A visit from the middle would need the place of a record, and these are only known by
    // walking from the start.
    if (from != 0 || until != 0) return disc::MakeError(disc::ErrorCode::Refused, "merged records are visited whole");
    Stretches stretches(patches_);
    std::vector<std::uint8_t> record;
    std::uint64_t record_at = 0, index = 0;
    bool stopped = false;
    const auto emit = [&]() -> disc::Status {
      // No patch file lies behind these records, so position and next are plain running numbers: 1
      // and 2 for the first record, 2 and 3 for the second.
      disc::PpfRecordView view;
      view.position = index + 1;
      view.next = index + 2;
      view.offset = record_at;
      // Refers to the buffer that is cleared right after the visit, so the visitor must copy any
      // bytes it wants to keep.
      view.bytes = record;
      auto step = visit(view, index++);
      record.clear();
      if (!step) return step.error();
      stopped = *step == Step::kStop;
      return disc::Ok();
    };
    disc::Status walked = stretches.ForEach([&](std::uint64_t offset, std::size_t size) -> disc::Result<bool> {
      for (std::size_t i = 0; i < size && !stopped; ++i) {
        // The first patch that writes this byte. The loop still goes through the others, as each
        // of them must agree with it.
        std::optional<std::size_t> writer;
        for (std::size_t p = 0; p < stretches.count(); ++p) {
          if (stretches.covered(p)[i] == 0) continue;
          if (!writer) {
            writer = p;
          } else if (stretches.bytes(p)[i] != stretches.bytes(*writer)[i]) {
            // Patches are counted from 1 in the message and from 0 in the code.
            return disc::MakeError(disc::ErrorCode::Refused, "patches " + std::to_string(*writer + 1) + " and " +
                                                                 std::to_string(p + 1) + " write different bytes at offset " +
                                                                 std::to_string(offset + i));
          }
        }
        const std::uint64_t at = offset + i;
        // A record ends at an unwritten byte, at a jump in offset between stretches, or when it is
        // full. A run of 600 bytes from offset 1000 becomes records at 1000 and 1255 with 255
        // bytes each and one at 1510 with 90.
        const bool ends = !record.empty() && (!writer || record_at + record.size() != at ||
                                              record.size() == disc::PpfLayout::kMaxRecordBytes);
        if (ends) {
          if (disc::Status emitted = emit(); !emitted) return emitted.error();
        }
        // Tests stopped again, because the emit just above may have set it.
        if (!writer || stopped) continue;
        if (record.empty()) record_at = at;
        record.push_back(stretches.bytes(*writer)[i]);
      }
      return !stopped;
    });
    if (!walked) return walked;
    // The last run has no byte after it to end it, so what is left is emitted here, unless the
    // visitor has stopped.
    return record.empty() || stopped ? disc::Ok() : emit();
  }

 private:
  using Step = disc::PpfRecords::Step;
  std::span<const ResolvedPatch* const> patches_;
  disc::PpfPatch header_;
};

// An image too short to hold the block gives an empty optional and no error; the patch header is
// then made without one.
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

disc::Result<MergeReport> MergePatches(disc::DiscImage& original, std::span<const ResolvedPatch* const> patches,
                                       disc::PpfByteSink& out, const MergeOptions& options) {
  // Walked twice below: once to check the records against the original's size, and once to write
  // them.
  const MergedRecords merged(patches);
  // The merged patch must fit the original as each input does: no record past a hole. The
  // same reading refuses patches that conflict, before anything is appended.
  if (auto extent = disc::PpfExtentOn(merged, original.size()); !extent) return extent.error();
  auto block = ValidationBlockOf(original);
  if (!block) return block.error();

  std::vector<std::uint8_t> bytes;
  if (toolkit::Status made = disc::AppendPpf3Header(bytes, {options.description, disc::PpfImageType::kBin,
                                                            *block ? &**block : nullptr, options.undo});
      !made) {
    return made.error();
  }
  // Made before the first append, so that a line which is refused leaves the output untouched.
  std::vector<std::uint8_t> file_id;
  if (options.identity_line) {
    if (toolkit::Status made = disc::AppendPpf3FileId(file_id, *options.identity_line); !made) return made.error();
  }
  if (toolkit::Status put = out.Append(bytes); !put) return put.error();
  MergeReport report;
  std::vector<std::uint8_t> undo;
  toolkit::Status written = merged.ForAll([&](const disc::PpfRecordView& record, std::uint64_t) -> toolkit::Status {
    const std::size_t length = record.bytes.size();
    // Zeros first, then the original's bytes over them as far as it reaches. With an original of
    // 1000 bytes and a record of 20 at offset 990, 10 bytes are read and 10 stay zero. Without
    // undo the buffer is empty.
    undo.assign(options.undo ? length : 0, 0);
    if (options.undo && record.offset < original.size()) {
      const std::size_t held = static_cast<std::size_t>(std::min<std::uint64_t>(length, original.size() - record.offset));
      auto got = original.file().ReadAt(record.offset, std::span(undo).first(held));
      if (!got) return got.error();
      // The length was worked out from the image's size, so fewer bytes mean that the file no
      // longer has that size.
      if (*got != held) return disc::MakeError(disc::ErrorCode::ShortFile, "the original changed size while it was read");
    }
    bytes.clear();
    if (toolkit::Status made = disc::AppendPpf3Record(bytes, record.offset, record.bytes, undo); !made) return made;
    if (toolkit::Status put = out.Append(bytes); !put) return put;
    ++report.records;
    report.bytes_written += length;
    return toolkit::Ok();
  });
  if (!written) return written.error();
  // Comes after the last record; without an identity line the buffer is empty.
  if (toolkit::Status put = out.Append(file_id); !put) return put.error();
  report.patch_bytes = out.size();
  // Reached only once every append has succeeded; each failure above returns without committing.
  if (toolkit::Status committed = out.Commit(); !committed) return committed.error();
  return report;
}

}  // namespace imagediff
