#include "disc/sectors/sector_repair.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "disc/sectors/sector_workers.h"
#include "toolkit/aligned_buffer.h"
#include "toolkit/byte_order.h"

namespace disc {
namespace {

using Layout = RawSectorLayout;
using L = Mode2Form1Layout;

constexpr Lba kSystemAreaSectors = 16;
constexpr std::size_t kSubheaderCopyBytes = L::kSubheaderBytes / 2;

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

// The nearest Form 1 data sector before lba, reading backwards a few sectors at a time.
Result<std::optional<Lba>> SearchForm1Before(File& reader, Lba before) {
  std::vector<std::uint8_t> buffer(std::size_t{kSearchSectors} * Layout::kSectorBytes);
  while (before > 0) {
    const std::uint32_t run = std::min(kSearchSectors, before);
    const Lba from = before - run;
    const auto bytes = std::span(buffer).first(std::size_t{run} * Layout::kSectorBytes);
    auto got = reader.ReadAt(SectorOffset(from), bytes);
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

// Where each sector of a run would take a rebuilt sector's subheader from: the nearest
// Form 1 data sector before it, among the verdicts as they are passed or before the run.
class SubheaderSources {
 public:
  static Result<SubheaderSources> Find(File& reader, Lba first, std::span<const SectorVerdict> verdicts) {
    SubheaderSources sources;
    sources.first_ = first;
    bool any_rebuilt_first = false;
    std::uint32_t last = 0;  // index + 1 of the last Form 1 data sector so far
    sources.nearest_.resize(verdicts.size());
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
      sources.nearest_[i] = last;
      if (last == 0 && verdicts[i].kind == SectorClass::kNotASector) any_rebuilt_first = true;
      if (verdicts[i].form1_data) last = static_cast<std::uint32_t>(i + 1);
    }
    if (any_rebuilt_first) {
      auto found = SearchForm1Before(reader, first);
      if (!found) return found.error();
      sources.before_ = *found;
    }
    return sources;
  }

  // The sector whose subheader the sector at lba copies, if any.
  std::optional<Lba> For(Lba lba) const {
    const std::uint32_t nearest = nearest_[lba - first_];
    if (nearest != 0) return first_ + nearest - 1;
    return before_;
  }

 private:
  Lba first_ = 0;
  std::vector<std::uint32_t> nearest_;
  std::optional<Lba> before_;
};

// Reads the subheader of the sector at lba.
Result<Subheader> ReadSubheader(File& reader, Lba lba) {
  Subheader subheader{};
  auto got = reader.ReadAt(SectorOffset(lba) + L::kSubheaderAt, subheader);
  if (!got) return got.error();
  if (*got != subheader.size()) {
    return MakeError(ErrorCode::ShortFile, "the image ends inside sector " + std::to_string(lba));
  }
  return subheader;
}

// Appends the changed part of each of the two places a repair may touch: the sector's
// first 24 bytes and what follows the user data.
void AddChangedBytes(std::vector<ChunkRange>& changed, std::size_t sector_at, const RawSector& before,
                     ConstRawSectorSpan after) {
  for (const auto& [from, to] : {std::pair{std::size_t{0}, L::kUserDataAt},
                                std::pair{L::kUserDataAt, Layout::kSectorBytes}}) {
    std::size_t first = from;
    while (first < to && before[first] == after[first]) ++first;
    if (first == to) continue;
    std::size_t last = to;
    while (before[last - 1] == after[last - 1]) --last;
    changed.push_back({sector_at + first, sector_at + last});
  }
}

// Runs rewrite over every chunk of the runs without writing, on several threads when the
// file allows it: a dry run.
Status RewriteInMemory(File& reader, std::span<const SectorRange> runs, const SectorRewrite& rewrite) {
  const std::vector<SectorRange> chunks = SplitIntoChunks(runs);
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::optional<std::pair<std::size_t, Error>> failure;
  const auto work = [&] {
    toolkit::AlignedBuffer buffer;
    std::vector<ChunkRange> changed;
    for (std::size_t index; (index = next.fetch_add(1)) < chunks.size();) {
      const SectorRange& chunk = chunks[index];
      const auto lba = static_cast<Lba>(chunk.first);
      const auto raw = buffer.First(static_cast<std::size_t>(chunk.count()) * Layout::kSectorBytes);
      Status done = ReadWholeSectors(reader, lba, raw);
      changed.clear();
      if (done) done = rewrite(lba, raw, changed);
      if (!done) {
        std::lock_guard lock(mutex);
        if (!failure || index < failure->first) failure.emplace(index, done.error());
        next = chunks.size();
      }
    }
  };
  const unsigned helpers = reader.AllowsConcurrentAccess() && chunks.size() > 1
                               ? static_cast<unsigned>(std::min<std::size_t>(SectorWorkers::HelpersForThisMachine(), chunks.size() - 1))
                               : 0;
  SectorWorkers workers(helpers);
  workers.RunOnAll(work);
  if (failure) return failure->second;
  return Ok();
}

}  // namespace

SectorRepair RepairSector(RawSectorSpan sector, Lba lba, const Subheader& rebuild_subheader) {
  return RepairSector(sector, lba, rebuild_subheader, ClassifySector(sector, lba));
}

SectorRepair RepairSector(RawSectorSpan sector, Lba lba, const Subheader& rebuild_subheader, const SectorVerdict& verdict) {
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
  std::vector<SectorRange> runs;
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    if (!verdicts[i].faulty()) continue;
    const Lba lba = first + static_cast<Lba>(i);
    if (!options.system_area && lba < kSystemAreaSectors) {
      ++report.system_area_skipped;
      continue;
    }
    if (!runs.empty() && runs.back().last + 1 == lba) {
      ++runs.back().last;
    } else {
      runs.push_back({lba, lba});
    }
  }
  if (runs.empty()) return report;
  auto sources = SubheaderSources::Find(reader, first, verdicts);
  if (!sources) return sources.error();

  // Each sector's outcome in its own slot: chunks are repaired on several threads, and
  // an edit repairs each chunk twice, the same way.
  std::vector<SectorRepair> repairs(verdicts.size());
  const SectorRewrite repair = [&](Lba chunk_first, std::span<std::uint8_t> raw, std::vector<ChunkRange>& changed) -> Status {
    std::optional<std::pair<Lba, Subheader>> cached;
    for (std::size_t at = 0; at < raw.size(); at += Layout::kSectorBytes) {
      const Lba lba = chunk_first + static_cast<Lba>(at / Layout::kSectorBytes);
      const SectorVerdict& verdict = verdicts[lba - first];
      Subheader subheader = kDefaultSubheader;
      if (verdict.kind == SectorClass::kNotASector) {
        if (const std::optional<Lba> source = sources->For(lba)) {
          if (!cached || cached->first != *source) {
            auto read = ReadSubheader(reader, *source);
            if (!read) return read.error();
            cached.emplace(*source, *read);
          }
          subheader = cached->second;
        }
      }
      const auto sector = raw.subspan(at).first<Layout::kSectorBytes>();
      RawSector before;
      std::copy(sector.begin(), sector.end(), before.begin());
      repairs[lba - first] = RepairSector(sector, lba, subheader, verdict);
      AddChangedBytes(changed, at, before, sector);
    }
    return Ok();
  };
  const Status repaired = writer != nullptr ? writer->RewriteSectors(runs, repair) : RewriteInMemory(reader, runs, repair);
  if (!repaired) return repaired.error();
  for (const SectorRange& run : runs) {
    for (std::uint64_t at = run.first; at <= run.last; ++at) {
      const auto lba = static_cast<Lba>(at);
      report.fixes.push_back({lba, verdicts[lba - first], repairs[lba - first]});
    }
  }
  return report;
}

}  // namespace disc
