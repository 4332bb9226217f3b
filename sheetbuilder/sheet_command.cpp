#include "sheetbuilder/sheet_command.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictures/picture_output.h"
#include "sheetbuilder/sheet_inputs.h"
#include "sheetbuilder/sheet_split_command.h"
#include "sheetbuilder/sprite_build.h"
#include "toolkit/cli_output.h"
#include "toolkit/command_kit.h"
#include "toolkit/file.h"

namespace sheetbuilder::cli {
namespace {

using toolkit::cli::Arguments;
using toolkit::cli::CommandContext;
using toolkit::cli::Streams;

constexpr const char* kUsage =
    "usage: kessa sheet build -o OUT.spr|OUT.sp2 [--attack A.png] [--wait W.png | --sheet S.png]\n"
    "                         [--face F.png] [--palette SLOT=FILE ...]\n"
    "       kessa sheet build -o - --kind spr|sp2 ...\n"
    "       kessa sheet split IN.spr|IN.sp2 DIR [--kind spr|sp2] [--format bmp|png]\n"
    "\n"
    "Builds an SPR file (16 palettes, 256 x 288 sheet, zero-run section) or an SP2 file\n"
    "(256 x 256 sheet) from 16-colour pictures and palette files; parts not given are\n"
    "zero. The output's extension chooses the kind. Nothing is written if any input is refused.\n"
    "\n"
    "  --attack A.png        256 x 232, SPR only: sheet rows 256-287, the zero-run section\n"
    "                        and palette slot 0\n"
    "  --wait W.png          256 x 256: the main sheet (rows 0-255)\n"
    "  --sheet S.png         256 x 256: the main sheet, like --wait (the SP2 sheet bitmap)\n"
    "  --face F.png          32 x 48: the portrait, turned a quarter turn clockwise, and\n"
    "                        palette slot 8 (SPR)\n"
    "  --palette SLOT=FILE   palette file into slot 1-7 (\"Up2\" to \"Up8\") or 9-15 (\"Fp2\"\n"
    "                        to \"Fp8\"), SPR only; may be repeated. Slot 0 or 8: the colours\n"
    "                        of the attack (and sheet) or the face picture instead of its own\n"
    "                        palette, and the palette a true-colour picture is indexed by\n"
    "  --kind spr|sp2        the kind of output, for -o - (standard output)\n"
    "  -q                    no success line\n"
    "\n"
    "Pictures: BMP (4 bits as the programs take them, 1 or 8 bits using palette entries\n"
    "0-15, 24 or 32 bits) or PNG (indexed with 1, 2, 4 or 8 bits using entries 0-15, grey,\n"
    "RGB or RGBA). An indexed picture keeps its indices and brings its palette; a true-colour\n"
    "one needs the palette of its slot and takes for each pixel the entry of its colour.\n"
    "Palettes: EDGE .pal, JASC-PAL, GIMP .gpl, Adobe .act, or a PNG or BMP with a palette;\n"
    "the first 16 colours count.\n"
    "\n"
    "An existing output file is replaced only once the new one is written in full beside it.\n"
    "One input may be \"-\", standard input.\n"
    "\n"
    "split writes into DIR (created if missing) the files build takes back to the same\n"
    "bytes: attack, wait (sheet for SP2) and face pictures as .bmp, or as indexed .png with\n"
    "--format png, and palette-NN.pal for slots 1-7 and 9-15; a part the file does not\n"
    "hold is not written. --kind says what IN is when its name does not.\n";

enum class OutputKind { Spr, Sp2 };

// What one "build" asks for, as given on the command line.
struct BuildRequest {
  std::string output;
  SheetInputs inputs;
};

// The kind of file an output name asks for, by its extension in any letter case.
std::optional<OutputKind> KindOfOutput(const std::string& path) {
  const std::size_t name_start = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (name_start != std::string::npos && dot < name_start)) return std::nullopt;
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".spr") return OutputKind::Spr;
  if (extension == ".sp2") return OutputKind::Sp2;
  return std::nullopt;
}

// "SLOT=FILE" with SLOT 0-15; nothing on any other text.
std::optional<SheetPaletteInput> ParsePaletteInput(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals + 1 == text.size()) return std::nullopt;
  unsigned long long slot = 0;
  if (!toolkit::cli::ParseUnsigned(std::string_view(text).substr(0, equals), kPaletteSlots - 1, slot)) return std::nullopt;
  return SheetPaletteInput{static_cast<std::size_t>(slot), toolkit::cli::ArgumentPath(text.substr(equals + 1))};
}

constexpr std::array<toolkit::cli::KnownOption, 7> kBuildOptions{{
    {"-o", "OUT"},
    {"--attack", "A.bmp"},
    {"--wait", "W.bmp"},
    {"--sheet", "S.bmp"},
    {"--face", "F.bmp"},
    {"--palette", "SLOT=FILE"},
    {"--kind", "spr|sp2"},
}};

// The one value of an option that may be given once; the problem, empty if none.
std::string TakeOnce(const toolkit::cli::ParsedArguments& parsed, std::string_view name,
                     std::optional<std::string>& target) {
  const std::vector<std::string> values = parsed.Values(name);
  if (values.size() > 1) return std::string(name) + " is given twice";
  if (!values.empty()) target = values.front();
  return {};
}

std::optional<std::filesystem::path> InputPath(const std::optional<std::string>& argument) {
  if (!argument) return std::nullopt;
  return toolkit::cli::ArgumentPath(*argument);
}

// Why the inputs do not go together, in the options' terms.
std::string ConflictText(const SheetInputsCheck& check) {
  const std::string slot = std::to_string(check.slot);
  switch (check.conflict) {
    case SheetConflict::kNone: break;
    case SheetConflict::kSlotTwice: return "palette slot " + slot + " is given twice";
    case SheetConflict::kAttackInSp2: return "an SP2 file holds no attack bitmap: --attack is for .spr outputs";
    case SheetConflict::kAttackSlotWithoutPicture:
      return "--palette 0 gives the colours of the attack picture and indexes a true-colour sheet: give --attack, --wait or --sheet";
    case SheetConflict::kFaceSlotWithoutFace: return "--palette 8 gives the colours of the face picture: give --face";
    case SheetConflict::kPaletteSlotInSp2:
      return "an SP2 file holds no palettes: --palette " + slot +
             " is for .spr outputs (SP2 takes only 0 and 8, to index true-colour pictures)";
  }
  return {};
}

// Fills request from the arguments after "build"; returns the problem, empty if none.
std::string ParseBuildRequest(const Arguments& args, BuildRequest& request) {
  auto parsed = toolkit::cli::ParseArguments(args, kBuildOptions);
  if (!parsed) return parsed.error().detail;
  if (!parsed->positional.empty()) return "unexpected argument " + toolkit::cli::Quoted(parsed->positional.front());
  SheetInputs& inputs = request.inputs;
  std::optional<std::string> output, attack, wait, sheet, face, kind;
  for (std::string problem : {TakeOnce(*parsed, "-o", output), TakeOnce(*parsed, "--attack", attack),
                              TakeOnce(*parsed, "--wait", wait), TakeOnce(*parsed, "--sheet", sheet),
                              TakeOnce(*parsed, "--face", face), TakeOnce(*parsed, "--kind", kind)}) {
    if (!problem.empty()) return problem;
  }
  if (wait && sheet) return "--wait and --sheet both fill the main sheet: give one of them once";
  inputs.attack = InputPath(attack);
  inputs.main_sheet = InputPath(wait ? wait : sheet);
  inputs.main_sheet_use = sheet ? &kSp2Bitmap : &kWaitBitmap;
  inputs.face = InputPath(face);
  std::vector<std::string> given{attack.value_or(""), wait.value_or(sheet.value_or("")), face.value_or("")};
  for (const std::string& value : parsed->Values("--palette")) {
    const auto palette = ParsePaletteInput(value);
    if (!palette) return "--palette needs SLOT=FILE with SLOT 0-15, not " + toolkit::cli::Quoted(value);
    inputs.palettes.push_back(*palette);
    given.push_back(value.substr(value.find('=') + 1));
  }
  if (!output) return "-o OUT.spr or -o OUT.sp2 is required";
  request.output = *output;
  std::optional<OutputKind> chosen;
  if (kind) {
    if (*kind != "spr" && *kind != "sp2") return "--kind takes spr or sp2, not " + toolkit::cli::Quoted(*kind);
    chosen = *kind == "spr" ? OutputKind::Spr : OutputKind::Sp2;
  } else if (request.output == toolkit::cli::kStandardStream) {
    return "-o - (standard output) needs --kind spr or --kind sp2";
  } else {
    chosen = KindOfOutput(request.output);
    if (!chosen) return "the output must end in .spr or .sp2, not " + toolkit::cli::Quoted(request.output);
  }
  inputs.kind = *chosen == OutputKind::Spr ? SheetKind::kSpr : SheetKind::kSp2;
  if (std::string conflict = ConflictText(CheckSheetInputs(inputs)); !conflict.empty()) return conflict;
  if (std::count(given.begin(), given.end(), std::string(toolkit::cli::kStandardStream)) > 1) {
    return "only one input can be \"-\" (standard input)";
  }
  return {};
}

int RunBuild(const CommandContext& context, const Arguments& args) {
  BuildRequest request;
  if (std::string problem = ParseBuildRequest(args, request); !problem.empty()) return context.Usage(problem);

  auto build = std::make_unique<SpriteBuild>();
  if (const auto problem = LoadSheetInputs(*build, request.inputs)) {
    std::string text = problem->text;
    if (problem->needs_palette_slot) text += " with --palette " + std::to_string(*problem->needs_palette_slot) + "=FILE";
    return context.Fail(text + "; nothing written");
  }
  const bool spr = request.inputs.kind == SheetKind::kSpr;
  const std::vector<std::uint8_t> bytes = SheetFileBytes(*build, request.inputs.kind);
  if (const toolkit::Status written = toolkit::cli::WriteOutputFile(request.output, bytes, context.io()); !written) {
    const bool to_file = request.output != toolkit::cli::kStandardStream;
    const bool existed = to_file && std::filesystem::exists(toolkit::cli::ArgumentPath(request.output));
    const bool created = written.error().code != toolkit::ErrorCode::OpenFailed;
    return context.Fail(std::string(created ? "writing the output failed: " : "cannot create the output: ") +
                        toolkit::ErrorText(written.error()) +
                        (existed ? "; the existing " + request.output + " was left as it was" : ""));
  }
  if (request.output == toolkit::cli::kStandardStream) return toolkit::cli::kExitOk;
  if (spr) {
    context.Success() << "wrote " << request.output << ": " << SprLayout::kFixedBytes + build->zero_run_bytes
           << " bytes (SPR, zero-run section " << build->zero_run_bytes << " bytes)\n";
  } else {
    context.Success() << "wrote " << request.output << ": " << Sp2Layout::kFileBytes << " bytes (SP2)\n";
  }
  return toolkit::cli::kExitOk;
}

constexpr std::array<toolkit::cli::KnownOption, 2> kSplitOptions{{
    {"--kind", "spr|sp2"},
    {"--format", "bmp|png"},
}};

int RunSplit(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, kSplitOptions);
  if (!parsed) return toolkit::cli::kExitUsage;
  if (parsed->positional.size() != 2) return context.Usage("split takes IN.spr or IN.sp2 and DIR");
  const std::string& input = parsed->positional[0];
  std::optional<OutputKind> kind;
  if (const auto given = parsed->Value("--kind")) {
    if (*given != "spr" && *given != "sp2") return context.Usage("--kind takes spr or sp2, not " + toolkit::cli::Quoted(*given));
    kind = *given == "spr" ? OutputKind::Spr : OutputKind::Sp2;
  } else {
    kind = KindOfOutput(input);
    if (!kind && input == toolkit::cli::kStandardStream) {
      return context.Usage("standard input has no name to tell SPR from SP2: give --kind spr or --kind sp2");
    }
    if (!kind) return context.Usage("the input's name does not say SPR or SP2 (" + toolkit::cli::Quoted(input) + "): give --kind spr or --kind sp2");
  }
  pictures::PictureFormat format = pictures::PictureFormat::kBmp;
  if (const auto given = parsed->Value("--format")) {
    const auto named = pictures::ParsePictureFormat(*given);
    if (!named) return context.Usage("--format takes bmp or png, not " + toolkit::cli::Quoted(*given));
    format = *named;
  }
  return SplitSpriteFile(context, input, *kind == OutputKind::Spr, parsed->positional[1], format);
}

}  // namespace

int RunSheetCommand(const Arguments& args, Streams io) {
  static constexpr toolkit::cli::Action kActions[] = {{"build", RunBuild}, {"split", RunSplit}};
  return toolkit::cli::RunActions(CommandContext("sheet", kUsage, args, io), kActions, args);
}

}  // namespace sheetbuilder::cli
