#include "disc/journal/torn_image.h"

#include "disc/journal/record_text.h"
#include "disc/journal/undo_journal.h"
#include "toolkit/file.h"

namespace disc {

toolkit::Status RefuseTornImage(const std::filesystem::path& path, const std::string& shown, TornImageRead read) {
  const std::string as_is = read == TornImageRead::OfferAsIs ? ", or pass --as-is to read it as it is" : "";
  auto interrupted = InterruptedRecord(path);
  if (!interrupted) {
    return toolkit::MakeError(toolkit::ErrorCode::Refused, "cannot tell whether " + shown + " is whole: " +
                                                               interrupted.error().detail + as_is);
  }
  if (!*interrupted) return toolkit::Ok();
  const JournalRecord& record = **interrupted;
  // An edit that is still running is not torn: its writer holds the image.
  if (toolkit::IsHeldByWriter(path)) {
    return toolkit::MakeError(toolkit::ErrorCode::Refused, shown + " is being edited by another program (" +
                                                               RecordText(record) +
                                                               " has not finished); try again when it has ended");
  }
  const bool undo = record.state == RecordState::Undoing;
  return toolkit::MakeError(toolkit::ErrorCode::Refused,
                            shown + " is torn: the " + (undo ? "undo of " : "edit ") + RecordText(record) +
                                " was interrupted (sectors " + RecordSectorsText(record) + "); run kessa undo " +
                                shown + (undo ? " to finish the undo" : " to roll the edit back") + as_is);
}

}  // namespace disc
