/*
 * Compares two disc images and prints the differences as text or JSON, with an HTML page on
 * request. Work that can be refused cheaply comes first: the options are gathered into one
 * request, both images are checked for an interrupted edit and opened, and the page's destination
 * is checked before the comparison starts. The steps for the page options, the destination and the
 * report are functions of their own, tied together by the request, so a caller with images already
 * open can use them too.
 */
#include "imagediff/diff_command.h"

#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "disc/image/disc_image.h"
#include "disc/opener/image_opener.h"
#include "disc/journal/torn_image.h"
#include "corvane/record_fields.h"
#include "imagediff/diff_report.h"
#include "imagediff/image_diff.h"
#include "imagediff/report_page.h"
#include "toolkit/cli_output.h"
#include "toolkit/command_kit.h"

namespace imagediff::cli {
namespace {

using namespace toolkit::cli;
using toolkit::ErrorText;
using toolkit::Status;

constexpr const char* kUsage =
    "usage: kessa diff ORIGINAL MODIFIED [--json] [--unit-image PATH] [--as-is]\n"
    "                  [--html FILE] [--maps DIR] [--map EVENT=MAP]...\n"
    "\n"
    "What differs between two images, in the game's terms: files by their path (content,\n"
    "size, extent, records added or gone) and directories whose records changed; battle\n"
    "units field by field; sprite positions; the slots of the unit image file at PATH\n"
    "on the volume (--unit-image); sectors of no file (system area, gaps, appended ones);\n"
    "and, counted apart, sectors whose only difference is their header or EDC/ECC.\n"
    "--json prints one document (keys in docs/json-reports.md). Nothing but the page of\n"
    "--html is written. An image that an interrupted edit left torn is refused (kessa undo\n"
    "IMAGE rolls the edit back) unless --as-is.\n"
    "\n"
    "--html FILE also writes the report as one self-contained page (- for standard output,\n"
    "instead of the report): its tables, and as pictures every changed sprite before and\n"
    "after, every changed slot of the unit image file (--unit-image), and for every event\n"
    "whose units changed the battle map with the units' markers as Corvane draws them, on\n"
    "the map its label's place names, or on the map --map EVENT=MAP chooses (the map list's\n"
    "row, 0-119 or in hex as the list shows it: 0x47). The maps come from the mapdata/ and\n"
    "unitbmp/ folders beside ORIGINAL, else beside MODIFIED, else in the current folder, or\n"
    "in DIR (--maps). The page is written beside FILE and then renamed over it.\n";

// Why the page cannot be written at page, found before the images are compared: it would
// replace one of the files the images are read from (a cue sheet's data file too), or its
// folder is not there.
std::optional<std::string> PageProblem(std::string_view argument, std::span<const std::filesystem::path> images) {
  const std::filesystem::path page = ArgumentPath(argument);
  std::error_code ignored;
  for (const std::filesystem::path& image : images) {
    // The file system decides whether both paths lead to one file, so another spelling or a link
    // is caught as well. A page that does not exist yet gives false with an error code, which can
    // be ignored because nothing would be replaced.
    if (std::filesystem::equivalent(page, image, ignored)) {
      return "the report page " + std::string(argument) + " would replace an image the report compares";
    }
  }
  const std::string cannot = "cannot write the report page " + std::string(argument) + ": ";
  // Tested apart from the parent folder below, because an existing folder at this path would pass
  // that test.
  if (std::filesystem::is_directory(page, ignored)) return cannot + "it is a folder";
  const std::filesystem::path folder = FolderOf(page);
  if (!std::filesystem::is_directory(folder, ignored)) return cannot + "the folder " + toolkit::PathText(folder) + " does not exist";
  return std::nullopt;
}

// The maps --map EVENT=MAP chose; nothing when one is malformed (told as a usage error).
std::optional<std::map<std::uint32_t, corvane::MapIndex>> ChosenMaps(const CommandContext& context,
                                                                    const ParsedArguments& parsed) {
  std::map<std::uint32_t, corvane::MapIndex> chosen;
  for (const std::string& choice : parsed.Values("--map")) {
    // Splits at the first equals sign: "0x10=0x47" gives event 0x10 and map 0x47. Without a sign,
    // the whole text is tried as the event.
    const std::size_t equals = choice.find('=');
    const auto event = corvane::ParseRecordNumber(std::string_view(choice).substr(0, equals));
    // The test for npos is needed: npos + 1 wraps to 0, so a bare "12" would otherwise be read as
    // event 12 on map 12.
    const auto map = equals == std::string::npos ? std::nullopt
                                                 : corvane::ParseRecordNumber(std::string_view(choice).substr(equals + 1));
    // Parsing and range checking are separate steps, and an empty result from either leads to the
    // same usage error. Only numbers accepted by both index types reach the result.
    const auto event_index = event ? corvane::EventIndex::From(static_cast<std::int64_t>(*event)) : std::nullopt;
    const auto map_index = map ? corvane::MapIndex::From(static_cast<std::int64_t>(*map)) : std::nullopt;
    if (!event_index || !map_index) {
      context.Usage("--map takes EVENT=MAP, an event 0-511 and a map 0-119 (decimal or 0x hex), not " + choice);
      return std::nullopt;
    }
    // The last choice for an event wins: 5=1 followed by 5=2 leaves event 5 on map 2.
    chosen.insert_or_assign(static_cast<std::uint32_t>(event_index->value()), *map_index);
  }
  return chosen;
}

// Writes the page where --html names it.
int WritePage(const CommandContext& context, disc::DiscImage& original, disc::DiscImage& modified, DiffReport& report,
              const ReportRequest& request) {
  // The page is complete in memory before the output is written, and bytes only views it, so page
  // must stay alive until the write returns.
  const std::string page = ReportPageHtml(original, modified, report, request.maps);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
  if (Status written = WriteOutputFile(*request.html, bytes, context.io()); !written) {
    return context.Fail("cannot write the report page " + OutputName(*request.html), written.error());
  }
  // With "-" the page itself is the output, so no message is given.
  if (*request.html != "-") context.SuccessOnError() << "wrote the report page " << *request.html << '\n';
  return kExitOk;
}

}  // namespace

int RunDiffCommand(const Arguments& args, Streams io) {
  const CommandContext context("diff", kUsage, args, io);
  // Help is answered before parsing, so it works even beside arguments that would be refused.
  if (WantsHelp(args)) return context.Help();
  const KnownOption known[] = {{"--json", ""},      {"--unit-image", "PATH"}, {"--as-is", ""},
                               {"--html", "FILE"}, {"--maps", "DIR"},    {"--map", "EVENT=MAP"}};
  const auto parsed = context.Parse(args, known);
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() != 2) return context.Usage("diff takes ORIGINAL and MODIFIED");
  ReportRequest request{parsed->Value("--unit-image"), parsed->Has("--json"), std::nullopt, {}};
  // Done before either image is touched, so a mistake in the page options costs no reading.
  if (!ReadPageOptions(context, *parsed, request)) return kExitUsage;
  // Both images must pass before either is opened.
  for (const std::string& image : parsed->positional) {
    if (!disc::MayReadImage(image, disc::TornImageRead::OfferAsIs, parsed->Has("--as-is"), context.name(), context.io())) return kExitFailed;
  }
  // Raw sectors are required, not just user data, because the report also counts sectors that
  // differ only in header or EDC/ECC.
  auto original = disc::OpenImageArgument(ArgumentPath(parsed->positional[0]), disc::ImageAccess::kRead,
                                          disc::ImageNeed::kRawSectors);
  if (!original) return context.Fail("cannot open the original", original.error());
  auto modified = disc::OpenImageArgument(ArgumentPath(parsed->positional[1]), disc::ImageAccess::kRead,
                                          disc::ImageNeed::kRawSectors);
  if (!modified) return context.Fail("cannot open the modified image", modified.error());
  // Each image is listed under the path given and the path opened. They differ when a cue sheet
  // stands for its data file, and the page must replace neither.
  const std::filesystem::path read[] = {ArgumentPath(parsed->positional[0]), ArgumentPath(parsed->positional[1]),
                                        original->path(), modified->path()};
  if (!MayWritePage(context, request, read)) return kExitFailed;
  // The report names the modified image by the file actually opened, which need not be the
  // argument.
  return ReportDifferences(context, *original, *modified, toolkit::PathText(modified->path()), request);
}

bool ReadPageOptions(const CommandContext& context, const ParsedArguments& parsed, ReportRequest& request) {
  request.html = parsed.Value("--html");
  // An absent option never equals "-", so no separate test for its presence is needed.
  if (request.html == "-" && request.json) {
    context.Usage("--html - and --json both write to standard output");
    return false;
  }
  if ((parsed.Has("--maps") || parsed.Has("--map")) && !request.html) {
    context.Usage("--maps and --map are for the report page (--html FILE)");
    return false;
  }
  // Empty means a malformed choice, already reported; with no --map at all the result is an empty
  // map, which is valid.
  auto chosen = ChosenMaps(context, parsed);
  if (!chosen) return false;
  MapSources& maps = request.maps;
  maps.event_maps = std::move(*chosen);
  // A named folder replaces the search list instead of joining it, and the named flag lets the
  // later steps tell the two cases apart.
  if (auto named = parsed.Value("--maps")) {
    maps.folders = {ArgumentPath(*named)};
    maps.named = true;
    return true;
  }
  // The order is the search order: the folder of the first file, then of the second, then the
  // current one.
  for (const std::string& file : parsed.positional) maps.folders.push_back(FolderOf(ArgumentPath(file)));
  maps.folders.push_back(std::filesystem::current_path());
  return true;
}

bool MayWritePage(const CommandContext& context, const ReportRequest& request,
                  std::span<const std::filesystem::path> read) {
  // Without a page, or with one sent to standard output, there is no file that could be replaced.
  if (!request.html || *request.html == "-") return true;
  if (auto problem = PageProblem(*request.html, read)) {
    context.Fail(*problem);
    return false;
  }
  return true;
}

int ReportDifferences(const CommandContext& context, disc::DiscImage& original, disc::DiscImage& modified,
                      const std::string& modified_name, const ReportRequest& request) {
  DiffOptions options;
  options.unit_image_path = request.unit_image_path;
  // The lambda bounds the life of progress, so the display is gone before the report is printed.
  // The callback stored in options refers to it and must not be called after this block.
  auto report = [&] {
    Progress progress(context.io(), "comparing", 1000);
    // Progress is counted in thousandths: 3 of 4 gives 750. A total of zero is shown as 0 to avoid
    // dividing by it.
    options.progress = [&](std::uint64_t done, std::uint64_t total) { progress.Update(total == 0 ? 0 : done * 1000 / total); };
    return DiffImages(original, modified, options);
  }();
  if (!report) return context.Fail(ErrorText(report.error()));
  report->modified.path = modified_name;
  // Here the page takes the place of the report, so this must come before the text and JSON
  // branches. ReadPageOptions has already refused the mix with --json.
  if (request.html == "-") return WritePage(context, original, modified, *report, request);
  if (request.json) {
    toolkit::JsonWriter writer(context.out());
    WriteDiffJson(writer, *report);
    writer.Finish();
  } else {
    WriteDiffText(context.out(), *report);
  }
  // The report's output is finished first; if that fails, the command ends without writing the
  // page.
  if (!FinishOutput(context.io())) return kExitFailed;
  return request.html ? WritePage(context, original, modified, *report, request) : kExitOk;
}

}  // namespace imagediff::cli
