#include "imagediff/diff_command.h"

#include "disc/image/disc_image.h"
#include "disc/opener/image_opener.h"
#include "disc/journal/torn_image.h"
#include "imagediff/diff_report.h"
#include "imagediff/image_diff.h"
#include "toolkit/cli_output.h"
#include "toolkit/command_kit.h"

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

}  // namespace

int RunDiffCommand(const Arguments& args, Streams io) {
  const CommandContext context("diff", kUsage, args, io);
  if (WantsHelp(args)) return context.Help();
  const KnownOption known[] = {{"--json", ""}, {"--unit-image", "PATH"}, {"--as-is", ""}};
  const auto parsed = context.Parse(args, known);
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() != 2) return context.Usage("diff takes ORIGINAL and MODIFIED");
  for (const std::string& image : parsed->positional) {
    if (!disc::MayReadImage(image, disc::TornImageRead::OfferAsIs, parsed->Has("--as-is"), context.name(), context.io())) return kExitFailed;
  }
  auto original = disc::OpenImageArgument(ArgumentPath(parsed->positional[0]), disc::ImageAccess::kRead,
                                          disc::ImageNeed::kRawSectors);
  if (!original) return context.Fail("cannot open the original", original.error());
  auto modified = disc::OpenImageArgument(ArgumentPath(parsed->positional[1]), disc::ImageAccess::kRead,
                                          disc::ImageNeed::kRawSectors);
  if (!modified) return context.Fail("cannot open the modified image", modified.error());
  return ReportDifferences(context, *original, *modified, toolkit::PathText(modified->path()),
                           parsed->Value("--unit-image"), parsed->Has("--json"));
}

int ReportDifferences(const CommandContext& context, disc::DiscImage& original, disc::DiscImage& modified,
                      const std::string& modified_name, std::optional<std::string> unit_image_path, bool json) {
  DiffOptions options;
  options.unit_image_path = std::move(unit_image_path);
  auto report = [&] {
    Progress progress(context.io(), "comparing", 1000);
    options.progress = [&](std::uint64_t done, std::uint64_t total) { progress.Update(total == 0 ? 0 : done * 1000 / total); };
    return DiffImages(original, modified, options);
  }();
  if (!report) return context.Fail(ErrorText(report.error()));
  report->modified.path = modified_name;
  if (json) {
    toolkit::JsonWriter writer(context.out());
    WriteDiffJson(writer, *report);
    writer.Finish();
  } else {
    WriteDiffText(context.out(), *report);
  }
  return FinishOutput(context.io()) ? kExitOk : kExitFailed;
}

}  // namespace imagediff::cli
