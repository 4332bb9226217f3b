#include "disc/sectors/sector_repair.h"

#include <algorithm>
#include <optional>

#include "toolkit/byte_order.h"

namespace disc {
namespace {

using Layout = RawSectorLayout;
using L = Mode2Form1Layout;

constexpr Lba kSystemAreaSectors = 16;
constexpr std::size_t kSubheaderCopyBytes = L::kSubheaderBytes / 2;

// Faulty sectors read and repaired at once.
constexpr std::uint32_t kChunkSectors = 512;
// Sectors searched at once, backwards, for the subheader a rebuilt sector copies.
constexpr std::uint32_t kSearchSectors = 64;

bool Differs(const RawSector& before, ConstRawSectorSpan after, std::size_t at, std::size_t bytes) {
  return !std::equal(before.begin() + static_cast<std::ptrdiff_t>(at),
                     before.begin() + static_cast<std::ptrdiff_t>(at + bytes), after.begin() + static_cast<std::ptrdiff_t>(at));
}

std::size_t EdcAtForSubmode(std::uint8_t submode) {
  return (submode & Mode2Form2Layout::kSubmodeForm2Bit) ? Mode2Form2Layout::kEdcAt : L::kEdcAt;
}

// Writes copy `from` of the subheader over the other one.
void DuplicateSubheaderCopy(RawSectorSpan sector, std::size_t from) {
  const std::size_t source = L::kSubheaderAt + from * kSubheaderCopyBytes;
  const std::size_t target = L::kSubheaderAt + (1 - from) * kSubheaderCopyBytes;
  std::copy_n(sector.begin() + static_cast<std::ptrdiff_t>(source), kSubheaderCopyBytes,
              sector.begin() + static_cast<std::ptrdiff_t>(target));
}

// Makes the two subheader copies equal when exactly one of them, doubled, matches the
// stored (non-zero) EDC; false when the EDC does not tell.
bool EqualizeSubheaderCopies(RawSectorSpan sector) {
  std::optional<std::size_t> right;
  for (std::size_t copy = 0; copy < 2; ++copy) {
    RawSector candidate;
    std::copy(sector.begin(), sector.end(), candidate.begin());
    DuplicateSubheaderCopy(candidate, copy);
    const std::size_t edc_at = EdcAtForSubmode(candidate[L::kSubheaderAt + 2]);
    const std::uint32_t stored = toolkit::read_le32(candidate, edc_at);
    const auto covered = std::span<const std::uint8_t>(candidate).subspan(L::kSubheaderAt, edc_at - L::kSubheaderAt);
    if (stored == 0 || ComputeEdc(covered) != stored) continue;
    if (right) return false;
    right = copy;
  }
  if (!right) return false;
  DuplicateSubheaderCopy(sector, *right);
  return true;
}

// Sync, the address of lba, mode 2 and the subheader.
void RebuildSectorStart(RawSectorSpan sector, Lba lba, const Subheader& subheader) {
  const SyncPattern& sync = SectorSyncPattern();
  std::copy(sync.begin(), sync.end(), sector.begin());
  WriteSectorAddress(sector, lba);
  sector[L::kHeaderAt + 3] = L::kMode;
  std::copy(subheader.begin(), subheader.end(), sector.begin() + L::kSubheaderAt);
}

// The tail of a Mode 2 sector as its (now agreeing) subheader says: Form 1 EDC and
// parities, a Form 2 EDC unless it is zero (none), nothing for a zero-EDC system sector.
void RewriteMode2Tail(RawSectorSpan sector, Lba lba) {
  if (ClassifySector(sector, lba).kind == SectorClass::kZeroEdcSystemArea) return;
  const std::size_t edc_at = EdcAtForSubmode(sector[L::kSubheaderAt + 2]);
  if (edc_at == L::kEdcAt) {
    WriteSectorTail(sector);
  } else if (toolkit::read_le32(sector, edc_at) != 0) {
    WriteForm2SectorEdc(sector);
  }
}

SectorChanges ChangesBetween(const RawSector& before, ConstRawSectorSpan after, bool rebuilt) {
  SectorChanges changes = 0;
  if (rebuilt) changes |= kChangedSectorStart;
  if (!rebuilt && Differs(before, after, L::kHeaderAt, 3)) changes |= kChangedAddress;
  if (!rebuilt && Differs(before, after, L::kSubheaderAt, L::kSubheaderBytes)) changes |= kChangedSubheader;
  // User data ends at 2064 (Mode 1), 2072 (Form 1) or 2348 (Form 2) and never changes, so
  // whatever differs past the subheader is tail.
  if (Differs(before, after, L::kUserDataAt, Layout::kSectorBytes - L::kUserDataAt)) changes |= kChangedTail;
  return changes;
}

// The subheader a rebuilt sector copies: that of the nearest Form 1 data sector before
// it, found among the verdicts as they are passed, or searched for before the run.
class SubheaderSource {
 public:
  SubheaderSource(File& reader, Lba run_first) : reader_(reader), run_first_(run_first) {}

  void Note(Lba lba) {
    nearest_ = lba;
    have_nearest_ = true;
  }

  Result<Subheader> Get() {
    if (!have_nearest_ && !searched_) {
      searched_ = true;
      auto found = SearchBefore(run_first_);
      if (!found) return found.error();
      if (*found) Note(**found);
    }
    if (!have_nearest_) return kDefaultSubheader;
    if (!have_cached_ || cached_lba_ != nearest_) {
      auto got = reader_.ReadAt(SectorOffset(nearest_) + L::kSubheaderAt, cached_);
      if (!got) return got.error();
      if (*got != cached_.size()) {
        return MakeError(ErrorCode::ShortFile, "the image ends inside sector " + std::to_string(nearest_));
      }
      cached_lba_ = nearest_;
      have_cached_ = true;
    }
    return cached_;
  }

 private:
  // The nearest Form 1 data sector before `before`, reading backwards a few sectors at a time.
  Result<std::optional<Lba>> SearchBefore(Lba before) {
    std::vector<std::uint8_t> buffer(std::size_t{kSearchSectors} * Layout::kSectorBytes);
    while (before > 0) {
      const std::uint32_t run = std::min(kSearchSectors, before);
      const Lba from = before - run;
      const auto bytes = std::span(buffer).first(std::size_t{run} * Layout::kSectorBytes);
      auto got = reader_.ReadAt(SectorOffset(from), bytes);
      if (!got) return got.error();
      for (std::uint32_t i = run; i-- > 0;) {
        if (std::size_t{i + 1} * Layout::kSectorBytes > *got) continue;
        const auto sector = bytes.subspan(std::size_t{i} * Layout::kSectorBytes).first<Layout::kSectorBytes>();
        if (ClassifySector(sector, from + i).form1_data) return std::optional<Lba>(from + i);
      }
      before = from;
    }
    return std::optional<Lba>();
  }

  File& reader_;
  const Lba run_first_;
  // Plain flags rather than std::optional, which GCC 12 wrongly reports as maybe
  // uninitialized here when optimising.
  bool have_nearest_ = false;
  Lba nearest_ = 0;
  bool searched_ = false;
  bool have_cached_ = false;
  Lba cached_lba_ = 0;
  Subheader cached_{};
};

// Collects the changed bytes of one chunk into few writes: changes less than a sector
// apart go out as one write, with the unchanged bytes between them as they were read.
class ChunkWrites {
 public:
  ChunkWrites(SectorWriter* writer, std::uint64_t chunk_offset, std::span<const std::uint8_t> chunk)
      : writer_(writer), chunk_offset_(chunk_offset), chunk_(chunk) {}

  Status Add(std::size_t begin, std::size_t end) {
    if (pending_ && begin <= end_ + Layout::kSectorBytes) {
      end_ = std::max(end_, end);
      return Ok();
    }
    if (Status flushed = Flush(); !flushed) return flushed;
    pending_ = true;
    begin_ = begin;
    end_ = end;
    return Ok();
  }

  Status Flush() {
    if (!pending_ || writer_ == nullptr) return Ok();
    pending_ = false;
    return writer_->WriteRaw(chunk_offset_ + begin_, chunk_.subspan(begin_, end_ - begin_));
  }

 private:
  SectorWriter* writer_;
  const std::uint64_t chunk_offset_;
  const std::span<const std::uint8_t> chunk_;
  bool pending_ = false;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Adds the changed part of each of the two places a repair may touch: the sector's
// first 24 bytes and what follows the user data.
Status AddChangedBytes(ChunkWrites& writes, std::size_t sector_at, const RawSector& before,
                       ConstRawSectorSpan after) {
  for (const auto& [from, to] : {std::pair{std::size_t{0}, L::kUserDataAt},
                                std::pair{L::kUserDataAt, Layout::kSectorBytes}}) {
    std::size_t first = from;
    while (first < to && before[first] == after[first]) ++first;
    if (first == to) continue;
    std::size_t last = to;
    while (before[last - 1] == after[last - 1]) --last;
    if (Status added = writes.Add(sector_at + first, sector_at + last); !added) return added;
  }
  return Ok();
}

}  // namespace

SectorRepair RepairSector(RawSectorSpan sector, Lba lba, const Subheader& rebuild_subheader) {
  const SectorVerdict verdict = ClassifySector(sector, lba);
  if (!verdict.faulty()) return {0, true, {}};
  RawSector before;
  std::copy(sector.begin(), sector.end(), before.begin());

  std::string_view why_not;
  const bool rebuilt = verdict.kind == SectorClass::kNotASector;
  if (rebuilt) {
    RebuildSectorStart(sector, lba, rebuild_subheader);
    WriteSectorTail(sector);
  } else if (verdict.kind == SectorClass::kMode1) {
    WriteSectorAddress(sector, lba);
    WriteMode1SectorTail(sector);
  } else if ((verdict.faults & kFaultSubheader) && !EqualizeSubheaderCopies(sector)) {
    why_not = "the subheader copies differ and the EDC does not show which one is right";
  } else {
    WriteSectorAddress(sector, lba);
    RewriteMode2Tail(sector, lba);
  }
  if (why_not.empty() && ClassifySector(sector, lba).faulty()) why_not = "the repaired sector still does not verify";
  if (!why_not.empty()) {
    std::copy(before.begin(), before.end(), sector.begin());
    return {0, false, why_not};
  }
  return {ChangesBetween(before, sector, rebuilt), true, {}};
}

Result<RepairReport> RepairFaultySectors(File& reader, SectorWriter* writer, Lba first,
                                         std::span<const SectorVerdict> verdicts, const RepairOptions& options) {
  RepairReport report;
  SubheaderSource source(reader, first);
  std::vector<std::uint8_t> buffer(std::size_t{kChunkSectors} * Layout::kSectorBytes);
  auto wanted = [&](std::size_t i) {
    return verdicts[i].faulty() && (options.system_area || first + i >= kSystemAreaSectors);
  };

  std::size_t i = 0;
  while (i < verdicts.size()) {
    if (!wanted(i)) {
      if (verdicts[i].faulty()) ++report.system_area_skipped;
      if (verdicts[i].form1_data) source.Note(first + static_cast<Lba>(i));
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < verdicts.size() && end - i < kChunkSectors && wanted(end)) ++end;
    const Lba run_first = first + static_cast<Lba>(i);
    const auto run_bytes = std::span(buffer).first((end - i) * Layout::kSectorBytes);
    auto got = reader.ReadAt(SectorOffset(run_first), run_bytes);
    if (!got) return got.error();
    if (*got != run_bytes.size()) {
      return MakeError(ErrorCode::ShortFile, "the image ends inside sector " +
                                                 std::to_string(run_first + *got / Layout::kSectorBytes));
    }
    ChunkWrites writes(writer, SectorOffset(run_first), run_bytes);
    for (std::size_t k = i; k < end; ++k) {
      const Lba lba = first + static_cast<Lba>(k);
      const std::size_t at = (k - i) * Layout::kSectorBytes;
      const auto sector = run_bytes.subspan(at).first<Layout::kSectorBytes>();
      Subheader subheader = kDefaultSubheader;
      if (verdicts[k].kind == SectorClass::kNotASector) {
        auto found = source.Get();
        if (!found) return found.error();
        subheader = *found;
      }
      RawSector before;
      std::copy(sector.begin(), sector.end(), before.begin());
      const SectorRepair repair = RepairSector(sector, lba, subheader);
      report.fixes.push_back({lba, verdicts[k], repair});
      if (verdicts[k].form1_data) source.Note(lba);
      if (Status added = AddChangedBytes(writes, at, before, sector); !added) return added.error();
    }
    if (Status flushed = writes.Flush(); !flushed) return flushed.error();
    i = end;
  }
  return report;
}

}  // namespace disc
