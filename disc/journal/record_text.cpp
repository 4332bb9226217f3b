#include "disc/journal/record_text.h"

#include "toolkit/command_line.h"

namespace disc {
namespace {

// Long enough for any command line typed by hand; a longer one is cut with "...".
constexpr std::size_t kShownCommandChars = 400;

// 3000-12-31 23:59:59 UTC, the last second every platform's calendar functions take.
constexpr std::int64_t kLastShownTime = 32'535'215'999;

}  // namespace

std::string RecordCommandText(const JournalRecord& record) {
  return toolkit::cli::DisplayText(record.command_line, kShownCommandChars);
}

std::string RecordTimeText(const JournalRecord& record) {
  if (record.time < 0 || record.time > kLastShownTime) return "an unknown time";
  return JournalTimeText(record.time);
}

std::string RecordText(const JournalRecord& record) {
  return "'" + RecordCommandText(record) + "' of " + RecordTimeText(record);
}

std::string RecordSectorsText(const JournalRecord& record) {
  std::string text = SectorsText(RecordSectorRanges(record));
  if (record.new_size > record.old_size || record.state != RecordState::Complete) {
    text += ", size " + std::to_string(record.old_size) + " bytes before";
  }
  return text;
}

}  // namespace disc
