#include "disc/commands/undo_command.h"

#include <optional>

#include "disc/image/disc_image.h"
#include "disc/journal/record_text.h"
#include "disc/journal/undo_journal.h"
#include "disc/opener/image_opener.h"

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

enum class Action { Undo, List, Forget };

int Fail(Streams io, const std::string& message) {
  io.err << "kessa undo: " << message << '\n';
  return kExitFailed;
}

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

int List(const std::filesystem::path& image, Streams io) {
  auto journal = ReadJournal(image, toolkit::FileAccess::ReadShared);
  if (!journal) return Fail(io, ErrorText(journal.error()));
  if (!*journal || (*journal)->records.empty()) {
    io.out << "no recorded edits of " << PathText(image) << '\n';
    return kExitOk;
  }
  std::size_t number = 0;
  for (const JournalRecord& record : (*journal)->records) {
    const char* state = record.state == RecordState::Complete   ? ""
                        : record.state == RecordState::Undoing ? " (undo interrupted)"
                                                               : " (interrupted)";
    io.out << ++number << "  " << RecordTimeText(record) << "  " << RecordCommandText(record) << state
           << "\n   sectors " << RecordSectorsText(record) << '\n';
  }
  return kExitOk;
}

// Rolls back an interrupted last record, if any, and says so.
Status RollBackInterrupted(OpenJournal& journal, DiscImage& image, Streams io) {
  if (journal.records.empty() || journal.records.back().state == RecordState::Complete) return Ok();
  const JournalRecord last = journal.records.back();
  if (Status restored = RestoreRecord(*journal.file, last, image); !restored) return restored;
  io.err << "kessa undo: " << (last.state == RecordState::Undoing ? "finished the interrupted undo of "
                                                                   : "rolled back the interrupted edit ")
         << RecordText(last) << '\n';
  journal.records.pop_back();
  return Ok();
}

int UndoOrForget(const std::filesystem::path& path, Action action, Streams io) {
  // The image is held for writing, so no other writer changes it or its journal meanwhile.
  // Any file a journal was kept for: the journal, not the content, proves what it restores.
  auto image = OpenImageArgument(path, ImageAccess::kWrite, ImageNeed::kRawSectors, {}, ImageTrust::kUserVouches);
  if (!image) return Fail(io, ErrorText(image.error()));
  // A cue sheet's journal lies beside its data track's file.
  const std::filesystem::path journal_path = UndoJournalPath(image->path());
  auto journal = ReadJournal(image->path(), toolkit::FileAccess::ReadWriteCreate);
  if (!journal) return Fail(io, ErrorText(journal.error()));
  if (!*journal) {
    if (action == Action::Forget) {
      io.out << "no recorded edits of " << PathText(path) << '\n';
      return kExitOk;
    }
    return Fail(io, PathText(path) + ": nothing to undo");
  }
  OpenJournal& open = **journal;
  if (Status rolled = RollBackInterrupted(open, *image, io); !rolled) {
    return Fail(io, PathText(path) + ": " + ErrorText(rolled.error()));
  }
  if (action == Action::Forget) {
    const std::size_t count = open.records.size();
    open.file.reset();
    std::error_code error;
    std::filesystem::remove(journal_path, error);
    if (error) return Fail(io, PathText(journal_path) + " cannot be removed (" + error.message() + ")");
    io.out << "forgot " << count << (count == 1 ? " recorded edit of " : " recorded edits of ") << PathText(path)
           << '\n';
    return kExitOk;
  }
  if (open.records.empty()) return Fail(io, PathText(path) + ": nothing to undo");
  const JournalRecord last = open.records.back();
  if (Status restored = RestoreRecord(*open.file, last, *image); !restored) {
    return Fail(io, PathText(path) + ": the undo stopped (" + ErrorText(restored.error()) +
                        "); run kessa undo again to finish it");
  }
  io.out << "undid " << RecordText(last) << ": sectors " << RecordSectorsText(last) << "; " << PathText(path) << " is "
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
  if (args.empty() || WantsHelp(args)) {
    (args.empty() ? io.err : io.out) << kUsage;
    return args.empty() ? kExitUsage : kExitOk;
  }
  Action action = Action::Undo;
  std::vector<std::string> positional;
  for (const std::string& arg : args) {
    if (arg == "--list") {
      action = Action::List;
    } else if (arg == "--forget") {
      action = Action::Forget;
    } else if (arg.size() > 1 && arg[0] == '-') {
      io.err << "kessa undo: unknown option '" << arg << "'\n" << kUsage;
      return kExitUsage;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 1) {
    io.err << "kessa undo: expects one IMAGE\n" << kUsage;
    return kExitUsage;
  }
  const std::filesystem::path path = ArgumentPath(positional[0]);
  return action == Action::List ? List(ImageDataFile(path), io) : UndoOrForget(path, action, io);
}

}  // namespace disc::cli
