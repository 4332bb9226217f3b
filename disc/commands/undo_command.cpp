#include "disc/commands/undo_command.h"

#include <optional>

#include "disc/image/disc_image.h"
#include "disc/journal/record_text.h"
#include "disc/journal/undo_journal.h"
#include "disc/opener/image_opener.h"
#include "toolkit/command_kit.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using toolkit::ErrorText;
using toolkit::PathText;

constexpr const char* kUsage =
    "usage: kessa undo IMAGE\n"
    "       kessa undo --list IMAGE\n"
    "       kessa undo --forget IMAGE\n"
    "\n"
    "IMAGE            restore the image as it was before the last kessa edit (repeat to go\n"
    "                 further back); the edits are kept in IMAGE.kessa-undo\n"
    "--list IMAGE     the recorded edits, oldest first: time, command line, sectors changed\n"
    "--forget IMAGE   drop the journal (the edits can no longer be undone)\n";

enum class UndoAction { Undo, List, Forget };

struct OpenJournal {
  std::unique_ptr<File> file;
  std::vector<JournalRecord> records;
};

// The journal of image and its records; nothing when there is no journal.
Result<std::optional<OpenJournal>> ReadJournal(const std::filesystem::path& image, toolkit::FileAccess access) {
  const std::filesystem::path path = UndoJournalPath(image);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::optional<OpenJournal>();
  auto file = toolkit::OpenFile(path, access);
  if (!file) return file.error();
  auto records = ReadJournalRecords(**file);
  if (!records) return records.error();
  return std::optional<OpenJournal>(OpenJournal{std::move(*file), std::move(*records)});
}

int List(const CommandContext& context, const std::filesystem::path& image) {
  auto journal = ReadJournal(image, toolkit::FileAccess::ReadShared);
  if (!journal) return context.Fail(ErrorText(journal.error()));
  std::ostream& out = context.out();
  if (!*journal || (*journal)->records.empty()) {
    out << "no recorded edits of " << PathText(image) << '\n';
    return kExitOk;
  }
  std::size_t number = 0;
  for (const JournalRecord& record : (*journal)->records) {
    const char* state = record.state == RecordState::Complete   ? ""
                        : record.state == RecordState::Undoing ? " (undo interrupted)"
                                                               : " (interrupted)";
    out << ++number << "  " << RecordTimeText(record) << "  " << RecordCommandText(record) << state
        << "\n   sectors " << RecordSectorsText(record) << '\n';
  }
  return kExitOk;
}

// Rolls back an interrupted last record, if any, and says so.
Status RollBackInterrupted(const CommandContext& context, OpenJournal& journal, DiscImage& image) {
  if (journal.records.empty() || journal.records.back().state == RecordState::Complete) return Ok();
  const JournalRecord last = journal.records.back();
  if (Status restored = RestoreRecord(*journal.file, last, image); !restored) return restored;
  context.err() << "kessa " << context.name() << ": " << (last.state == RecordState::Undoing ? "finished the interrupted undo of "
                                                                   : "rolled back the interrupted edit ")
         << RecordText(last) << '\n';
  journal.records.pop_back();
  return Ok();
}

int UndoOrForget(const CommandContext& context, const std::filesystem::path& path, UndoAction action) {
  // The image is held for writing, so no other writer changes it or its journal meanwhile.
  // Any file a journal was kept for: the journal, not the content, proves what it restores.
  auto image = OpenImageArgument(path, ImageAccess::kWrite, ImageNeed::kRawSectors, {}, ImageTrust::kUserVouches);
  if (!image) return context.Fail(ErrorText(image.error()));
  // A cue sheet's journal lies beside its data track's file.
  const std::filesystem::path journal_path = UndoJournalPath(image->path());
  auto journal = ReadJournal(image->path(), toolkit::FileAccess::ReadWriteCreate);
  if (!journal) return context.Fail(ErrorText(journal.error()));
  if (!*journal) {
    if (action == UndoAction::Forget) {
      context.Success() << "no recorded edits of " << PathText(path) << '\n';
      return kExitOk;
    }
    return context.Fail(PathText(path) + ": nothing to undo");
  }
  OpenJournal& open = **journal;
  if (Status rolled = RollBackInterrupted(context, open, *image); !rolled) {
    return context.Fail(PathText(path), rolled.error());
  }
  if (action == UndoAction::Forget) {
    const std::size_t count = open.records.size();
    open.file.reset();
    std::error_code error;
    std::filesystem::remove(journal_path, error);
    if (error) return context.Fail(PathText(journal_path) + " cannot be removed (" + error.message() + ")");
    context.Success() << "forgot " << count << (count == 1 ? " recorded edit of " : " recorded edits of ") << PathText(path)
           << '\n';
    return kExitOk;
  }
  if (open.records.empty()) return context.Fail(PathText(path) + ": nothing to undo");
  const JournalRecord last = open.records.back();
  if (Status restored = RestoreRecord(*open.file, last, *image); !restored) {
    return context.Fail(PathText(path) + ": the undo stopped (" + ErrorText(restored.error()) +
                        "); run kessa undo again to finish it");
  }
  context.Success() << "undid " << RecordText(last) << ": sectors " << RecordSectorsText(last) << "; " << PathText(path) << " is "
         << last.old_size << " bytes\n";
  if (open.records.size() == 1) {
    open.file.reset();
    std::error_code ignored;
    std::filesystem::remove(journal_path, ignored);
  }
  return kExitOk;
}

}  // namespace

int RunUndoCommand(const Arguments& args, Streams io) {
  const CommandContext context("undo", kUsage, args, io);
  if (WantsHelp(args)) return context.Help();
  static constexpr KnownOption kOptions[] = {{"--list", ""}, {"--forget", ""}};
  const auto parsed = context.Parse(args, kOptions);
  if (!parsed) return kExitUsage;
  if (parsed->Has("--list") && parsed->Has("--forget")) return context.Usage("--list and --forget exclude each other");
  if (parsed->positional.size() != 1) return context.Usage("expects one IMAGE");
  const std::filesystem::path path = ArgumentPath(parsed->positional[0]);
  if (parsed->Has("--list")) return List(context, ImageDataFile(path));
  return UndoOrForget(context, path, parsed->Has("--forget") ? UndoAction::Forget : UndoAction::Undo);
}

}  // namespace disc::cli
