// kessa entd show, dump and export: they read the image and never write it.
#include <iomanip>
#include <string>

#include "corvane/entd_subcommands.h"
#include "corvane/unit_csv.h"
#include "corvane/unit_fields.h"
#include "toolkit/file.h"

namespace corvane::cli {
namespace {

using toolkit::cli::kExitFailed;
using toolkit::cli::kExitOk;
using toolkit::cli::Streams;

// What the field's control shows, as text: the list row's label, the number, or the
// check box state. A row that only stands for the value is followed by the stored value.
std::string ShownText(const UnitField& field, const EntdUnit& unit) {
  const FieldDisplay shown = DisplayValue(field, unit);
  const std::uint32_t bits = StoredBits(field, unit);
  switch (shown.kind) {
    case ControlKind::List: {
      const std::string text(LabelsOf(field.table)[shown.value]);
      if (field.row_values[shown.value] == bits) return text;
      const bool whole = field.mask == 0xFF || field.mask == 0xFFFF;
      return text + "  (stored " + (whole ? std::to_string(bits) : "bits " + HexViewText(static_cast<std::uint8_t>(bits)) + "h") + ")";
      return text;
    }
    case ControlKind::Number:
      if (field.hex_view) return std::to_string(shown.value) + "  (" + HexViewText(static_cast<std::uint8_t>(bits)) + "h)";
      return std::to_string(shown.value);
    case ControlKind::Check: return shown.value != 0 ? "[x]" : "[ ]";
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
  for (std::size_t s = first; s <= last; ++s) {
    if (s != first) io.out << '\n';
    ShowUnit(loaded->store, UnitLocation{*event, *SlotIndex::From(static_cast<std::int64_t>(s))}, io.out);
  }
  return kExitOk;
}

int RunDump(const EntdOptions& options, Streams io) {
  if (options.positional.size() != 1) return UsageError(io, "dump", "expects IMAGE [-o FILE.csv]");
  auto loaded = OpenAndLoad(options.positional[0], options.size_check, /*writable=*/false, io);
  if (!loaded) return kExitFailed;
  const std::string csv = FormatUnitCsv(loaded->store);
  if (!options.output) {
    io.out << csv;
    return kExitOk;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(csv.data());
  if (toolkit::Status written = toolkit::WriteWholeFile(*options.output, std::span(bytes, csv.size())); !written) {
    io.err << "kessa entd: " << toolkit::ErrorText(written.error()) << '\n';
    return kExitFailed;
  }
  io.out << "wrote " << kEventCount * kSlotsPerEvent << " units to " << toolkit::PathText(*options.output) << '\n';
  return kExitOk;
}

int RunExport(const EntdOptions& options, Streams io) {
  if (options.positional.size() != 2) return UsageError(io, "export", "expects IMAGE DIR");
  const std::filesystem::path dir = toolkit::cli::ArgumentPath(options.positional[1]);
  if (!CheckExportDirectory(dir, io)) return kExitFailed;
  auto loaded = OpenAndLoad(options.positional[0], options.size_check, /*writable=*/false, io);
  if (!loaded) return kExitFailed;
  return Export(loaded->store, dir, io);
}

}  // namespace corvane::cli
