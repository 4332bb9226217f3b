// kessa entd show, dump and export: they read the image and never write it.
#include <iomanip>
#include <string>

#include "corvane/entd_subcommands.h"
#include "corvane/record_fields.h"
#include "corvane/unit_field_text.h"
#include "corvane/unit_csv.h"
#include "corvane/unit_fields.h"
#include "toolkit/cli_output.h"
#include "toolkit/file.h"
#include "toolkit/json_writer.h"

namespace corvane::cli {
namespace {

using toolkit::cli::kExitFailed;
using toolkit::cli::kExitOk;
using toolkit::cli::CommandContext;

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

int RunShow(const EntdOptions& options, const CommandContext& context) {
  const auto& args = options.positional;
  if (args.size() < 2 || args.size() > 3) return context.Usage("expects IMAGE EVENT [SLOT]");
  const auto event = ParseEvent(context, args[1]);
  if (!event) return toolkit::cli::kExitUsage;
  const auto slot = args.size() == 3 ? ParseSlot(context, args[2]) : SlotIndex::From(0);
  if (!slot) return toolkit::cli::kExitUsage;
  auto loaded = OpenAndLoad(context, args[0], options.size_check, /*writable=*/false);
  if (!loaded) return kExitFailed;
  const std::size_t first = args.size() == 3 ? slot->value() : 0;
  const std::size_t last = args.size() == 3 ? slot->value() : kSlotsPerEvent - 1;
  std::ostream& out = context.out();
  toolkit::JsonWriter json(out);
  if (options.json) json.BeginArray();
  for (std::size_t s = first; s <= last; ++s) {
    const UnitLocation location{*event, *SlotIndex::From(static_cast<std::int64_t>(s))};
    if (options.json) {
      ShowUnitJson(loaded->store, location, json);
      continue;
    }
    if (s != first) out << '\n';
    ShowUnit(loaded->store, location, out);
  }
  if (options.json) {
    json.EndArray();
    json.Finish();
  }
  return kExitOk;
}

int RunDump(const EntdOptions& options, const CommandContext& context) {
  if (options.positional.size() != 1) return context.Usage("expects IMAGE [-o FILE.csv]");
  auto loaded = OpenAndLoad(context, options.positional[0], options.size_check, /*writable=*/false);
  if (!loaded) return kExitFailed;
  // A byte-order mark tells spreadsheets that the labels are UTF-8.
  const std::string csv = (options.labels ? "\xEF\xBB\xBF" : "") + FormatUnitCsv(loaded->store, options.labels);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(csv.data());
  const std::string output = options.output ? toolkit::PathText(*options.output) : std::string(toolkit::cli::kStandardStream);
  if (toolkit::Status written = toolkit::cli::WriteOutputFile(output, std::span(bytes, csv.size()), context.io());
      !written) {
    return context.Fail(toolkit::ErrorText(written.error()));
  }
  if (output != toolkit::cli::kStandardStream) {
    context.Success() << "wrote " << kEventCount * kSlotsPerEvent << " units to " << output << '\n';
  }
  return kExitOk;
}

int RunExport(const EntdOptions& options, const CommandContext& context) {
  if (options.positional.size() != 2) return context.Usage("expects IMAGE DIR");
  const std::filesystem::path dir = toolkit::cli::ArgumentPath(options.positional[1]);
  auto loaded = OpenAndLoad(context, options.positional[0], options.size_check, /*writable=*/false);
  if (!loaded) return kExitFailed;
  if (!CheckExportDirectory(context, dir)) return kExitFailed;
  return Export(context, loaded->store, dir);
}

}  // namespace corvane::cli
