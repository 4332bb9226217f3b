// Restoring one record of the undo journal: first proving that it belongs to the image
// and that the image holds what it says, then writing back the old bytes.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "disc/journal/undo_journal.h"

namespace disc {

// Ranges a message about a restore lists before saying how many more there are.
inline constexpr std::size_t kRestoreRangesShown = 8;

struct RestoreOutcome {
  // Sectors overwritten although they held neither the edit's bytes nor their old ones
  // (only with force).
  std::vector<SectorRange> forced;
};

// Restores the image to its state before record, the newest record of journal, and drops
// the record. A complete record is undone only where every range holds exactly what the
// edit wrote; an unfinished one (or a half-undone one) is rolled back only where every
// range holds either its old bytes or what the edit was writing. Otherwise nothing is
// changed and the error (ErrorCode::Refused) names the sectors that differ or the reason;
// with force, the old bytes are written back anyway (never into another file, or past
// what the record's sizes allow). The record's payloads are all checked before the image
// is touched, so a damaged record is never half restored.
Result<RestoreOutcome> RestoreRecord(UndoJournal& journal, const JournalRecord& record, DiscImage& image,
                                     bool force = false);

}  // namespace disc
