// Checking a run of an image's sectors: read in large sequential chunks, the sectors of
// each chunk classified on one of several threads, the verdicts in sector order.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "disc/image/disc_image.h"
#include "disc/image/sector_range.h"
#include "disc/sectors/sector_class.h"
#include "toolkit/file.h"

namespace disc {

struct VerifyOptions {
  unsigned threads = 0;  // 0: one per core
  // Told now and then, from the calling thread, how many sectors have been checked.
  std::function<void(std::uint64_t checked)> progress;
};

// The verdicts of count sectors from first, which must all lie inside the file. Reads go
// through file one at a time, so any File serves; a file shorter than the run is an error.
Result<std::vector<SectorVerdict>> VerifySectors(File& file, Lba first, std::uint32_t count,
                                                 const VerifyOptions& options = {});

// The same for the image file at path, which every thread opens for reading on its own,
// so that reads overlap too.
Result<std::vector<SectorVerdict>> VerifySectors(const std::filesystem::path& path, Lba first, std::uint32_t count,
                                                 const VerifyOptions& options = {});

// Opens one more reader of the image's sectors, for a thread of its own.
using ReaderOpener = std::function<Result<std::unique_ptr<File>>()>;
// The same with each thread's reader from open_reader (a cue sheet's data track).
Result<std::vector<SectorVerdict>> VerifySectors(const ReaderOpener& open_reader, Lba first, std::uint32_t count,
                                                 const VerifyOptions& options = {});

// Consecutive faulty sectors of one class with the same faults.
struct FaultyRange : SectorRange {
  SectorClass kind = SectorClass::kEmpty;
  SectorFaults faults = 0;
};

struct VerifySummary {
  std::array<std::uint64_t, kSectorClasses.size()> per_class{};  // in kSectorClasses order
  std::array<std::uint64_t, kSectorFaults.size()> per_fault{};   // in kSectorFaults order
  std::uint64_t faulty = 0;
  std::vector<FaultyRange> ranges;

  std::uint64_t CountOf(SectorClass kind) const;
  std::uint64_t CountOf(SectorFault fault) const;
};

// Counts and faulty ranges of the verdicts of the sectors from first.
VerifySummary SummarizeVerdicts(Lba first, std::span<const SectorVerdict> verdicts);

}  // namespace disc
