// The units of all 512 events as CSV text, one row per unit and one column per record
// field in decimal, and applying such a text back to a store.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/entd_store.h"
#include "toolkit/result.h"

namespace corvane {

// Header "event,slot,character,...,opaque27", then 8,192 rows of stored values, LF ends.
// With labels, each list field's code is followed by a column "FIELD_label" holding the
// editor's row for it (quoted where it must be); loading ignores those columns.
std::string FormatUnitCsv(const EntdStore& store, bool with_labels = false);

struct CsvApplyReport {
  std::size_t rows = 0;           // data rows read
  std::size_t units_changed = 0;  // records whose bytes differ afterwards
  std::size_t bytes_changed = 0;
  std::vector<std::string> notes;  // values a store rule changed, e.g. a clamped number
};

// Applies a CSV text to the store: a header naming "event", "slot" and any record
// fields (and label columns, which are ignored), then one row per unit (any subset, each
// unit at most once). CSV as spreadsheets write it: quoted fields, CR LF or LF, the
// separator (',', ';' or tab) the header uses; numbers decimal or 0x hexadecimal. Every
// changed value goes through its field's store rules. A malformed text is refused with
// the line number in the error, and the store is left unchanged.
toolkit::Result<CsvApplyReport> ApplyUnitCsv(std::string_view text, EntdStore& store);

// Number of records and bytes in which two stores differ.
struct StoreDifference {
  std::size_t units = 0;
  std::size_t bytes = 0;
};
StoreDifference CompareStores(const EntdStore& before, const EntdStore& after);

// One record field whose stored value differs between two stores.
struct FieldChange {
  std::size_t event;
  std::size_t slot;
  std::string_view field;  // the record field's name, as set and the CSV columns take it
  std::uint32_t old_value;
  std::uint32_t new_value;
};

// Every field that differs, in store order and record order within a unit.
std::vector<FieldChange> ListChanges(const EntdStore& before, const EntdStore& after);

}  // namespace corvane
