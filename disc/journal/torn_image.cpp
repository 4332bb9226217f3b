#include "disc/journal/torn_image.h"

#include <optional>

#include "disc/journal/record_text.h"
#include "disc/journal/undo_journal.h"
#include "disc/opener/image_opener.h"
#include "toolkit/file.h"

namespace disc {
namespace {

struct Torn {
  std::string what;     // what is wrong with the image
  std::string resolve;  // how the user resolves it; empty when only waiting helps
};

// What makes the image at path unfit to read, if anything.
std::optional<Torn> FindTear(const std::filesystem::path& path, const std::string& shown) {
  auto interrupted = InterruptedRecord(path);
  if (!interrupted) {
    return Torn{"cannot tell whether " + shown + " is whole: " + toolkit::ErrorText(interrupted.error()), ""};
  }
  if (!*interrupted) return std::nullopt;
  const JournalRecord& record = **interrupted;
  // An edit still running is no tear: its writer holds the image until it has ended.
  if (toolkit::IsHeldByWriter(path)) {
    return Torn{shown + " is being edited by another program (" + RecordText(record) +
                    " has not finished); try again when it has ended",
                ""};
  }
  const bool undo = record.state == RecordState::Undoing;
  return Torn{shown + " is torn: the " + (undo ? "undo of " : "edit ") + RecordText(record) +
                  " was interrupted (" + RecordSectorsText(record) + ")",
              "run kessa undo " + shown + (undo ? " to finish the undo" : " to roll the edit back")};
}

}  // namespace

toolkit::Status RefuseTornImage(const std::filesystem::path& path, const std::string& shown, TornImageRead read) {
  const std::optional<Torn> torn = FindTear(path, shown);
  if (!torn) return toolkit::Ok();
  std::string text = torn->what;
  if (!torn->resolve.empty()) text += "; " + torn->resolve;
  if (read == TornImageRead::OfferAsIs) text += (torn->resolve.empty() ? "; or" : ", or") + std::string(" pass --as-is to read it as it is");
  return toolkit::MakeError(toolkit::ErrorCode::Refused, text);
}

bool MayReadImage(const std::string& argument, TornImageRead read, bool as_is, const std::string& command,
                  toolkit::cli::Streams io) {
  const std::string shown = toolkit::cli::DisplayText(argument);
  // A cue sheet's journal lies beside its data track's file.
  const std::filesystem::path path = ImageDataFile(toolkit::cli::ArgumentPath(argument));
  if (as_is && read == TornImageRead::OfferAsIs) {
    if (const std::optional<Torn> torn = FindTear(path, shown)) {
      io.err << "kessa " << command << ": warning: " << torn->what << "; this report is on the image as it is\n";
    }
    return true;
  }
  const toolkit::Status whole = RefuseTornImage(path, shown, read);
  if (!whole) io.err << "kessa " << command << ": " << whole.error().detail << '\n';
  return whole.ok();
}

}  // namespace disc
