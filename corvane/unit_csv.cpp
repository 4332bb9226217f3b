#include "corvane/unit_csv.h"

#include <charconv>
#include <map>
#include <optional>
#include <utility>

#include "corvane/record_fields.h"
#include "toolkit/command_line.h"

namespace corvane {
namespace {

constexpr std::string_view kEventColumn = "event";
constexpr std::string_view kSlotColumn = "slot";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> SplitCells(std::string_view line) {
  std::vector<std::string_view> cells;
  for (;;) {
    const std::size_t comma = line.find(',');
    cells.push_back(Trim(line.substr(0, comma)));
    if (comma == std::string_view::npos) return cells;
    line.remove_prefix(comma + 1);
  }
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A cell or column name as a message quotes it: control bytes escaped, long text cut.
std::string QuotedCell(std::string_view cell) { return toolkit::cli::Quoted(cell); }

toolkit::Error LineError(std::size_t line, const std::string& what) {
  return toolkit::MakeError(toolkit::ErrorCode::BadFormat, "line " + std::to_string(line) + ": " + what);
}

// The columns a header names: the event and slot positions and the field of every other column.
struct CsvColumns {
  std::size_t event = 0;
  std::size_t slot = 0;
  std::vector<const RecordField*> fields;  // nullptr for the event and slot columns
};

toolkit::Result<CsvColumns> ParseHeader(std::string_view line, std::size_t line_number) {
  CsvColumns columns;
  std::optional<std::size_t> event, slot;
  const std::vector<std::string_view> cells = SplitCells(line);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (cells[j] == cells[i]) return LineError(line_number, "column " + QuotedCell(cells[i]) + " appears twice");
    }
    const RecordField* field = nullptr;
    if (cells[i] == kEventColumn) {
      event = i;
    } else if (cells[i] == kSlotColumn) {
      slot = i;
    } else if (field = FindRecordField(cells[i]); field == nullptr) {
      return LineError(line_number, "unknown column " + QuotedCell(cells[i]));
    }
    columns.fields.push_back(field);
  }
  if (!event || !slot) return LineError(line_number, "the header needs the columns 'event' and 'slot'");
  columns.event = *event;
  columns.slot = *slot;
  return columns;
}

}  // namespace

std::string FormatUnitCsv(const EntdStore& store) {
  std::string text(kEventColumn);
  text += ',';
  text += kSlotColumn;
  for (const RecordField& field : kRecordFields) {
    text += ',';
    text += field.name;
  }
  text += '\n';
  for (std::size_t e = 0; e < kEventCount; ++e) {
    for (std::size_t s = 0; s < kSlotsPerEvent; ++s) {
      const EntdUnit unit = ReadUnit(store, *SelectedUnit(static_cast<std::int64_t>(e), static_cast<std::int64_t>(s)));
      text += std::to_string(e) + ',' + std::to_string(s);
      for (const RecordField& field : kRecordFields) text += ',' + std::to_string(RecordValue(field, unit));
      text += '\n';
    }
  }
  return text;
}

toolkit::Result<CsvApplyReport> ApplyUnitCsv(std::string_view text, EntdStore& store) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());

  EntdStore edited = store;
  CsvApplyReport report;
  std::optional<CsvColumns> columns;
  std::map<std::size_t, std::size_t> seen;  // unit store offset -> line
  std::size_t line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // A last line without its line end is what a file cut short (a full disk, a copy
    // that stopped) looks like: refused rather than read as a smaller edit.
    if (end == std::string_view::npos && !line.empty()) {
      return LineError(line_number + 1, "the last line has no line end; the file looks cut short");
    }
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (line.empty()) continue;
    if (!columns) {
      auto header = ParseHeader(line, line_number);
      if (!header) return header.error();
      columns = std::move(*header);
      continue;
    }
    const std::vector<std::string_view> cells = SplitCells(line);
    if (cells.size() != columns->fields.size()) {
      return LineError(line_number, std::to_string(cells.size()) + " cells, the header has " +
                                        std::to_string(columns->fields.size()));
    }
    const auto event = ParseDecimal(cells[columns->event]);
    const auto slot = ParseDecimal(cells[columns->slot]);
    const auto location = event && slot && *event < kEventCount && *slot < kSlotsPerEvent
                              ? SelectedUnit(static_cast<std::int64_t>(*event), static_cast<std::int64_t>(*slot))
                              : std::nullopt;
    if (!location) {
      return LineError(line_number, "event must be 0-511 and slot 0-15, not " + QuotedCell(cells[columns->event]) +
                                        " and " + QuotedCell(cells[columns->slot]));
    }
    if (const auto [earlier, fresh] = seen.emplace(location->store_offset(), line_number); !fresh) {
      return LineError(line_number, "event " + std::to_string(*event) + " slot " + std::to_string(*slot) +
                                        " already given on line " + std::to_string(earlier->second));
    }
    EntdUnit unit = ReadUnit(edited, *location);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const RecordField* field = columns->fields[i];
      if (field == nullptr) continue;
      const auto value = ParseDecimal(cells[i]);
      if (!value) {
        return LineError(line_number, std::string(field->name) + ": " + QuotedCell(cells[i]) + " is not a decimal number");
      }
      if (toolkit::Status stored = StoreRecordValue(*field, unit, *value); !stored) {
        return LineError(line_number, stored.error().detail);
      }
      if (const std::uint32_t now = RecordValue(*field, unit); now != *value) {
        report.notes.push_back("line " + std::to_string(line_number) + ": " + std::string(field->name) + " " +
                               std::to_string(*value) + " stored as " + std::to_string(now));
      }
    }
    WriteUnit(edited, *location, unit);
    ++report.rows;
  }
  if (!columns) return toolkit::MakeError(toolkit::ErrorCode::BadFormat, "the file is empty (no header line)");
  const StoreDifference difference = CompareStores(store, edited);
  report.units_changed = difference.units;
  report.bytes_changed = difference.bytes;
  store = std::move(edited);
  return report;
}

std::vector<FieldChange> ListChanges(const EntdStore& before, const EntdStore& after) {
  std::vector<FieldChange> changes;
  for (std::size_t e = 0; e < kEventCount; ++e) {
    for (std::size_t s = 0; s < kSlotsPerEvent; ++s) {
      const auto location = *SelectedUnit(static_cast<std::int64_t>(e), static_cast<std::int64_t>(s));
      const EntdUnit old_unit = ReadUnit(before, location);
      const EntdUnit new_unit = ReadUnit(after, location);
      if (old_unit == new_unit) continue;
      for (const RecordField& field : kRecordFields) {
        const std::uint32_t old_value = RecordValue(field, old_unit);
        const std::uint32_t new_value = RecordValue(field, new_unit);
        if (old_value != new_value) changes.push_back({e, s, field.name, old_value, new_value});
      }
    }
  }
  return changes;
}

StoreDifference CompareStores(const EntdStore& before, const EntdStore& after) {
  StoreDifference difference;
  const auto a = before.bytes();
  const auto b = after.bytes();
  for (std::size_t unit = 0; unit < kStoreBytes; unit += kUnitBytes) {
    std::size_t differing = 0;
    for (std::size_t i = unit; i < unit + kUnitBytes; ++i) differing += a[i] != b[i] ? 1 : 0;
    difference.bytes += differing;
    difference.units += differing != 0 ? 1 : 0;
  }
  return difference;
}

}  // namespace corvane
