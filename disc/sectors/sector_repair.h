// Repairing faulty sectors so that they verify: only what lies outside the user data is
// rewritten (address, subheader, tail; sync, header and subheader of a sector that is not
// one), and a sector is written only when its repair verifies.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "disc/sectors/sector_class.h"
#include "disc/image/sector_writer.h"

namespace disc {

// What a repair rewrote, one bit each.
enum SectorChange : std::uint8_t {
  kChangedSectorStart = 1 << 0,  // sync, header and subheader of a sector that was not one
  kChangedAddress = 1 << 1,
  kChangedSubheader = 1 << 2,    // one copy written over the other
  kChangedTail = 1 << 3,         // EDC (and for Form 1 and Mode 1 the parities)
};
using SectorChanges = std::uint8_t;

// The subheader a rebuilt sector gets when no Form 1 data sector precedes it.
inline constexpr Subheader kDefaultSubheader{0x00, 0x00, kSubmodeData, 0x00, 0x00, 0x00, kSubmodeData, 0x00};

struct SectorRepair {
  SectorChanges changes = 0;
  bool verifies = false;     // after the repair; when false the sector is as it was
  std::string_view why_not;  // why it could not be repaired
};

// Repairs the sector found at lba in place. A sector that is not one is given the sync,
// the address of lba, mode 2 and rebuild_subheader, and a Form 1 tail. Differing subheader
// copies are made equal when the stored EDC shows which copy is right. The user data
// is never changed; a sector that cannot be made to verify is left exactly as it was.
SectorRepair RepairSector(RawSectorSpan sector, Lba lba, const Subheader& rebuild_subheader);
// The same for a sector whose verdict (ClassifySector of it at lba) is known.
SectorRepair RepairSector(RawSectorSpan sector, Lba lba, const Subheader& rebuild_subheader, const SectorVerdict& verdict);

struct RepairOptions {
  bool system_area = false;  // also repair sectors 0 to 15
};

// One faulty sector of a run and what was (or, in a dry run, would be) done to it.
struct SectorFix {
  Lba lba = 0;
  SectorVerdict before;
  SectorRepair repair;
};

struct RepairReport {
  std::vector<SectorFix> fixes;           // in sector order
  std::uint64_t system_area_skipped = 0;  // faulty sectors 0 to 15 left alone
};

// Repairs the faulty sectors among the verdicts of the sectors from first, reading them
// from reader and writing the changed bytes through writer (nothing is written when
// writer is null: a dry run). A rebuilt sector copies the subheader of the nearest Form 1
// data sector before it, looked for before first too, or gets kDefaultSubheader.
Result<RepairReport> RepairFaultySectors(File& reader, SectorWriter* writer, Lba first,
                                         std::span<const SectorVerdict> verdicts, const RepairOptions& options);

}  // namespace disc
