#include "imagediff/diff_command.h"

#include "disc/image/disc_image.h"
#include "disc/opener/image_opener.h"
#include "disc/journal/torn_image.h"
#include "imagediff/diff_report.h"
#include "imagediff/image_diff.h"
#include "toolkit/cli_output.h"

namespace imagediff::cli {
namespace {

using namespace toolkit::cli;
using toolkit::ErrorText;

constexpr const char* kUsage =
    "usage: kessa diff ORIGINAL MODIFIED [--json] [--unit-image PATH] [--as-is]\n"
    "\n"
    "What differs between two images, in the game's terms: files by their path (content,\n"
    "size, extent, records added or gone) and directories whose records changed; battle\n"
    "units field by field; sprite positions; the slots of the unit image file at PATH\n"
    "on the volume (--unit-image); sectors of no file (system area, gaps, appended ones);\n"
    "and, counted apart, sectors whose only difference is their header or EDC/ECC.\n"
    "--json prints one document (keys in docs/json-reports.md). Nothing is written. An\n"
    "image that an interrupted edit left torn is refused (kessa undo IMAGE rolls the edit\n"
    "back) unless --as-is.\n";

int Fail(Streams io, const std::string& message) {
  io.err << "kessa diff: " << message << '\n';
  return kExitFailed;
}

int Usage(Streams io, const std::string& problem) {
  io.err << "kessa diff: " << problem << "\n" << kUsage;
  return kExitUsage;
}

}  // namespace

int RunDiffCommand(const Arguments& args, Streams io) {
  if (WantsHelp(args)) {
    io.out << kUsage;
    return kExitOk;
  }
  const KnownOption known[] = {{"--json", ""}, {"--unit-image", "PATH"}, {"--as-is", ""}};
  auto parsed = ParseArguments(args, known);
  if (!parsed) return Usage(io, parsed.error().detail);
  if (parsed->positional.size() != 2) return Usage(io, "diff takes ORIGINAL and MODIFIED");
  for (const std::string& image : parsed->positional) {
    if (!disc::MayReadImage(image, disc::TornImageRead::OfferAsIs, parsed->Has("--as-is"), "diff", io)) return kExitFailed;
  }
  auto original = disc::OpenImageArgument(ArgumentPath(parsed->positional[0]), disc::ImageAccess::kRead,
                                          disc::ImageNeed::kRawSectors);
  if (!original) return Fail(io, "cannot open the original: " + ErrorText(original.error()));
  auto modified = disc::OpenImageArgument(ArgumentPath(parsed->positional[1]), disc::ImageAccess::kRead,
                                          disc::ImageNeed::kRawSectors);
  if (!modified) return Fail(io, "cannot open the modified image: " + ErrorText(modified.error()));
  return ReportDifferences(*original, *modified, toolkit::PathText(modified->path()), parsed->Value("--unit-image"),
                           parsed->Has("--json"), "kessa diff", io);
}

int ReportDifferences(disc::DiscImage& original, disc::DiscImage& modified, const std::string& modified_name,
                      std::optional<std::string> unit_image_path, bool json, std::string_view command, Streams io) {
  DiffOptions options;
  options.unit_image_path = std::move(unit_image_path);
  auto report = [&] {
    Progress progress(io, "comparing", 1000);
    options.progress = [&](std::uint64_t done, std::uint64_t total) { progress.Update(total == 0 ? 0 : done * 1000 / total); };
    return DiffImages(original, modified, options);
  }();
  if (!report) {
    io.err << command << ": " << ErrorText(report.error()) << '\n';
    return kExitFailed;
  }
  report->modified.path = modified_name;
  if (json) {
    toolkit::JsonWriter writer(io.out);
    WriteDiffJson(writer, *report);
    writer.Finish();
  } else {
    WriteDiffText(io.out, *report);
  }
  return FinishOutput(io) ? kExitOk : kExitFailed;
}

}  // namespace imagediff::cli
