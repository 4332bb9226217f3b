#include "toolkit/csv.h"

#include <array>

namespace toolkit {
namespace {

constexpr std::array<char, 3> kSeparators{',', ';', '\t'};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

Error LineError(std::size_t line, const std::string& what) {
  return MakeError(ErrorCode::BadFormat, "line " + std::to_string(line) + ": " + what);
}

}  // namespace

char DetectCsvSeparator(std::string_view text) {
  std::array<std::size_t, kSeparators.size()> counts{};
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '\n' || c == '\r')) break;
    for (std::size_t i = 0; i < kSeparators.size(); ++i) counts[i] += !quoted && c == kSeparators[i] ? 1 : 0;
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < kSeparators.size(); ++i) best = counts[i] > counts[best] ? i : best;
  return kSeparators[best];
}

Result<std::vector<CsvRecord>> ReadCsvRecords(std::string_view text, char separator) {
  std::vector<CsvRecord> records;
  std::size_t line = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    CsvRecord record;
    record.line = line;
    bool record_ended = false;
    while (!record_ended) {
      std::string cell;
      // Blanks before an opening quote are dropped, as are those after the closing one.
      std::size_t start = at;
      while (start < text.size() && IsBlank(text[start]) && text[start] != separator) ++start;
      if (start < text.size() && text[start] == '"') {
        const std::size_t opened_on = line;
        at = start + 1;
        for (;;) {
          if (at >= text.size()) return LineError(opened_on, "a quoted field is never closed; the file looks cut short");
          const char c = text[at++];
          if (c == '"') {
            if (at < text.size() && text[at] == '"') {
              cell += '"';
              ++at;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          cell += c;
        }
        while (at < text.size() && IsBlank(text[at]) && text[at] != separator) ++at;
        if (at < text.size() && text[at] != separator && text[at] != '\n' && text[at] != '\r') {
          return LineError(line, "text follows the closing quote of a field");
        }
      } else {
        const std::size_t end = text.find_first_of(std::string{separator, '\n', '\r'}, at);
        cell = TrimBlanks(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? text.size() : end;
      }
      record.cells.push_back(std::move(cell));
      if (at < text.size() && text[at] == separator) {
        ++at;
        continue;
      }
      // The record ends here: CR LF, LF, a lone CR (as old spreadsheets wrote), or the end
      // of the text, which only a blank line may meet.
      if (at == text.size()) {
        const bool blank = record.cells.size() == 1 && record.cells.front().empty();
        if (!blank) return LineError(record.line, "the last line has no line end; the file looks cut short");
      } else {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        ++at;
        ++line;
      }
      record_ended = true;
    }
    bool blank = true;
    for (const std::string& cell : record.cells) blank = blank && cell.empty();
    if (!blank) records.push_back(std::move(record));
  }
  return records;
}

std::string CsvCell(std::string_view text, char separator) {
  if (text.find_first_of(std::string{separator, '"', '\n', '\r'}) == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace toolkit
