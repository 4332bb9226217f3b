/*
 * Takes back, lists or drops the edits recorded in the journal kept for a disc image.
 * RunUndoCommandWith checks the command line and hands over to one of three functions, which share
 * the opener and report through the same context. Listing opens the journal read-only and does not
 * open the image. Undoing and forgetting first open the image for writing and hold it until they
 * return, and they derive the journal's path from the opened image. Undo takes back one record per
 * run, the newest, and removes the journal once no record is left.
 */
#include "disc/commands/undo_command.h"

#include <optional>

#include "disc/image/disc_image.h"
#include "disc/journal/journal_restore.h"
#include "disc/journal/record_text.h"
#include "disc/journal/undo_journal.h"
#include "toolkit/command_kit.h"
#include "disc/opener/image_opener.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using toolkit::ErrorCode;
using toolkit::ErrorText;
using toolkit::PathText;

constexpr const char* kUsage =
    "usage: kessa undo IMAGE [--force]\n"
    "       kessa undo --list IMAGE\n"
    "       kessa undo --forget IMAGE\n"
    "\n"
    "IMAGE            take back one kessa edit: an interrupted one if there is one, else the\n"
    "                 last one (repeat to go further back); the edits are kept in\n"
    "                 IMAGE.kessa-undo, at most 1 GiB (the oldest are dropped past that)\n"
    "                 and about as large as the bytes each edit changes\n"
    "--force          undo even where sectors no longer hold what the edit wrote (they are\n"
    "                 named and overwritten with their bytes from before the edit)\n"
    "--list IMAGE     the recorded edits, oldest first: time, command line, sectors changed\n"
    "--forget IMAGE   drop the journal (the edits can no longer be undone; the image is\n"
    "                 left as it is)\n";



// Added to errors about a journal that cannot be used, where dropping it is the way out left to
// the user. It quotes the path it is given, so the command can be typed as shown.
std::string ForgetHint(const std::filesystem::path& image) {
  return "kessa undo --forget " + PathText(image) + " drops the journal";
}

// Damage in the journal does not fail the listing: the records read up to that point are still
// shown with a note, and the exit code stays kExitOk. Only a journal that cannot be opened is an
// error.
int List(const CommandContext& context, const std::filesystem::path& image) {
  const Streams io = context.io();
  const toolkit::FileOpener& opener = context.opener();
  auto opened = UndoJournal::Open(UndoJournalPath(image), opener, /*writable=*/false);
  if (!opened) return context.Fail(ErrorText(opened.error()) + " (" + ForgetHint(image) + ")");
  // A null journal and a journal without records both count as no recorded edits.
  if (!*opened || (*opened)->newest().kind == NewestRecord::Kind::None) {
    io.out << "no recorded edits of " << PathText(image) << '\n';
    return kExitOk;
  }
  UndoJournal& journal = **opened;
  // Newest first through the seals, then shown oldest first.
  std::vector<JournalRecord> records;
  std::string damage;
  auto newest = journal.ReadNewest();
  if (!newest) {
    damage = newest.error().detail;
  } else {
    // The start has to be copied out before the record is moved into the list. The walk needs it
    // to find the record before.
    std::uint64_t start = newest->start;
    records.push_back(std::move(*newest));
    for (;;) {
      auto before = journal.RecordBefore(start);
      if (!before) {
        damage = before.error().detail;
        break;
      }
      // An empty result means the oldest record has been reached; an error, handled above, means
      // the chain is broken there.
      if (!*before) break;
      auto record = journal.ReadRecord((*before)->first, (*before)->second);
      if (!record) {
        damage = record.error().detail;
        break;
      }
      // Moves the walk one record back; without it the same record would be found again and again.
      start = record->start;
      records.push_back(std::move(*record));
    }
  }
  if (!damage.empty()) {
    io.out << "(older edits cannot be undone: " << PathText(journal.path()) << " is damaged there: " << damage << ")\n";
  }
  std::size_t number = 0;
  // Records were collected newest first, so C, B, A prints as 1 A, 2 B, 3 C. After damage, number
  // 1 is the oldest record that could still be read.
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    const char* state = record->state == RecordState::Complete   ? ""
                        : record->state == RecordState::Undoing ? " (undo interrupted)"
                                                                : " (interrupted)";
    io.out << ++number << "  " << RecordTimeText(*record) << "  " << RecordCommandText(*record) << state
           << "\n   " << RecordSectorsText(*record) << '\n';
  }
  return kExitOk;
}

// The image an undo works on, held for writing: any file a journal was kept for (the
// journal, not the content, proves what it restores), a cue sheet by its data track's file.
Result<DiscImage> OpenForUndo(const std::filesystem::path& path, const toolkit::FileOpener& opener) {
  return OpenImageArgument(path, ImageAccess::kWrite, ImageNeed::kRawSectors, opener, ImageTrust::kUserVouches);
}

int Forget(const CommandContext& context, const std::filesystem::path& path) {
  const toolkit::FileOpener& opener = context.opener();
  // Held for writing, so no edit is under way while its journal goes.
  auto image = OpenForUndo(path, opener);
  if (!image) return context.Fail(ErrorText(image.error()));
  // Derived from the opened image and not from the argument, because a cue sheet stands for its
  // data track's file and the journal belongs to that file.
  const std::filesystem::path journal = UndoJournalPath(image->path());
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as present,
  // and remove then deletes the link itself.
  if (!std::filesystem::exists(std::filesystem::symlink_status(journal, error))) {
    context.Success() << "no recorded edits of " << PathText(path) << '\n';
    return kExitOk;
  }
  // Looked up before the removal, while the record still exists. A failed lookup does not stop the
  // command; it only means that no warning follows.
  auto interrupted = InterruptedRecord(image->path());
  std::filesystem::remove(journal, error);
  if (error) return context.Fail(PathText(journal) + " cannot be removed (" + error.message() + ")");
  context.Success() << "dropped " << PathText(journal) << ": the recorded edits of " << PathText(path)
         << " can no longer be undone\n";
  if (interrupted && *interrupted) {
    context.err() << "kessa " << context.name() << ": the interrupted edit " << RecordText(**interrupted) << " was not rolled back: "
           << PathText(path) << " may be partly written\n";
  }
  return kExitOk;
}

// Each check before RestoreRecord returns without writing to the image, which is why those
// messages may say that nothing was changed.
int Undo(const CommandContext& context, const std::filesystem::path& path, bool force) {
  const toolkit::FileOpener& opener = context.opener();
  // The image is held for writing, so no other writer changes it or its journal meanwhile.
  auto image = OpenForUndo(path, opener);
  if (!image) return context.Fail(ErrorText(image.error()));
  auto opened = UndoJournal::Open(UndoJournalPath(image->path()), opener);
  if (!opened) return context.Fail(ErrorText(opened.error()) + "; nothing was changed (" + ForgetHint(path) + ")");
  if (!*opened || (*opened)->newest().kind == NewestRecord::Kind::None) {
    return context.Fail(PathText(path) + ": nothing to undo");
  }
  UndoJournal& journal = **opened;
  auto record = journal.ReadNewest();
  if (!record) {
    return context.Fail(PathText(journal.path()) + " is damaged (" + record.error().detail +
                        "): the edits it recorded cannot be undone; nothing was changed (" + ForgetHint(path) + ")");
  }
  auto restored = RestoreRecord(journal, *record, *image, force);
  if (!restored) {
    // A refusal comes before any write, so --force or dropping the journal are the choices
    // offered. After another error the restore may be half done, and running the command again
    // finishes it.
    const bool refused = restored.error().code == ErrorCode::Refused;
    return context.Fail("cannot undo " + RecordText(*record) + ": " + ErrorText(restored.error()) +
                        (refused ? "; nothing was changed (--force overwrites what differs; " + ForgetHint(path) + ")"
                                 : "; run kessa undo again to finish it"));
  }
  if (!restored->forced.empty()) {
    context.err() << "kessa " << context.name() << ": --force: overwrote " << SectorsText(restored->forced, kRestoreRangesShown)
           << ", which held neither what the edit wrote nor their old bytes\n";
  }
  // A complete edit is reported as undone. An interrupted edit or undo goes to err instead, since
  // the user may not have known about it.
  if (record->state == RecordState::Complete) {
    context.Success() << "undid " << RecordText(*record) << ": " << RecordSectorsText(*record) << "; " << PathText(path)
           << " is " << record->old_size << " bytes\n";
  } else {
    // As every command says it when it rolls an interrupted edit back first.
    context.err() << "kessa " << context.name() << ": "
           << (record->state == RecordState::Undoing ? "finished the interrupted undo of "
                                                     : "rolled back the interrupted edit ")
           << RecordText(*record) << "; " << PathText(path) << " is " << record->old_size << " bytes\n";
  }
  if (journal.newest().kind == NewestRecord::Kind::None) {
    // The path is copied because journal refers into *opened and is gone after the reset. The
    // reset also closes the file before it is removed, which Windows needs.
    const std::filesystem::path emptied = journal.path();
    opened->reset();
    std::error_code ignored;
    // A failed removal is ignored: the undo itself has succeeded, and a journal without records is
    // treated as nothing to undo next time.
    std::filesystem::remove(emptied, ignored);
  }
  return kExitOk;
}

}  // namespace

int RunUndoCommand(const Arguments& args, Streams io) { return RunUndoCommandWith(args, io, {}); }

int RunUndoCommandWith(const Arguments& args, Streams io, const toolkit::FileOpener& opener) {
  const CommandContext context("undo", kUsage, args, io, opener);
  if (WantsHelp(args)) return context.Help();
  static constexpr KnownOption kOptions[] = {{"--list", ""}, {"--forget", ""}, {"--force", ""}};
  const auto parsed = context.Parse(args, kOptions);
  if (!parsed) return kExitUsage;
  if (parsed->Has("--list") && parsed->Has("--forget")) return context.Usage("--list and --forget exclude each other");
  if (parsed->positional.size() != 1) return context.Usage("expects one IMAGE");
  const bool force = parsed->Has("--force");
  if (force && (parsed->Has("--list") || parsed->Has("--forget"))) return context.Usage("--force goes with undo alone");
  const std::filesystem::path path = ArgumentPath(parsed->positional[0]);
  // List does not open the image, so the argument is resolved to its data file here. Forget and
  // Undo get the path as given and resolve it by opening the image.
  if (parsed->Has("--list")) return List(context, ImageDataFile(path));
  return parsed->Has("--forget") ? Forget(context, path) : Undo(context, path, force);
}

}  // namespace disc::cli
