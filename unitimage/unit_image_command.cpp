#include "unitimage/unit_image_command.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "pictures/palette_formats.h"
#include "pictures/picture_input.h"
#include "pictures/picture_output.h"
#include "toolkit/bitmap16.h"
#include "toolkit/cli_output.h"
#include "toolkit/command_kit.h"
#include "toolkit/file.h"
#include "unitimage/display_bitmap.h"
#include "unitimage/slot_folder.h"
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
    "usage: kessa unitimage export FILE.bin DIR [--palette 1|2|3] [--format bmp|png]\n"
    "       kessa unitimage export FILE.bin SLOT OUT.bmp|OUT.png [--palette 1|2|3]\n"
    "       kessa unitimage import FILE.bin SLOT IMAGE [--palette 1|2|3]\n"
    "       kessa unitimage import FILE.bin DIR [--palette 1|2|3]\n"
    "       kessa unitimage palette FILE.bin SLOT PALETTE [--palette 1|2|3]\n"
    "\n"
    "A unit image file holds 82 slots (0 to 81): 24 x 40 or 48 x 48 pixel pictures with\n"
    "one, two or three 16-colour palettes (slots 62-77 have three, 78 and 80 two).\n"
    "\n"
    "  export   writes every slot as a 16-colour picture DIR/00.bmp to DIR/81.bmp (.png\n"
    "           with --format png: indexed, the slot's palette as its own), shown with the\n"
    "           chosen palette (default 1); a slot with fewer palettes shows its first one.\n"
    "           Given a SLOT, writes that slot to OUT, in the format its extension names.\n"
    "  import   stores a picture of the slot's size into the slot: its pixels, and the\n"
    "           colours of an indexed picture into the chosen palette; a true-colour\n"
    "           picture is indexed by the slot's palette and leaves it as it is. Given a\n"
    "           DIR, stores every slot picture found there under the names export gives\n"
    "           them (.bmp or .png), in one run; a slot whose picture shows what it holds\n"
    "           keeps its bytes, so export then import of the same DIR and palette gives\n"
    "           the file back byte for byte.\n"
    "  palette  stores the first 16 colours of a palette file into the slot's chosen palette.\n"
    "\n"
    "Pictures: BMP (4 bits as Ostrel takes them, 1 or 8 bits using palette entries 0-15,\n"
    "24 or 32 bits) or PNG (indexed with 1, 2, 4 or 8 bits using entries 0-15, grey, RGB or\n"
    "RGBA). Palettes: EDGE .pal, JASC-PAL, GIMP .gpl, Adobe .act, or a PNG or BMP with one.\n"
    "--palette N picks palette N of a slot with two or three palettes; a one-palette slot\n"
    "always uses its only one. FILE.bin is rewritten only when the store succeeds.\n"
    "IMAGE or PALETTE may be \"-\", standard input; -q leaves out the success lines.\n";

struct Invocation {
  std::vector<std::string> positional;
  PaletteChoice choice = 0;
  std::optional<pictures::PictureFormat> format;
};

constexpr std::array<toolkit::cli::KnownOption, 2> kOptions{{{"--palette", "1|2|3"}, {"--format", "bmp|png"}}};

// Splits the arguments (the action's name first) into positional ones and the options;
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
  if (const auto format = parsed->Value("--format")) {
    invocation.format = pictures::ParsePictureFormat(*format);
    if (!invocation.format) {
      context.Usage("--format takes bmp or png, not " + toolkit::cli::Quoted(*format));
      return std::nullopt;
    }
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

// Writes one slot as shown with the choice, in the format; the problem, empty if none.
std::string WriteSlotPicture(const UnitImageFile& file, std::size_t number, PaletteChoice choice,
                             pictures::PictureFormat format, const std::filesystem::path& path) {
  DisplayBitmap display;
  if (toolkit::Status shown = ShowSlot(file, number, choice, display); !shown) {
    return "slot " + std::to_string(number) + ": " + toolkit::ErrorText(shown.error());
  }
  const std::vector<std::uint8_t> bytes = pictures::EncodePicture(format, static_cast<int>(display.width),
                                                                  static_cast<int>(display.height), display.colors(),
                                                                  display.pixels());
  if (toolkit::Status saved = toolkit::WriteWholeFile(path, bytes); !saved) return toolkit::ErrorText(saved.error());
  return {};
}

// export FILE.bin SLOT OUT: one slot, in the format OUT's extension names.
int RunExportSlot(const CommandContext& context, const Invocation& invocation) {
  const std::filesystem::path binPath = toolkit::cli::ArgumentPath(invocation.positional[1]);
  const std::optional<std::size_t> number = ParseSlotNumber(invocation.positional[2]);
  if (!number) return context.Usage("no slot " + toolkit::cli::Quoted(invocation.positional[2]) + ": slots are 0 to 81");
  const std::string& out = invocation.positional[3];
  const auto named = pictures::PictureFormatOfName(out);
  if (!named) return context.Fail("the output must end in .bmp or .png, not " + toolkit::cli::Quoted(out));
  if (invocation.format && *invocation.format != *named) {
    return context.Fail("--format " + std::string(pictures::PictureExtension(*invocation.format)).substr(1) +
                            " does not match the output " + toolkit::cli::Quoted(out));
  }
  auto file = OpenUnitImageFile(binPath);
  if (!file) return context.Fail(toolkit::ErrorText(file.error()));
  const PaletteChoice choice = ChoiceShownFor(kSlotTable[*number], invocation.choice);
  if (std::string problem = WriteSlotPicture(*file, *number, choice, *named, toolkit::cli::ArgumentPath(out)); !problem.empty()) {
    return context.Fail(problem);
  }
  context.Success() << "wrote slot " << *number << " to " << out << " with palette " << choice + 1 << '\n';
  return kExitOk;
}

int RunExport(const CommandContext& context, const Invocation& invocation) {
  if (invocation.positional.size() == 4) return RunExportSlot(context, invocation);
  if (invocation.positional.size() != 3) return context.Usage("export takes FILE.bin DIR or FILE.bin SLOT OUT");
  const pictures::PictureFormat format = invocation.format.value_or(pictures::PictureFormat::kBmp);
  const std::filesystem::path binPath = toolkit::cli::ArgumentPath(invocation.positional[1]);
  const std::filesystem::path dir = toolkit::cli::ArgumentPath(invocation.positional[2]);
  auto file = OpenUnitImageFile(binPath);
  if (!file) return context.Fail(toolkit::ErrorText(file.error()));

  if (toolkit::Status made = toolkit::cli::MakeOutputDirectory(dir); !made) return context.Fail(made.error().detail);

  std::vector<std::size_t> fellBack;
  for (std::size_t number = 0; number < kSlotCount; ++number) {
    const UnitSlot& slot = kSlotTable[number];
    const PaletteChoice choice = ChoiceShownFor(slot, invocation.choice);
    if (slot.paletteCount > 1 && choice != invocation.choice) fellBack.push_back(number);
    if (std::string problem = WriteSlotPicture(*file, number, choice, format, dir / SlotFileName(number, format)); !problem.empty()) {
      return context.Fail(problem + " (" + std::to_string(number) + " of 82 pictures were written)");
    }
  }
  context.Success() << "wrote 82 " << (format == pictures::PictureFormat::kPng ? "PNG pictures" : "bitmaps") << " to " << toolkit::PathText(dir) << " with palette " << invocation.choice + 1
         << '\n';
  if (!fellBack.empty()) {
    std::ostream& note = context.Success();
    note << "slots";
    for (std::size_t number : fellBack) note << ' ' << number;
    note << " have only two palettes and were written with palette 1\n";
  }
  return kExitOk;
}

// import FILE.bin DIR: every slot bitmap of DIR stored in one run, the file written once.
int RunImportDirectory(const CommandContext& context, const Invocation& invocation) {
  const std::filesystem::path binPath = toolkit::cli::ArgumentPath(invocation.positional[1]);
  const std::filesystem::path dir = toolkit::cli::ArgumentPath(invocation.positional[2]);
  auto file = OpenUnitImageFile(binPath);
  if (!file) return context.Fail(toolkit::ErrorText(file.error()));
  auto imported = ImportSlotFolder(*file, dir, invocation.choice);
  if (!imported) return context.Fail(imported.error().detail + "; nothing was changed");
  const std::vector<std::size_t>& stored = imported->stored;
  const std::size_t unchanged = imported->found - stored.size();
  if (stored.empty()) {
    context.Success() << "all " << imported->found << " bitmaps in " << toolkit::PathText(dir) << " show what their slots hold; "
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
  done << "), " << unchanged << " unchanged, " << kSlotCount - imported->found << " not found; wrote "
         << toolkit::PathText(binPath) << '\n';
  return kExitOk;
}

// import and palette: read the unit image file and the source, store, write back.
int RunStore(const CommandContext& context, const Invocation& invocation, bool bitmap) {
  if (invocation.positional.size() != 4) {
    return context.Usage(bitmap ? "import takes FILE.bin SLOT IMAGE or FILE.bin DIR" : "palette takes FILE.bin SLOT PALETTE");
  }
  const std::filesystem::path binPath = toolkit::cli::ArgumentPath(invocation.positional[1]);
  const std::filesystem::path sourcePath = toolkit::cli::ArgumentPath(invocation.positional[3]);
  const std::optional<std::size_t> number = ParseSlotNumber(invocation.positional[2]);
  if (!number) return context.Usage("no slot " + toolkit::cli::Quoted(invocation.positional[2]) + ": slots are 0 to 81");
  const UnitSlot& slot = kSlotTable[*number];
  const std::string slotName = "slot " + std::to_string(*number);

  auto file = OpenUnitImageFile(binPath);
  if (!file) return context.Fail(toolkit::ErrorText(file.error()));
  auto paletteOffset = CurrentPaletteOffset(slot, invocation.choice);
  if (!paletteOffset) return context.Fail(slotName + ": " + paletteOffset.error().detail);
  auto source = toolkit::ReadWholeFile(sourcePath);
  if (!source) return context.Fail(toolkit::ErrorText(source.error()));

  toolkit::Status stored;
  if (bitmap) {
    auto picture = LoadSlotPicture(*file, slot, invocation.choice, *source);
    if (!picture) return context.Fail(SlotFailureText(picture, sourcePath, *number) + "; nothing was changed");
    stored = StoreLoadedBitmapInSlot(*file, *number, invocation.choice, *picture);
  } else {
    auto palette = pictures::ReadAnyPalette(*source);
    if (!palette) {
      return context.Fail(SlotFailureText(palette, sourcePath, *number) + "; nothing was changed");
    }
    stored = StorePalette16InSlot(*file, *number, invocation.choice, toolkit::ToPalette16(palette->colors));
  }
  if (!stored) {
    return context.Fail(toolkit::PathText(sourcePath) + " refused for " + slotName + ": " + toolkit::ErrorText(stored.error()) +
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

}  // namespace

int RunUnitImageCommand(const toolkit::cli::Arguments& args, Streams io) {
  const CommandContext command("unitimage", kUsage, args, io);
  if (toolkit::cli::WantsHelp(args)) return command.Help();
  if (args.empty()) return command.Usage("missing action");
  const std::string& action = args[0];
  if (action != "export" && action != "import" && action != "palette") {
    return command.Usage("unknown action " + toolkit::cli::Quoted(action));
  }
  const CommandContext context = command.ForAction(action);
  const std::optional<Invocation> invocation = ParseInvocation(context, args);
  if (!invocation) return kExitUsage;
  if (action == "export") return RunExport(context, *invocation);
  if (invocation->format) return context.Usage("--format is an option of export; import reads .bmp and .png alike");
  if (action == "import" && invocation->positional.size() == 3) return RunImportDirectory(context, *invocation);
  return RunStore(context, *invocation, action == "import");
}

}  // namespace unitimage::cli
