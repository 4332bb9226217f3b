// CSV as spreadsheets write it (RFC 4180): fields in double quotes may hold the
// separator, line ends and doubled quotes; records end in CR LF or LF; the separator
// (comma, semicolon or tab) is the one the header line uses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/result.h"

namespace toolkit {

struct CsvRecord {
  std::size_t line = 0;             // the line it starts on, counting from 1
  std::vector<std::string> cells;   // unquoted; spaces and tabs around an unquoted cell trimmed
};

// The separator the first line uses most outside quotes: ',', ';' or '\t' (',' when none).
char DetectCsvSeparator(std::string_view text);

// Every record of the text, blank lines left out. Refused with the line number: a quote
// that is never closed, text between a closing quote and the separator, and a last
// record without its line end (what a file cut short looks like).
Result<std::vector<CsvRecord>> ReadCsvRecords(std::string_view text, char separator);

// A cell as a CSV writer writes it: in quotes, inner quotes doubled, when it holds the
// separator, a quote or a line end; as it is otherwise.
std::string CsvCell(std::string_view text, char separator = ',');

}  // namespace toolkit
