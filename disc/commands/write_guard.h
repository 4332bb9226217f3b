// The one guarded write path of the commands that write into an image: the checks every
// such write passes before anything is written, and the one way it ends.
#pragma once

#include <cstdint>
#include <optional>

#include "disc/image/disc_image.h"
#include "disc/journal/image_edit.h"
#include "toolkit/command_kit.h"

namespace disc::cli {

// Sectors [first, first + count).
struct SectorSpan {
  Lba first = 0;
  std::uint64_t count = 0;
};

// What a command is about to write into the image.
struct PlannedWrite {
  SectorSpan area;                  // the sectors it writes (or clears), past the end appended
  std::optional<SectorSpan> own;    // the old extent of the file it replaces: no data to ask about
  bool yes = false;                 // --yes: the image may grow, data may be overwritten
};

// True when the sectors lie inside what a CD holds (up to 449,849, at 99:59:74); else
// says so and is false. No command writes past that sector, --yes or not.
bool WithinDisc(const toolkit::cli::CommandContext& context, SectorSpan area);

// True when growing the image from old_bytes to new_bytes may go ahead: the image does
// not grow, or --yes was given; else says what it would grow by and is false.
bool MayGrow(const toolkit::cli::CommandContext& context, std::uint64_t old_bytes, std::uint64_t new_bytes, bool yes);

// Checks the planned write on the edit before anything of the image changes: the sectors
// inside a CD, the image's growth, and data in the area outside the file's own extent,
// the last two allowed by --yes. The area's old bytes are saved in the journal on the way.
// On a refusal the edit is cancelled and the refusal told. Returns kExitOk to go on, else
// the exit code to end with.
int GuardWrite(const toolkit::cli::CommandContext& context, ImageEdit& edit, const PlannedWrite& write);

// Ends a write: commits the edit, or, when the write or the commit failed, cancels it and
// tells "the write failed" with the reason (which says what the failure left). Returns the
// exit code; the caller tells its success line after kExitOk.
int FinishWrite(const toolkit::cli::CommandContext& context, ImageEdit& edit, const Status& written);

}  // namespace disc::cli
