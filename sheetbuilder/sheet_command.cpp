#include "sheetbuilder/sheet_command.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sheetbuilder/sheet_pictures.h"
#include "sheetbuilder/sheet_split_command.h"
#include "sheetbuilder/sprite_build.h"
#include "sheetbuilder/sprite_files.h"
#include "sheetbuilder/sprite_loads.h"
#include "toolkit/cli_output.h"
#include "toolkit/command_kit.h"
#include "toolkit/file.h"

namespace sheetbuilder::cli {
namespace {

using toolkit::cli::Arguments;
using toolkit::cli::CommandContext;
using toolkit::cli::Streams;

constexpr const char* kUsage =
    "usage: kessa sheet build -o OUT.spr|OUT.sp2 [--attack A.bmp] [--wait W.bmp | --sheet S.bmp]\n"
    "                         [--face F.bmp] [--palette SLOT=FILE.pal ...]\n"
    "       kessa sheet build -o - --kind spr|sp2 ...\n"
    "       kessa sheet split IN.spr|IN.sp2 DIR\n"
    "\n"
    "Builds an SPR file (16 palettes, 256 x 288 sheet, zero-run section) or an SP2 file\n"
    "(256 x 256 sheet) from 16-colour bitmaps and EDGE palette files; parts not given are\n"
    "zero. The output's extension chooses the kind. Nothing is written if any input is refused.\n"
    "\n"
    "  --attack A.bmp        256 x 232, SPR only: sheet rows 256-287, the zero-run section\n"
    "                        and palette slot 0\n"
    "  --wait W.bmp          256 x 256: the main sheet (rows 0-255)\n"
    "  --sheet S.bmp         256 x 256: the main sheet, like --wait (the SP2 sheet bitmap)\n"
    "  --face F.bmp          32 x 48: the portrait, turned a quarter turn clockwise, and\n"
    "                        palette slot 8 (SPR)\n"
    "  --palette SLOT=FILE   SPR only: palette file into slot 1-7 (\"Up2\" to \"Up8\") or\n"
    "                        9-15 (\"Fp2\" to \"Fp8\"); may be repeated\n"
    "  --kind spr|sp2        the kind of output, for -o - (standard output)\n"
    "  -q                    no success line\n"
    "\n"
    "An existing output file is replaced only once the new one is written in full beside it.\n"
    "One input may be \"-\", standard input.\n"
    "\n"
    "split writes into DIR (created if missing) the files build takes back to the same\n"
    "bytes: attack.bmp, wait.bmp (sheet.bmp for SP2), face.bmp and palette-NN.pal for\n"
    "slots 1-7 and 9-15; a part the file does not hold is not written.\n";

enum class OutputKind { Spr, Sp2 };

struct PaletteInput {
  std::size_t slot;
  std::string path;
};

// What one "build" asks for, as given on the command line.
struct BuildRequest {
  std::string output;
  OutputKind kind = OutputKind::Spr;
  std::optional<std::string> attack;
  std::optional<std::string> main_sheet;
  const SheetBitmap* main_sheet_bitmap = nullptr;
  std::optional<std::string> face;
  std::vector<PaletteInput> palettes;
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

// "SLOT=FILE" with SLOT one of the palette-file slots; nothing on any other text.
std::optional<PaletteInput> ParsePaletteInput(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals + 1 == text.size()) return std::nullopt;
  unsigned long long slot = 0;
  if (!toolkit::cli::ParseUnsigned(std::string_view(text).substr(0, equals), kPaletteSlots - 1, slot) ||
      !IsPaletteFileSlot(static_cast<std::size_t>(slot))) {
    return std::nullopt;
  }
  return PaletteInput{static_cast<std::size_t>(slot), text.substr(equals + 1)};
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

// Fills request from the arguments after "build"; returns the problem, empty if none.
std::string ParseBuildRequest(const Arguments& args, BuildRequest& request) {
  auto parsed = toolkit::cli::ParseArguments(args, kBuildOptions);
  if (!parsed) return parsed.error().detail;
  if (!parsed->positional.empty()) return "unexpected argument " + toolkit::cli::Quoted(parsed->positional.front());
  std::optional<std::string> output, wait, sheet, kind;
  for (std::string problem : {TakeOnce(*parsed, "-o", output), TakeOnce(*parsed, "--attack", request.attack),
                              TakeOnce(*parsed, "--wait", wait), TakeOnce(*parsed, "--sheet", sheet),
                              TakeOnce(*parsed, "--face", request.face), TakeOnce(*parsed, "--kind", kind)}) {
    if (!problem.empty()) return problem;
  }
  if (wait && sheet) return "--wait and --sheet both fill the main sheet: give one of them once";
  if (wait || sheet) {
    request.main_sheet = wait ? wait : sheet;
    request.main_sheet_bitmap = wait ? &kWaitBitmap : &kSp2Bitmap;
  }
  for (const std::string& value : parsed->Values("--palette")) {
    const auto palette = ParsePaletteInput(value);
    if (!palette) return "--palette needs SLOT=FILE with SLOT 1-7 or 9-15, not " + toolkit::cli::Quoted(value);
    for (const PaletteInput& earlier : request.palettes) {
      if (earlier.slot == palette->slot) return "palette slot " + std::to_string(palette->slot) + " is given twice";
    }
    request.palettes.push_back(*palette);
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
  request.kind = *chosen;
  if (request.kind == OutputKind::Sp2 && request.attack) return "an SP2 file holds no attack bitmap: --attack is for .spr outputs";
  if (request.kind == OutputKind::Sp2 && !request.palettes.empty()) return "an SP2 file holds no palettes: --palette is for .spr outputs";
  std::size_t from_standard_input = 0;
  for (const auto* input : {&request.attack, &request.main_sheet, &request.face}) {
    from_standard_input += *input == std::string(toolkit::cli::kStandardStream) ? 1 : 0;
  }
  for (const PaletteInput& palette : request.palettes) from_standard_input += palette.path == toolkit::cli::kStandardStream ? 1 : 0;
  if (from_standard_input > 1) return "only one input can be \"-\" (standard input)";
  return {};
}

// Reads a file named on the command line; the problem, empty if none.
std::string ReadInput(const std::string& path, std::vector<std::uint8_t>& bytes) {
  auto read = toolkit::ReadWholeFile(toolkit::cli::ArgumentPath(path));
  if (!read) return toolkit::ErrorText(read.error());
  bytes = std::move(*read);
  return {};
}

std::string LoadBitmap(SpriteBuild& build, const std::string& path, const SheetBitmap& bitmap) {
  std::vector<std::uint8_t> bytes;
  if (std::string problem = ReadInput(path, bytes); !problem.empty()) return problem;
  toolkit::PictureStatus loaded = &bitmap == &kAttackBitmap ? LoadAttackBitmap(build, bytes)
                                  : &bitmap == &kFaceBitmap ? LoadFaceBitmap(build, bytes)
                                                            : LoadMainSheetBitmap(build, bytes, bitmap);
  if (const toolkit::PictureRefused* refused = loaded.refused()) return RefusalText(*refused, &bitmap, path);
  if (!loaded) return path + ": " + toolkit::ErrorText(loaded.error());
  return {};
}

std::string LoadPalette(SpriteBuild& build, const PaletteInput& input) {
  std::vector<std::uint8_t> bytes;
  if (std::string problem = ReadInput(input.path, bytes); !problem.empty()) return problem;
  const toolkit::PictureStatus loaded = LoadPaletteSlotFile(build, input.slot, bytes);
  if (const toolkit::PictureRefused* refused = loaded.refused()) return RefusalText(*refused, nullptr, input.path);
  if (!loaded) return input.path + ": " + toolkit::ErrorText(loaded.error());
  return {};
}

// Loads every input of the request into build; the first problem, empty if none.
std::string LoadInputs(SpriteBuild& build, const BuildRequest& request) {
  std::string problem;
  if (request.attack) problem = LoadBitmap(build, *request.attack, kAttackBitmap);
  if (problem.empty() && request.main_sheet) {
    problem = LoadBitmap(build, *request.main_sheet, *request.main_sheet_bitmap);
  }
  if (problem.empty() && request.face) problem = LoadBitmap(build, *request.face, kFaceBitmap);
  for (const PaletteInput& palette : request.palettes) {
    if (!problem.empty()) break;
    problem = LoadPalette(build, palette);
  }
  return problem;
}

int RunBuild(const CommandContext& context, const Arguments& args) {
  BuildRequest request;
  if (std::string problem = ParseBuildRequest(args, request); !problem.empty()) return context.Usage(problem);

  auto build = std::make_unique<SpriteBuild>();
  if (std::string problem = LoadInputs(*build, request); !problem.empty()) {
    return context.Fail(problem + "; nothing written");
  }
  const bool spr = request.kind == OutputKind::Spr;
  const std::vector<std::uint8_t> bytes = spr ? SprFileBytes(*build) : Sp2FileBytes(*build);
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

int RunSplit(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, {});
  if (!parsed) return toolkit::cli::kExitUsage;
  if (parsed->positional.size() != 2) return context.Usage("split takes IN.spr or IN.sp2 and DIR");
  const std::string& input = parsed->positional[0];
  const auto kind = KindOfOutput(input);
  if (!kind) return context.Usage("the input must end in .spr or .sp2, not " + toolkit::cli::Quoted(input));
  return SplitSpriteFile(context, input, *kind == OutputKind::Spr, parsed->positional[1]);
}

}  // namespace

int RunSheetCommand(const Arguments& args, Streams io) {
  static constexpr toolkit::cli::Action kActions[] = {{"build", RunBuild}, {"split", RunSplit}};
  return toolkit::cli::RunActions(CommandContext("sheet", kUsage, args, io), kActions, args);
}

}  // namespace sheetbuilder::cli
