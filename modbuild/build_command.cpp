/*
 * Turns the arguments of kessa build into one run of the build and reports what it did. The
 * arguments are parsed, the manifest is read, and RunBuild does the work while it passes progress
 * lines to a callback. Its report is then printed either as one JSON object or as text, with a
 * line for each step when --explain is given. Failures while reading or building end in
 * context.Fail, and nothing of the report is printed then.
 */
#include "modbuild/build_command.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "disc/image/sector_range.h"
#include "modbuild/mod_build.h"
#include "toolkit/command_kit.h"
#include "toolkit/file.h"
#include "toolkit/json_writer.h"

namespace modbuild::cli {
namespace {

using namespace toolkit::cli;

constexpr const char* kUsage =
    "usage: kessa build [MANIFEST] [--check] [--explain] [--json]\n"
    "\n"
    "Builds a mod from its manifest (kessa-mod.toml in the current folder by default): the\n"
    "base image is checked against its SHA-1, copied beside the output's name, and the\n"
    "manifest's steps run on the copy in order (battle units from a CSV, sprites from sprite\n"
    "files or from pictures and palettes, files of the disc's tree, files at a sector, bytes\n"
    "inside a file, unit images from a folder of pictures); then the PPF 3.0 patch of\n"
    "the change is made (with undo data and the base's size and SHA-1). The outputs take\n"
    "their names only when every step succeeded; a failed step names the step, its line\n"
    "and the reason, and leaves no output. The base is never opened for writing, and the\n"
    "output is a new file, so no undo journal is kept for it (nothing to undo: build again).\n"
    "Every path in the manifest is relative to the manifest's folder; the outputs must lie\n"
    "inside it. Building writes the whole image once more beside the output (holes of the\n"
    "base stay holes).\n"
    "\n"
    "  --check     run every check and every step on a scratch copy, then remove it:\n"
    "              no output is written or replaced\n"
    "  --explain   with --check or a build: each step, what it wrote and where\n"
    "  --json      the steps as one JSON object (see docs/json-reports.md)\n"
    "  -q          no progress and success lines\n"
    "\n"
    "The manifest (TOML):\n"
    "  [base]    image = \"../game.img\"   sha1 = \"40 hex digits\"\n"
    "  [output]  image = \"build/mod.img\" patch = \"build/mod.ppf\" description = \"...\"\n"
    "            report = \"build/report.html\"  (the page kessa diff --html writes, of the build)\n"
    "            report_maps = \"..\"  (its mapdata/ and unitbmp/; default beside the base)\n"
    "            report_event_maps = { 300 = 0x47 }  (the map it draws event 300 on)\n"
    "  [[step]]  units = \"units.csv\"                        (as entd load)\n"
    "  [[step]]  sprite = 12  file = \"knight.spr\"  at = LBA | \"free\"  (in place without at)\n"
    "  [[step]]  sprite = 12  sheet = { kind = \"spr\" | \"sp2\", attack = \"a.png\", wait = \"w.png\",\n"
    "            face = \"f.png\", palettes = { 1 = \"p.pal\", 9 = \"q.pal\" } }  (as sheet build\n"
    "            takes them: sheet = \"s.png\" for --sheet; kind \"spr\" unless given; at as above)\n"
    "  [[step]]  iso_put = \"/DIR/FILE.BIN\"  file = \"f.bin\"  at = LBA | \"free\" | \"end\"\n"
    "            clear_old = true   (zero the old extent of a relocated file)\n"
    "  [[step]]  place = 200000  file = \"extra.bin\"       (as disc place)\n"
    "  [[step]]  set_bytes = \"/DIR/FILE.BIN\"  offset = 0x120  bytes = \"01 02\"  expect = \"00 00\"\n"
    "  [[step]]  unit_images = \"/DIR/UNIT.BIN\"  folder = \"unit-images\"  palette = 1 | 2 | 3\n"
    "            (00.png to 81.png or .bmp, as unitimage import FILE DIR; written back in place)\n"
    "  overwrite = true lets a step given a sector write over data there. at = \"free\"\n"
    "  takes the lowest empty run of sectors no file, directory or table uses.\n";

// Parse accepts the options of this table, and Run asks for them with Has by the same spelling, so
// a renamed option has to change in both places and in kUsage.
constexpr std::array<KnownOption, 3> kOptions{{{"--check", ""}, {"--explain", ""}, {"--json", ""}}};

// The sectors a step changed, adjacent ones joined: "sectors 23, 30000-30003".
std::string Ranges(const StepReport& step) {
  std::vector<disc::SectorRange> sectors;
  for (const ByteRange& range : step.changed) {
    // range.end is one past the last changed byte, so the last sector comes from end - 1. With
    // sectors of 2352 bytes, the range 2352 to 4704 is sector 1 alone, while 4704 / 2352 would
    // wrongly add sector 2. This relies on ranges that are not empty.
    sectors.push_back({range.begin / disc::RawSectorLayout::kSectorBytes, (range.end - 1) / disc::RawSectorLayout::kSectorBytes});
  }
  // Several byte ranges can fall in one sector or in neighbours; merging them names each sector
  // once.
  disc::MergeRanges(sectors);
  return sectors.empty() ? "nothing" : disc::SectorsText(sectors);
}

// Unlike Ranges, this gives the changes as byte offsets into the image with a length, unmerged and
// in the order the step recorded them.
void PrintJson(const BuildReport& report, bool check_only, std::ostream& out) {
  toolkit::JsonWriter json(out);
  json.BeginObject().Field("checkOnly", check_only).Field("imageBytes", report.image_bytes);
  json.Key("steps").BeginArray();
  for (const StepReport& step : report.steps) {
    json.BeginObject()
        .Field("step", step.number)
        .Field("line", step.line)
        .Field("kind", step.kind)
        .Field("summary", step.summary);
    json.Key("changed").BeginArray();
    for (const ByteRange& range : step.changed) {
      json.BeginObject().Field("offset", range.begin).Field("bytes", range.end - range.begin).EndObject();
    }
    json.EndArray().EndObject();
  }
  json.EndArray();
  // The key is left out altogether when no patch was made, so a reader has to test for it.
  if (report.patch) {
    json.Key("patch")
        .BeginObject()
        .Field("records", report.patch->records)
        .Field("bytesChanged", report.patch->changed_bytes)
        .Field("patchBytes", report.patch->patch_bytes)
        .EndObject();
  }
  json.EndObject();
  json.Finish();
}

int Run(const CommandContext& context, const Arguments& args) {
  // Asked before parsing, so that help is shown even beside arguments that Parse would reject.
  if (WantsHelp(args)) return context.Help();
  const auto parsed = context.Parse(args, kOptions);
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() > 1) return context.Usage("build takes one MANIFEST at most");
  // Without an argument the default name is looked up in the current folder.
  const std::filesystem::path file =
      parsed->positional.empty() ? std::filesystem::path(kDefaultManifest) : ArgumentPath(parsed->positional[0]);
  auto manifest = ReadManifest(file);
  if (!manifest) return context.Fail(toolkit::ErrorText(manifest.error()));

  BuildOptions options;
  options.check_only = parsed->Has("--check");
  const bool json = parsed->Has("--json");
  std::ostream& progress_out = context.io().progress ? context.err() : context.SuccessOnError();
  // With --json the progress lines are dropped, whichever stream was chosen. The callback holds
  // references to locals of Run, so it may be used only while Run is active.
  const BuildProgress progress = [&](const std::string& line) {
    if (!json) progress_out << line << '\n';
  };
  auto report = RunBuild(*manifest, options, progress);
  // The suffix holds for a failure in any step, because outputs take their names only after all
  // steps succeeded.
  if (!report) return context.Fail(toolkit::ErrorText(report.error()) + "; no output was written");
  // Returning here keeps the output to a single JSON object: with --json, --explain adds nothing
  // and no success line follows.
  if (json) {
    PrintJson(*report, options.check_only, context.out());
    return kExitOk;
  }
  if (parsed->Has("--explain")) {
    for (const StepReport& step : report->steps) {
      context.out() << "step " << step.number << " (line " << step.line << ", " << step.kind << "): " << step.summary
                    << "; changes " << Ranges(step) << '\n';
    }
  }
  // A check leaves no outputs behind, so it ends before the lines that name the built files.
  if (options.check_only) {
    context.Success() << "check passed: " << report->steps.size() << " steps; nothing was written\n";
    return kExitOk;
  }
  // The success line is put together from up to three pieces; the newline comes last so that it
  // ends the line with or without a patch.
  context.Success() << "built " << toolkit::PathText(manifest->output_image) << " (" << report->image_bytes
                    << " bytes)";
  if (report->patch) {
    // A patch in the report implies that the manifest names a patch file, which is why
    // output_patch is dereferenced without a test.
    context.Success() << " and " << toolkit::PathText(*manifest->output_patch) << " (" << report->patch->records
                      << " records, " << report->patch->changed_bytes << " bytes changed)";
  }
  context.Success() << '\n';
  return kExitOk;
}

}  // namespace

// The temporary context lives until Run has returned, so Run can take it by reference.
int RunBuildCommand(const Arguments& args, Streams io) { return Run(CommandContext("build", kUsage, args, io), args); }

}  // namespace modbuild::cli
