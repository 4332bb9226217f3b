// kessa entd set and load: changes through the fields' store rules, written back as the
// editor writes back (the four files' sectors, user data only).
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/entd_subcommands.h"
#include "corvane/record_fields.h"
#include "corvane/unit_csv.h"
#include "corvane/unit_fields.h"
#include "toolkit/file.h"
#include "toolkit/json_writer.h"

namespace corvane::cli {
namespace {

using toolkit::cli::kExitFailed;
using toolkit::cli::kExitOk;
using toolkit::cli::Streams;

// Applies one FIELD=VALUE to unit: a record field takes its stored value, a check box
// 0 or 1, the sex list a row. Prints the field's old -> new value on changes; reports
// errors on io.err.
bool ApplyAssignment(const std::string& assignment, EntdUnit& unit, std::ostream& changes, Streams io) {
  const std::size_t equals = assignment.find('=');
  const std::string name = assignment.substr(0, equals);
  const auto value = equals == std::string::npos ? std::nullopt : ParseNumber(assignment.substr(equals + 1));
  if (!value) {
    io.err << "kessa entd set: " << toolkit::cli::Quoted(assignment) << " is not FIELD=NUMBER\n";
    return false;
  }
  if (const RecordField* field = FindRecordField(name)) {
    const std::uint32_t old_value = RecordValue(*field, unit);
    if (toolkit::Status stored = StoreRecordValue(*field, unit, *value); !stored) {
      io.err << "kessa entd set: " << stored.error().detail << '\n';
      return false;
    }
    changes << name << ": " << old_value << " -> " << RecordValue(*field, unit) << '\n';
    return true;
  }
  const UnitField* control = FindUnitField(name);
  if (control == nullptr || (control->kind == ControlKind::Check && *value > 1)) {
    io.err << "kessa entd set: "
           << (control == nullptr ? "unknown field " + toolkit::cli::Quoted(name) : name + " takes 0 or 1") << '\n';
    return false;
  }
  const std::uint32_t old_value = DisplayValue(*control, unit).value;
  if (toolkit::Status stored = StoreValue(*control, unit, *value); !stored) {
    io.err << "kessa entd set: " << stored.error().detail << '\n';
    return false;
  }
  changes << name << ": " << old_value << " -> " << DisplayValue(*control, unit).value << '\n';
  return true;
}

// The changes of a dry run as JSON: an array of {"event", "slot", "field", "old", "new"}.
void PrintChangesJson(const std::vector<FieldChange>& changes, std::ostream& out) {
  toolkit::JsonWriter json(out);
  json.BeginArray();
  for (const FieldChange& change : changes) {
    json.BeginObject()
        .Field("event", change.event)
        .Field("slot", change.slot)
        .Field("field", change.field)
        .Field("old", change.old_value)
        .Field("new", change.new_value)
        .EndObject();
  }
  json.EndArray();
  json.Finish();
}

// Tells the changes and writes them: told (what the caller found, such as each field's
// old -> new value) and the count of changed units and bytes go to io.out only once the
// image holds them, so a failed write never reads as done.
int ReportAndWrite(LoadedImage& loaded, const EntdStore& before, const EntdOptions& options, Streams io,
                   const std::string& told) {
  if (options.dry_run) {
    const std::vector<FieldChange> changes = ListChanges(before, loaded.store);
    if (options.json) {
      PrintChangesJson(changes, io.out);
      return kExitOk;
    }
    toolkit::cli::Success(io) << told;
    for (const FieldChange& change : changes) {
      io.out << "event " << change.event << " slot " << change.slot << " " << change.field << ": " << change.old_value
             << " -> " << change.new_value << '\n';
    }
  }
  const StoreDifference difference = CompareStores(before, loaded.store);
  const std::string counted = std::to_string(difference.units) + (difference.units == 1 ? " unit, " : " units, ") +
                              std::to_string(difference.bytes) + (difference.bytes == 1 ? " byte" : " bytes") +
                              " changed\n";
  if (options.dry_run) {
    toolkit::cli::Success(io) << counted << "dry run: the image was not written\n";
    return kExitOk;
  }
  if (difference.bytes == 0) {
    toolkit::cli::Success(io) << told << counted << "the image is unchanged\n";
    return options.export_dir ? Export(loaded.store, *options.export_dir, io) : kExitOk;
  }
  return WriteBack(loaded, options, io, told + counted);
}

}  // namespace

int RunSet(const EntdOptions& options, Streams io) {
  const auto& args = options.positional;
  if (args.size() < 4) return UsageError(io, "set", "expects IMAGE EVENT SLOT FIELD=VALUE...");
  const auto event = ParseEvent(args[1], io);
  const auto slot = ParseSlot(args[2], io);
  if (!event || !slot) return kExitFailed;
  if (options.export_dir && !CheckExportDirectory(*options.export_dir, io)) return kExitFailed;
  auto loaded = OpenAndLoad(args[0], options.size_check, /*writable=*/!options.dry_run, io);
  if (!loaded) return kExitFailed;
  const UnitLocation location{*event, *slot};
  EntdUnit unit = ReadUnit(loaded->store, location);
  // A JSON dry run prints its one value; the old -> new lines are for people, told once
  // the image holds them.
  std::ostringstream changes;
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (!ApplyAssignment(args[i], unit, changes, io)) return kExitFailed;
  }
  const EntdStore before = loaded->store;
  WriteUnit(loaded->store, location, unit);
  return ReportAndWrite(*loaded, before, options, io, options.json ? std::string() : changes.str());
}

int RunLoad(const EntdOptions& options, Streams io) {
  const auto& args = options.positional;
  if (args.size() != 2) return UsageError(io, "load", "expects IMAGE FILE.csv");
  if (options.export_dir && !CheckExportDirectory(*options.export_dir, io)) return kExitFailed;
  const std::filesystem::path csv_path = toolkit::cli::ArgumentPath(args[1]);
  auto csv = toolkit::ReadWholeFile(csv_path);
  if (!csv) {
    io.err << "kessa entd: " << toolkit::ErrorText(csv.error()) << '\n';
    return kExitFailed;
  }
  auto loaded = OpenAndLoad(args[0], options.size_check, /*writable=*/!options.dry_run, io, options.open_file);
  if (!loaded) return kExitFailed;
  const EntdStore before = loaded->store;
  const std::string_view text(reinterpret_cast<const char*>(csv->data()), csv->size());
  auto applied = ApplyUnitCsv(text, loaded->store);
  if (!applied) {
    io.err << "kessa entd load: " << toolkit::PathText(csv_path) << ": " << applied.error().detail
           << "; nothing was changed\n";
    return kExitFailed;
  }
  // Notes on values a store rule changed go beside a JSON dry run, not into it.
  std::ostream& notes = options.json ? io.err : io.out;
  for (const std::string& note : applied->notes) notes << note << '\n';
  return ReportAndWrite(*loaded, before, options, io,
                        options.json ? std::string() : std::to_string(applied->rows) + " rows read; ");
}

}  // namespace corvane::cli
