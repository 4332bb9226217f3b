#include "unitimage/unit_image_command.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "toolkit/cli_output.h"
#include "toolkit/command_kit.h"
#include "toolkit/file.h"
#include "unitimage/display_bitmap.h"
#include "unitimage/slot_store.h"
#include "unitimage/slot_table.h"
#include "unitimage/unit_image_file.h"

namespace unitimage::cli {
namespace {

using toolkit::cli::CommandContext;
using toolkit::cli::kExitFailed;
using toolkit::cli::kExitOk;
using toolkit::cli::kExitUsage;
using toolkit::cli::Streams;

constexpr const char* kUsage =
    "usage: kessa unitimage export FILE.bin DIR [--palette 1|2|3]\n"
    "       kessa unitimage import FILE.bin SLOT IMAGE.bmp [--palette 1|2|3]\n"
    "       kessa unitimage import FILE.bin DIR [--palette 1|2|3]\n"
    "       kessa unitimage palette FILE.bin SLOT FILE.pal [--palette 1|2|3]\n"
    "\n"
    "A unit image file holds 82 slots (0 to 81): 24 x 40 or 48 x 48 pixel pictures with\n"
    "one, two or three 16-colour palettes (slots 62-77 have three, 78 and 80 two).\n"
    "\n"
    "  export   writes every slot as a 16-colour bitmap DIR/00.bmp to DIR/81.bmp, shown\n"
    "           with the chosen palette (default 1); a slot with fewer palettes shows its\n"
    "           first one.\n"
    "  import   stores a 16-colour bitmap of the slot's size into the slot: its pixels,\n"
    "           and its colours into the chosen palette. Given a DIR, stores every slot\n"
    "           bitmap found there under the names export gives them, in one run; a slot\n"
    "           whose bitmap shows what it holds keeps its bytes, so export then import\n"
    "           of the same DIR and palette gives the file back byte for byte.\n"
    "  palette  stores the 16 colours of an EDGE palette file into the slot's chosen palette.\n"
    "\n"
    "--palette N picks palette N of a slot with two or three palettes; a one-palette slot\n"
    "always uses its only one. FILE.bin is rewritten only when the store succeeds.\n"
    "IMAGE.bmp or FILE.pal may be \"-\", standard input; -q leaves out the success lines.\n";

struct Invocation {
  std::vector<std::string> positional;
  PaletteChoice choice = 0;
};

constexpr std::array<toolkit::cli::KnownOption, 1> kOptions{{{"--palette", "1|2|3"}}};

// Splits the arguments after the action into positional ones and the palette option;
// nothing after reporting bad usage.
std::optional<Invocation> ParseInvocation(const CommandContext& context, const toolkit::cli::Arguments& args) {
  auto parsed = context.Parse(args, kOptions);
  if (!parsed) return std::nullopt;
  Invocation invocation;
  invocation.positional = std::move(parsed->positional);
  if (const auto palette = parsed->Value("--palette")) {
    unsigned long long number = 0;
    if (!toolkit::cli::ParseUnsigned(*palette, kMaxPaletteChoices, number) || number == 0) {
      context.Usage("--palette takes 1, 2 or 3, not " + toolkit::cli::Quoted(*palette));
      return std::nullopt;
    }
    invocation.choice = static_cast<PaletteChoice>(number - 1);
  }
  return invocation;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::optional<std::size_t> ParseSlotNumber(const std::string& text) {
  unsigned long long number = 0;
  if (!toolkit::cli::ParseUnsigned(text, kSlotCount - 1, number)) return std::nullopt;
  return static_cast<std::size_t>(number);
}

// "00.bmp" to "81.bmp", so the files sort in slot order.
std::string SlotFileName(std::size_t number) {
  std::string name = std::to_string(number);
  if (name.size() < 2) name.insert(name.begin(), '0');
  name += ".bmp";
  return name;
}

// The choice a slot is shown with: a two-palette slot falls back to its first palette
// for choice 3, as the window's buttons do; a one-palette slot ignores the choice.
PaletteChoice ChoiceShownFor(const UnitSlot& slot, PaletteChoice choice) {
  return choice < slot.paletteCount ? choice : 0;
}

// Why a file was not stored into slot number, in English.
std::string StoreFailureText(const toolkit::PictureStatus& stored, std::size_t number, const SlotBitmap* bitmap,
                             const std::filesystem::path& path) {
  const std::string slot = "slot " + std::to_string(number) + ": ";
  if (const toolkit::PictureRefused* refused = stored.refused()) {
    return slot + RefusalText(*refused, bitmap, toolkit::PathText(path));
  }
  return slot + toolkit::ErrorText(stored.error());
}

int RunExport(const CommandContext& context, const toolkit::cli::Arguments& args) {
  const std::optional<Invocation> invocation = ParseInvocation(context, args);
  if (!invocation) return kExitUsage;
  if (invocation->positional.size() != 2) return context.Usage("export takes FILE.bin DIR");
  const std::filesystem::path binPath = toolkit::cli::ArgumentPath(invocation->positional[0]);
  const std::filesystem::path dir = toolkit::cli::ArgumentPath(invocation->positional[1]);
  auto file = OpenUnitImageFile(binPath);
  if (!file) return context.Fail(toolkit::ErrorText(file.error()));

  if (toolkit::Status made = toolkit::cli::MakeOutputDirectory(dir); !made) return context.Fail(made.error().detail);

  std::vector<std::size_t> fellBack;
  DisplayBitmap display;
  for (std::size_t number = 0; number < kSlotCount; ++number) {
    const UnitSlot& slot = kSlotTable[number];
    const PaletteChoice choice = ChoiceShownFor(slot, invocation->choice);
    if (slot.paletteCount > 1 && choice != invocation->choice) fellBack.push_back(number);
    if (toolkit::Status shown = ShowSlot(*file, number, choice, display); !shown) {
      return context.Fail("slot " + std::to_string(number) + ": " + toolkit::ErrorText(shown.error()));
    }
    if (toolkit::Status saved = SaveSlotBitmap(display, dir / SlotFileName(number)); !saved) {
      return context.Fail(toolkit::ErrorText(saved.error()) + " (" + std::to_string(number) +
                              " of 82 bitmaps were written)");
    }
  }
  context.Success() << "wrote 82 bitmaps to " << toolkit::PathText(dir) << " with palette "
                    << invocation->choice + 1 << '\n';
  if (!fellBack.empty()) {
    std::ostream& note = context.Success();
    note << "slots";
    for (std::size_t number : fellBack) note << ' ' << number;
    note << " have only two palettes and were written with palette 1\n";
  }
  return kExitOk;
}

// The slot bitmaps of a directory, in slot order.
struct FoundBitmap {
  std::size_t number;
  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
};

// import FILE.bin DIR: every slot bitmap of DIR stored in one run, the file written once.
int RunImportDirectory(const CommandContext& context, const Invocation& invocation) {
  const std::filesystem::path binPath = toolkit::cli::ArgumentPath(invocation.positional[0]);
  const std::filesystem::path dir = toolkit::cli::ArgumentPath(invocation.positional[1]);
  auto file = OpenUnitImageFile(binPath);
  if (!file) return context.Fail(toolkit::ErrorText(file.error()));
  std::error_code checked;
  if (!std::filesystem::is_directory(dir, checked)) {
    return context.Fail(toolkit::PathText(dir) + " is not a directory; nothing was changed");
  }

  std::vector<FoundBitmap> found;
  for (std::size_t number = 0; number < kSlotCount; ++number) {
    const std::filesystem::path path = dir / SlotFileName(number);
    if (!std::filesystem::exists(path, checked)) continue;
    auto bytes = toolkit::ReadWholeFile(path);
    if (!bytes) return context.Fail(toolkit::ErrorText(bytes.error()) + "; nothing was changed");
    found.push_back({number, path, std::move(*bytes)});
  }
  if (found.empty()) {
    return context.Fail("no slot bitmaps (00.bmp to 81.bmp) in " + toolkit::PathText(dir) + "; nothing was changed");
  }

  std::vector<std::size_t> stored;
  for (const FoundBitmap& bitmap : found) {
    const UnitSlot& slot = kSlotTable[bitmap.number];
    const PaletteChoice choice = ChoiceShownFor(slot, invocation.choice);
    auto matches = BitmapMatchesSlot(*file, bitmap.number, choice, bitmap.bytes);
    if (matches && *matches) continue;
    const toolkit::PictureStatus put =
        matches ? StoreBitmapInSlot(*file, bitmap.number, choice, bitmap.bytes) : matches.Failure<std::monostate>();
    if (!put) {
      return context.Fail(StoreFailureText(put, bitmap.number, &BitmapForSlot(slot), bitmap.path) +
                          "; nothing was changed");
    }
    stored.push_back(bitmap.number);
  }
  const std::size_t unchanged = found.size() - stored.size();
  if (stored.empty()) {
    context.Success() << "all " << found.size() << " bitmaps in " << toolkit::PathText(dir) << " show what their slots hold; "
           << toolkit::PathText(binPath) << " was left as it was\n";
    return kExitOk;
  }
  if (toolkit::Status written = SaveUnitImageFile(*file, binPath); !written) {
    return context.Fail(toolkit::ErrorText(written.error()) + "; " + toolkit::PathText(binPath) +
                            " was left as it was");
  }
  std::ostream& done = context.Success();
  done << "stored " << stored.size() << " bitmaps from " << toolkit::PathText(dir) << " with palette "
       << invocation.choice + 1 << " (slots";
  for (std::size_t number : stored) done << ' ' << number;
  done << "), " << unchanged << " unchanged, " << kSlotCount - found.size() << " not found; wrote "
         << toolkit::PathText(binPath) << '\n';
  return kExitOk;
}

// import FILE.bin SLOT IMAGE.bmp and palette: read the unit image file and the source,
// store, write back.
int RunStore(const CommandContext& context, const Invocation& invocation, bool bitmap) {
  const std::filesystem::path binPath = toolkit::cli::ArgumentPath(invocation.positional[0]);
  const std::filesystem::path sourcePath = toolkit::cli::ArgumentPath(invocation.positional[2]);
  const std::optional<std::size_t> number = ParseSlotNumber(invocation.positional[1]);
  if (!number) return context.Usage("no slot " + toolkit::cli::Quoted(invocation.positional[1]) + ": slots are 0 to 81");
  const UnitSlot& slot = kSlotTable[*number];
  const std::string slotName = "slot " + std::to_string(*number);

  auto file = OpenUnitImageFile(binPath);
  if (!file) return context.Fail(toolkit::ErrorText(file.error()));
  auto paletteOffset = CurrentPaletteOffset(slot, invocation.choice);
  if (!paletteOffset) return context.Fail(slotName + ": " + paletteOffset.error().detail);
  auto source = toolkit::ReadWholeFile(sourcePath);
  if (!source) return context.Fail(toolkit::ErrorText(source.error()));

  const toolkit::PictureStatus stored = bitmap ? StoreBitmapInSlot(*file, *number, invocation.choice, *source)
                                               : StorePaletteInSlot(*file, *number, invocation.choice, *source);
  if (!stored) {
    return context.Fail(StoreFailureText(stored, *number, bitmap ? &BitmapForSlot(slot) : nullptr, sourcePath) +
                        "; nothing was changed");
  }
  if (toolkit::Status written = SaveUnitImageFile(*file, binPath); !written) {
    return context.Fail(toolkit::ErrorText(written.error()) + "; " + toolkit::PathText(binPath) +
                            " was left as it was");
  }
  context.Success() << "stored " << toolkit::PathText(sourcePath) << " in " << slotName << " (" << slot.width << " x "
         << slot.height << (bitmap ? ", pixels and palette at " : ", palette at ") << Hex(*paletteOffset)
         << ") and wrote " << toolkit::PathText(binPath) << '\n';
  return kExitOk;
}

int RunImport(const CommandContext& context, const toolkit::cli::Arguments& args) {
  const std::optional<Invocation> invocation = ParseInvocation(context, args);
  if (!invocation) return kExitUsage;
  if (invocation->positional.size() == 2) return RunImportDirectory(context, *invocation);
  if (invocation->positional.size() != 3) return context.Usage("import takes FILE.bin SLOT IMAGE.bmp or FILE.bin DIR");
  return RunStore(context, *invocation, true);
}

int RunPalette(const CommandContext& context, const toolkit::cli::Arguments& args) {
  const std::optional<Invocation> invocation = ParseInvocation(context, args);
  if (!invocation) return kExitUsage;
  if (invocation->positional.size() != 3) return context.Usage("palette takes FILE.bin SLOT FILE.pal");
  return RunStore(context, *invocation, false);
}

}  // namespace

int RunUnitImageCommand(const toolkit::cli::Arguments& args, Streams io) {
  static constexpr toolkit::cli::Action kActions[] = {
      {"export", RunExport}, {"import", RunImport}, {"palette", RunPalette}};
  return toolkit::cli::RunActions(CommandContext("unitimage", kUsage, args, io), kActions, args);
}

}  // namespace unitimage::cli
