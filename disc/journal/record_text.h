// How a journal record shows in messages. The journal is read as untrusted input: its
// command line may hold terminal escapes, its time and offsets any value.
#pragma once

#include <string>

#include "disc/journal/undo_journal.h"

namespace disc {

// "'COMMAND LINE' of YYYY-MM-DD hh:mm:ss UTC", control characters escaped.
std::string RecordText(const JournalRecord& record);

// The recorded command line, control characters escaped.
std::string RecordCommandText(const JournalRecord& record);

// The record's time, or "an unknown time" when it lies outside years 1970 to 3000.
std::string RecordTimeText(const JournalRecord& record);

// The sectors the record saved, merged ("sectors 16-19, 40", "sector 7"), then the size
// before the edit when the edit grew the image or was not finished ("no sectors, size 4704
// bytes before").
std::string RecordSectorsText(const JournalRecord& record);

}  // namespace disc
