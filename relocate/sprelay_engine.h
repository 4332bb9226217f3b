// Sprelay's state and operations, shared by its window and the command line: opening
// the image and the sprite, selecting a list position, the target sector, applying it
// ("▽") and the two ways of writing the sprite ("書き込み"). Operations that would ask
// the user first come in pairs: one reports the question, the other takes the answer.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "relocate/sprite_directory.h"
#include "relocate/sprite_slot_table.h"
#include "relocate/write_gate.h"
#include "disc/image/disc_image.h"
#include "disc/image/placed_file.h"
#include "toolkit/result.h"

namespace relocate {

// The target sector field: at most 6 digits, capped at 230100; "▽" applies at least 16.
constexpr std::size_t kTargetSectorDigits = 6;
constexpr disc::Lba kTargetSectorMax = 230'100;
constexpr disc::Lba kTargetSectorMin = 16;

// Successful image and sprite opens before "書き込み" may be pressed: one of each at least.
constexpr std::uint32_t kOpensBeforeWrite = 2;

// Why a rule stopped an operation; None when it went ahead. Errors of the system (a
// failed read or write) come as toolkit::Error instead.
enum class Refusal {
  None,
  Declined,               // the user answered No to a warning
  NoImage,                // no usable image is open
  DirectoryOutsideImage,  // the directory location from sector 20 lies outside the image
  NotADirectoryRecord,    // the position's bytes in the directory are not a directory record
  SpriteExceedsSlot,      // in place: the sprite needs more sectors than the slot holds
  WriteOutsideImage,      // the write would start past the end of the image: in place at
                          // all, relocated beyond the highest target sector
  OverlapsVolumeStructure,  // the sectors would cover a volume descriptor, a path table or
                            // the sprite directory
};

// One mark per list position: a new lba has been applied there ("▽") during this run.
using RelocationMarks = std::array<bool, kSpritePositions>;

struct SprelaySession {
  std::optional<disc::DiscImage> image;  // none before the first open and after a failed one
  SpriteDirectory directory;                // from the last image read; zero before
  disc::PlacedFile sprite;               // the incoming sprite; its lba is the target sector
  bool spriteHeld = false;                  // a sprite file has been read into sprite
  RelocationMarks marks{};                  // never cleared while the program runs
  WriteGate opens{kOpensBeforeWrite};       // counts the successful opens (OpenCount)
  std::size_t position = 0;                 // selected list position
};

// Successful image and sprite opens since start.
std::uint32_t OpenCount(const SprelaySession& session);

// Whether "書き込み" may be pressed: after a successful open, with an image and a sprite
// both held; not after a cancelled or failed open until the next successful one.
bool WritingEnabled(const SprelaySession& session);

// "IMG": closes the image held, opens path and reads its sprite directory. On an error or
// a refusal the session holds no image and writing is disabled.
toolkit::Result<Refusal> OpenSpriteImage(SprelaySession& session, const std::filesystem::path& path);
// The same for an image the caller has opened (kessa's image opener).
toolkit::Result<Refusal> AdoptSpriteImage(SprelaySession& session, disc::DiscImage opened);

// "SPR": reads the sprite file at path into the session, keeping the target sector. On an
// error the sprite held before stays and writing is disabled.
toolkit::Status OpenSpriteFile(SprelaySession& session, const std::filesystem::path& path);

// kessa's "SPR": holds only the size of a sprite of size bytes, so that every check runs
// before the file is read; WriteSpriteStream then reads it.
toolkit::Status HoldSpriteSize(SprelaySession& session, std::uint64_t size);

// An open dialog was cancelled: writing is disabled; the image and sprite held stay.
void NoteOpenCancelled(SprelaySession& session);

// The current entry of the selected position.
FilePlacement CurrentEntry(const SprelaySession& session);

// A list notification: selects position and takes its current sector as the target
// (capped like a typed one). Returns the current entry.
toolkit::Result<FilePlacement> SelectPosition(SprelaySession& session, std::size_t position);

struct TargetField {
  disc::Lba lba;  // the value to use
  bool capped;       // the field must be set to "230100"
};

// The target sector field's value: its leading decimal digits (none: 0), capped at 230100.
TargetField ReadTargetField(std::string_view text);

// The field changed: its value becomes the incoming sprite's lba.
void SetTargetSector(SprelaySession& session, TargetField field);

struct TargetCheck {
  disc::Lba lba = 0;          // the sector "▽" applies
  bool raisedToMinimum = false;  // the field must be set to "16"
  Refusal refusal = Refusal::None;
  bool areaHasData = false;      // ask kTargetHasDataQuestion before applying
};

// "▽", first half: raises a field value below 16 to 16 (stored at once, whatever follows),
// then looks for data in the sprite's sectors from the target and for a sound record.
toolkit::Result<TargetCheck> PrepareTargetSector(SprelaySession& session, TargetField field);

// "▽", second half: with the answer to the data question, sets the selected record's
// extent location to the target (in memory) and marks the position.
toolkit::Result<Refusal> ApplyTargetSector(SprelaySession& session, bool continueOverData);

enum class WriteRoute {
  InPlace,    // over the slot at the recorded sector, with the size rule
  Relocated,  // at the sector "▽" applied, no size rule
};

struct SpriteWritePlan {
  WriteRoute route = WriteRoute::InPlace;
  disc::Lba lba = 0;            // first sector written
  std::uint32_t scanSectors = 0;   // sectors looked at for data from lba
  std::uint32_t writeSectors = 0;  // sectors written from lba: the sprite, then the cleared rest
  Refusal refusal = Refusal::None;
  bool areaHasData = false;        // ask kOverwriteQuestion before writing
};

// "書き込み", first half: the route by the position's mark, the refusals and the question.
toolkit::Result<SpriteWritePlan> PlanSpriteWrite(SprelaySession& session);

// "書き込み", second half: with the answer to the overwrite question, clears the area and
// writes the sprite into it, then the record's extent and size and the 6 directory
// sectors. The session's directory changes only when everything was written.
toolkit::Result<Refusal> WriteSprite(SprelaySession& session, bool overwriteData);
// The same through writer, which writes into the session's image (kessa's journaled edit).
toolkit::Result<Refusal> WriteSprite(SprelaySession& session, bool overwriteData, disc::SectorWriter& writer);
// The same for a sprite held by its size: its bytes are read from input (named name in
// messages) a chunk at a time as they are written.
toolkit::Result<Refusal> WriteSpriteStream(SprelaySession& session, bool overwriteData, disc::SectorWriter& writer,
                                           toolkit::File& input, const std::string& name);

}  // namespace relocate
