#include "corvane/unit_csv.h"

#include <charconv>
#include <map>
#include <optional>
#include <utility>

#include "corvane/record_fields.h"
#include "corvane/unit_fields.h"
#include "toolkit/command_line.h"
#include "toolkit/csv.h"

namespace corvane {
namespace {

constexpr std::string_view kEventColumn = "event";
constexpr std::string_view kSlotColumn = "slot";

// The column beside a list field's code that dump --labels adds, e.g. "job_label".
constexpr std::string_view kLabelSuffix = "_label";

// A cell or column name as a message quotes it: control bytes escaped, long text cut.
std::string QuotedCell(std::string_view cell) { return toolkit::cli::Quoted(cell); }

toolkit::Error LineError(std::size_t line, const std::string& what) {
  return toolkit::MakeError(toolkit::ErrorCode::BadFormat, "line " + std::to_string(line) + ": " + what);
}

// The columns a header names: the event and slot positions and the field of every other column.
struct CsvColumns {
  std::size_t event = 0;
  std::size_t slot = 0;
  std::vector<const RecordField*> fields;  // nullptr for the event, slot and label columns
};

// A label column's field, or nullptr for any other name.
const RecordField* LabelledField(std::string_view name) {
  if (!name.ends_with(kLabelSuffix)) return nullptr;
  return FindRecordField(name.substr(0, name.size() - kLabelSuffix.size()));
}

toolkit::Result<CsvColumns> ParseHeader(const std::vector<std::string>& cells, std::size_t line_number) {
  CsvColumns columns;
  std::optional<std::size_t> event, slot;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (cells[j] == cells[i]) return LineError(line_number, "column " + QuotedCell(cells[i]) + " appears twice");
    }
    const RecordField* field = nullptr;
    if (cells[i] == kEventColumn) {
      event = i;
    } else if (cells[i] == kSlotColumn) {
      slot = i;
    } else if (field = FindRecordField(cells[i]); field == nullptr && LabelledField(cells[i]) == nullptr) {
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

namespace {

// The editor's list for a record field, or nullptr for a field shown as a number.
const UnitField* ListFieldOf(const RecordField& field) {
  const UnitField* unit_field = FindUnitField(field.name);
  return unit_field != nullptr && unit_field->kind == ControlKind::List ? unit_field : nullptr;
}

}  // namespace

std::string FormatUnitCsv(const EntdStore& store, bool with_labels) {
  std::string text(kEventColumn);
  text += ',';
  text += kSlotColumn;
  for (const RecordField& field : kRecordFields) {
    text += ',';
    text += field.name;
    if (with_labels && ListFieldOf(field) != nullptr) {
      text += ',';
      text += field.name;
      text += kLabelSuffix;
    }
  }
  text += '\n';
  for (std::size_t e = 0; e < kEventCount; ++e) {
    for (std::size_t s = 0; s < kSlotsPerEvent; ++s) {
      const EntdUnit unit = ReadUnit(store, *SelectedUnit(static_cast<std::int64_t>(e), static_cast<std::int64_t>(s)));
      text += std::to_string(e) + ',' + std::to_string(s);
      for (const RecordField& field : kRecordFields) {
        text += ',' + std::to_string(RecordValue(field, unit));
        if (!with_labels) continue;
        if (const UnitField* list = ListFieldOf(field)) {
          text += ',' + toolkit::CsvCell(LabelsOf(list->table)[DisplayValue(*list, unit).value]);
        }
      }
      text += '\n';
    }
  }
  return text;
}

toolkit::Result<CsvApplyReport> ApplyUnitCsv(std::string_view text, EntdStore& store) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  auto records = toolkit::ReadCsvRecords(text, toolkit::DetectCsvSeparator(text));
  if (!records) return records.error();
  if (records->empty()) return toolkit::MakeError(toolkit::ErrorCode::BadFormat, "the file is empty (no header line)");
  auto columns = ParseHeader(records->front().cells, records->front().line);
  if (!columns) return columns.error();

  EntdStore edited = store;
  CsvApplyReport report;
  std::map<std::size_t, std::size_t> seen;  // unit store offset -> line
  for (std::size_t r = 1; r < records->size(); ++r) {
    const std::vector<std::string>& cells = (*records)[r].cells;
    const std::size_t line_number = (*records)[r].line;
    if (cells.size() != columns->fields.size()) {
      return LineError(line_number, std::to_string(cells.size()) + " cells, the header has " +
                                        std::to_string(columns->fields.size()));
    }
    const auto event = ParseRecordNumber(cells[columns->event]);
    const auto slot = ParseRecordNumber(cells[columns->slot]);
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
      const auto value = ParseRecordNumber(cells[i]);
      if (!value) {
        return LineError(line_number, std::string(field->name) + ": " + QuotedCell(cells[i]) +
                                          " is not a number (decimal, or hexadecimal after 0x)");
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
