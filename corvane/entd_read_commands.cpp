// kessa entd show, dump and export: they read the image and never write it.
#include <cstdio>
#include <iomanip>
#include <string>

#include "corvane/entd_subcommands.h"
#include "corvane/record_fields.h"
#include "corvane/unit_csv.h"
#include "corvane/unit_fields.h"
#include "toolkit/cli_output.h"
#include "toolkit/file.h"
#include "toolkit/json_writer.h"

namespace corvane::cli {
namespace {

using toolkit::cli::kExitFailed;
using toolkit::cli::kExitOk;
using toolkit::cli::Streams;

std::string HexCode(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The field's state as "kessa entd set KEY=VALUE" takes it: the record field's stored
// value (in 0x form where the editor's rows show codes), a check box's 0 or 1, the
// sex list's row.
std::uint32_t SetValue(const UnitField& field, const EntdUnit& unit) {
  const FieldDisplay shown = DisplayValue(field, unit);
  if (shown.kind == ControlKind::Check) return shown.value;
  if (const RecordField* record = FindRecordField(field.key)) return RecordValue(*record, unit);
  return shown.value;
}

// SetValue as text, then what the field's control shows where that says more: the list
// row's label (its leading code is the value itself) or the check box.
std::string ShownText(const UnitField& field, const EntdUnit& unit) {
  const FieldDisplay shown = DisplayValue(field, unit);
  const std::uint32_t value = SetValue(field, unit);
  switch (shown.kind) {
    case ControlKind::List: {
      const std::string_view label = LabelsOf(field.table)[shown.value];
      if (FindRecordField(field.key) == nullptr) return std::to_string(value) + "  " + std::string(label);
      // Rows begin with the stored code in hexadecimal; written with 0x it is what set takes.
      const std::string code = HexCode(value).substr(2);
      if (label.starts_with(code) && (label.size() == code.size() || label[code.size()] == ' ')) {
        return "0x" + std::string(label);
      }
      return HexCode(value) + "  " + std::string(label);
    }
    case ControlKind::Number:
      if (field.hex_view) return std::to_string(value) + "  (" + HexViewText(static_cast<std::uint8_t>(value)) + "h)";
      return std::to_string(value);
    case ControlKind::Check: return shown.value != 0 ? "1  [x]" : "0  [ ]";
  }
  return {};
}

void ShowUnit(const EntdStore& store, UnitLocation location, std::ostream& out) {
  const EntdUnit unit = ReadUnit(store, location);
  out << "event " << kEventLabels[location.event.value()] << ", slot " << location.slot.value() << " "
      << kSlotLabels[location.slot.value()] << " (" << kEntityFiles[EntityFileOf(location.event)].name
      << ", store offset " << location.store_offset() << ")\n";
  for (const UnitField& field : kUnitFields) {
    out << "  " << std::left << std::setw(34) << field.key << field.label << ": " << ShownText(field, unit) << '\n';
  }
}

void ShowUnitJson(const EntdStore& store, UnitLocation location, toolkit::JsonWriter& json) {
  const EntdUnit unit = ReadUnit(store, location);
  json.BeginObject()
      .Field("event", location.event.value())
      .Field("eventLabel", kEventLabels[location.event.value()])
      .Field("slot", location.slot.value())
      .Field("slotLabel", kSlotLabels[location.slot.value()])
      .Field("file", kEntityFiles[EntityFileOf(location.event)].name)
      .Field("storeOffset", location.store_offset())
      .Key("fields")
      .BeginArray();
  for (const UnitField& field : kUnitFields) {
    json.BeginObject()
        .Field("key", field.key)
        .Field("label", field.label)
        .Field("value", SetValue(field, unit))
        .Field("shown", ShownText(field, unit))
        .EndObject();
  }
  json.EndArray().EndObject();
}

}  // namespace

int RunShow(const EntdOptions& options, Streams io) {
  const auto& args = options.positional;
  if (args.size() < 2 || args.size() > 3) return UsageError(io, "show", "expects IMAGE EVENT [SLOT]");
  const auto event = ParseEvent(args[1], io);
  const auto slot = args.size() == 3 ? ParseSlot(args[2], io) : SlotIndex::From(0);
  if (!event || !slot) return kExitFailed;
  auto loaded = OpenAndLoad(args[0], options.size_check, /*writable=*/false, io);
  if (!loaded) return kExitFailed;
  const std::size_t first = args.size() == 3 ? slot->value() : 0;
  const std::size_t last = args.size() == 3 ? slot->value() : kSlotsPerEvent - 1;
  toolkit::JsonWriter json(io.out);
  if (options.json) json.BeginArray();
  for (std::size_t s = first; s <= last; ++s) {
    const UnitLocation location{*event, *SlotIndex::From(static_cast<std::int64_t>(s))};
    if (options.json) {
      ShowUnitJson(loaded->store, location, json);
      continue;
    }
    if (s != first) io.out << '\n';
    ShowUnit(loaded->store, location, io.out);
  }
  if (options.json) {
    json.EndArray();
    json.Finish();
  }
  return kExitOk;
}

int RunDump(const EntdOptions& options, Streams io) {
  if (options.positional.size() != 1) return UsageError(io, "dump", "expects IMAGE [-o FILE.csv]");
  auto loaded = OpenAndLoad(options.positional[0], options.size_check, /*writable=*/false, io);
  if (!loaded) return kExitFailed;
  // A byte-order mark tells spreadsheets that the labels are UTF-8.
  const std::string csv = (options.labels ? "\xEF\xBB\xBF" : "") + FormatUnitCsv(loaded->store, options.labels);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(csv.data());
  const std::string output = options.output ? toolkit::PathText(*options.output) : std::string(toolkit::cli::kStandardStream);
  if (toolkit::Status written = toolkit::cli::WriteOutputFile(output, std::span(bytes, csv.size()), io); !written) {
    io.err << "kessa entd: " << toolkit::ErrorText(written.error()) << '\n';
    return kExitFailed;
  }
  if (output != toolkit::cli::kStandardStream) {
    toolkit::cli::Success(io) << "wrote " << kEventCount * kSlotsPerEvent << " units to " << output << '\n';
  }
  return kExitOk;
}

int RunExport(const EntdOptions& options, Streams io) {
  if (options.positional.size() != 2) return UsageError(io, "export", "expects IMAGE DIR");
  const std::filesystem::path dir = toolkit::cli::ArgumentPath(options.positional[1]);
  auto loaded = OpenAndLoad(options.positional[0], options.size_check, /*writable=*/false, io);
  if (!loaded) return kExitFailed;
  if (!CheckExportDirectory(dir, io)) return kExitFailed;
  return Export(loaded->store, dir, io);
}

}  // namespace corvane::cli
