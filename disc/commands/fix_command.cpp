/*
 * Finds the faulty sectors of a disc image and repairs them, or reports what a repair would do.
 * The arguments become one settings struct, and a first read-only check gives a verdict for each
 * sector in the run. That check settles whether there is anything to repair and whether the user
 * must first agree to rebuilding. Only then does an ImageEdit open the image for writing, and the
 * sectors are checked again through it, because the verdicts passed to the repair must describe
 * what the edit holds. The report is printed after the commit, with neighbouring sectors of like
 * outcome folded into ranges.
 */
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "disc/journal/torn_image.h"
#include "disc/journal/image_edit.h"
#include "disc/commands/sector_check_cli.h"
#include "disc/sectors/sector_repair.h"
#include "disc/sectors/sector_verify.h"
#include "disc/commands/verify_command.h"
#include "toolkit/cli_output.h"

namespace disc::cli {

using namespace toolkit::cli;

const char* const kFixUsage =
    "usage: kessa disc fix IMAGE [--from LBA] [--count N] [--dry-run [--as-is]] [--yes] [--system-area]\n"
    "                     [--no-undo]\n"
    "\n"
    "Repairs the faulty sectors of IMAGE (or of COUNT sectors from LBA) so that they verify:\n"
    "rewrites a wrong header address, a subheader copy that the EDC shows to be wrong, and\n"
    "the tail (EDC, ECC P and Q). User data and sectors that verify are never touched.\n"
    "A sector that is not one (bad sync or mode, such as a sector appended with a zero\n"
    "header) is rebuilt: sync, its address, mode 2, the subheader of the nearest Form 1 data\n"
    "sector before it (00 00 08 00 twice if none) and a Form 1 tail; fix does that only\n"
    "with --yes, and otherwise names those sectors and writes nothing.\n"
    "\n"
    "  --dry-run      list what would change and write nothing (--as-is: even on an image\n"
    "                 that an interrupted edit left torn, which is otherwise refused)\n"
    "  --yes          also rebuild sectors that are not sectors\n"
    "  --system-area  also repair sectors 0-15 (left alone by default)\n";
const char* const kFixExits =
    "\n"
    "Exits 1 when a faulty sector is left (its reason is given), or nothing was written.\n";

namespace {

// Most ranges named in a refusal; the rest are counted.
constexpr std::size_t kRefusalRanges = 8;

struct FixArguments {
  std::string path;
  SectorRunOptions run;
  bool dry_run = false;
  bool as_is = false;  // a dry run on a torn image
  bool save_undo = true;
  bool yes = false;
  RepairOptions repair;
};

// Tests the change bits in table order, so the text has the same order whatever was changed first:
// address and tail bits give "address, tail". No bit set gives an empty string.
std::string ChangesText(SectorChanges changes) {
  std::string text;
  const std::pair<SectorChange, const char*> names[] = {{kChangedSectorStart, "sync, header, subheader"},
                                                        {kChangedAddress, "address"},
                                                        {kChangedSubheader, "subheader"},
                                                        {kChangedTail, "tail"}};
  for (const auto& [change, name] : names) {
    if (!(changes & change)) continue;
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

// Consecutive fixes with the same class, faults and outcome.
struct FixRange : SectorRange {
  // Points into the vector given to GroupFixes, so that vector must outlive the ranges and must
  // not be resized while they are in use.
  const SectorFix* fix;
};

// Keeps the fixes whose outcome equals repaired and joins neighbours into inclusive ranges. It
// compares only with the latest range, so it relies on the fixes being in ascending sector order.
// Like fixes at 100, 101 and 103 give 100-101 and 103.
std::vector<FixRange> GroupFixes(const std::vector<SectorFix>& fixes, bool repaired) {
  std::vector<FixRange> ranges;
  for (const SectorFix& fix : fixes) {
    // A skipped fix still splits a range, since its sector number leaves a gap: if 101 has the
    // other outcome, 100 and 102 stay apart.
    if (fix.repair.verifies != repaired) continue;
    if (!ranges.empty()) {
      FixRange& last = ranges.back();
      const SectorFix& other = *last.fix;
      // Everything PrintReport shows for a range has to match here, because it prints the first
      // fix's details for all its sectors.
      if (last.last + 1 == fix.lba && other.before.kind == fix.before.kind &&
          other.before.faults == fix.before.faults && other.repair.changes == fix.repair.changes &&
          other.repair.why_not == fix.repair.why_not) {
        last.last = fix.lba;
        continue;
      }
    }
    // A new range starts and ends at the same sector; later fixes only move its end.
    ranges.push_back({{fix.lba, fix.lba}, &fix});
  }
  return ranges;
}

// Adds up sectors rather than ranges, so 100-101 and 103 count as 3.
std::size_t CountSectors(const std::vector<FixRange>& ranges) {
  std::size_t sectors = 0;
  for (const FixRange& range : ranges) sectors += range.count();
  return sectors;
}

// Prints each fix under one of two headings, depending on whether its sector verifies after the
// repair. The verdict shown is the one from before the repair, followed by the changes made or the
// reason the sector is left.
void PrintReport(std::ostream& out, const FixArguments& args, const CheckedImage& image, const RepairReport& report) {
  out << "image:    " << args.path << '\n';
  // An inclusive range cannot express zero sectors, so an empty run gets its own line.
  if (image.count == 0) {
    out << "sectors:  none (the image holds no whole sector)\n";
  } else {
    out << "sectors:  " << RangeText(SectorRange::Run(image.first, image.count)) << " (" << image.count
        << " sectors)\n";
  }
  const std::vector<FixRange> repaired = GroupFixes(report.fixes, true);
  const std::vector<FixRange> left = GroupFixes(report.fixes, false);
  if (report.fixes.empty()) out << "faulty:   none to repair\n";
  if (!repaired.empty()) {
    out << (args.dry_run ? "would repair: " : "repaired: ") << Counted(CountSectors(repaired), "sector") << '\n';
    for (const FixRange& range : repaired) {
      out << "  " << RangeText(range) << "  "
          << VerdictText(range.fix->before.kind, range.fix->before.faults) << " -> "
          << ChangesText(range.fix->repair.changes) << '\n';
    }
  }
  if (!left.empty()) {
    out << (args.dry_run ? "would leave: " : "left:     ") << Counted(CountSectors(left), "faulty sector") << '\n';
    for (const FixRange& range : left) {
      out << "  " << RangeText(range) << "  "
          << VerdictText(range.fix->before.kind, range.fix->before.faults) << " (" << range.fix->repair.why_not
          << ")\n";
    }
  }
  // Skipped system area sectors are counted apart from the fixes, so this note can follow "none to
  // repair".
  if (report.system_area_skipped > 0) {
    out << "note:     " << Counted(report.system_area_skipped, "faulty sector")
        << " of the system area (0-15) left alone; --system-area repairs them\n";
  }
}

// Returns nothing on bad arguments and leaves the text for the usage error in problem. No file is
// touched here.
std::optional<FixArguments> ParseFixArguments(const Arguments& args, std::string& problem) {
  static constexpr std::array<KnownOption, 7> kOptions{{kFromOption, kCountOption, {"--dry-run", ""}, {"--yes", ""},
                                                      {"--system-area", ""}, {"--as-is", ""}, kNoUndoOption}};
  auto options = ParseArguments(args, kOptions);
  if (!options) {
    problem = options.error().detail;
    return std::nullopt;
  }
  FixArguments parsed;
  // An empty string means that the range options were read without a problem.
  problem = ReadSectorRunOptions(*options, parsed.run);
  if (!problem.empty()) return std::nullopt;
  parsed.dry_run = options->Has("--dry-run");
  parsed.as_is = options->Has("--as-is");
  if (parsed.as_is && !parsed.dry_run) {
    problem = "--as-is reads a torn image for a dry run only: give --dry-run too";
    return std::nullopt;
  }
  parsed.yes = options->Has("--yes");
  parsed.save_undo = !options->Has("--no-undo");
  parsed.repair.system_area = options->Has("--system-area");
  if (options->positional.size() != 1) {
    problem = "fix takes one IMAGE";
    return std::nullopt;
  }
  parsed.path = options->positional.front();
  return parsed;
}

// The ranges of sectors that are not sectors and that the repair would rebuild.
std::vector<FaultyRange> RebuiltRanges(const CheckedImage& image, const std::vector<SectorVerdict>& verdicts,
                                       const RepairOptions& options) {
  std::vector<FaultyRange> ranges;
  for (const FaultyRange& range : SummarizeVerdicts(image.first, verdicts).ranges) {
    // A range that ends at sector 15 or below lies wholly in the system area, which the repair
    // leaves alone unless asked.
    if (range.kind != SectorClass::kNotASector || (!options.system_area && range.last < 16)) continue;
    ranges.push_back(range);
  }
  return ranges;
}

// Counts every sector but names at most kRefusalRanges ranges, and returns the failing exit code
// for the caller to pass on. Both callers use it before anything is repaired.
int RefuseRebuilding(const CommandContext& context, const std::vector<FaultyRange>& ranges) {
  std::uint64_t sectors = 0;
  for (const FaultyRange& range : ranges) sectors += range.count();
  // Copies just the sector bounds of each range, which is the form RangesText takes.
  const std::vector<SectorRange> runs(ranges.begin(), ranges.end());
  std::string message = Counted(sectors, "sector") + (sectors == 1 ? " is not a sector: " : " are not sectors: ") +
                        RangesText(runs, kRefusalRanges);
  return context.Fail(message +
                      "\nrebuilding them writes their sync, header and subheader; nothing was written "
                      "(pass --yes to rebuild them, --dry-run to see every change)");
}

// Whether any sector that the repair would touch is faulty.
bool NeedsRepair(const CheckedImage& image, const std::vector<SectorVerdict>& verdicts, const RepairOptions& options) {
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    // Verdicts are indexed from the start of the run: with first 10, index 6 is sector 16, the
    // first one outside the system area.
    if (verdicts[i].faulty() && (options.system_area || image.first + i >= 16)) return true;
  }
  return false;
}

// Decides the exit code: one sector that still does not verify makes the command fail, even if
// others were repaired.
bool AnyLeft(const RepairReport& report) {
  for (const SectorFix& fix : report.fixes) {
    if (!fix.repair.verifies) return true;
  }
  return false;
}

}  // namespace

// Runs in two passes: a read-only look that can end in a report or a refusal, then the edit, which
// repeats the checks before it writes. Each failure returns at once with its own message.
int RunFix(const CommandContext& context, const Arguments& args) {
  std::string problem;
  const std::optional<FixArguments> parsed = ParseFixArguments(args, problem);
  if (!parsed) return context.Usage(problem);
  const Streams io = context.io();
  const std::filesystem::path path = ArgumentPath(parsed->path);

  // An interrupted earlier edit is rolled back before anything is planned from the image;
  // a dry run reports on a whole image only, or with --as-is on the image as it is.
  if (parsed->dry_run && !MayReadImage(parsed->path, TornImageRead::OfferAsIs, parsed->as_is, context.name(), io)) {
    return kExitFailed;
  }
  if (!parsed->dry_run) {
    if (Status recovered = ImageEdit::Recover(path, {}, io.err); !recovered) {
      return context.Fail("cannot open the image for writing", recovered.error());
    }
  }
  // A first look, read-only: most images need nothing, and a refusal should not hold the image.
  auto image = OpenCheckedImage(path, parsed->run);
  if (!image) return context.Fail(toolkit::ErrorText(image.error()));
  // Optional, so that the progress display can be ended before other output is printed and started
  // again for the second pass.
  std::optional<Progress> progress(std::in_place, io, "checking", image->count);
  // Captures the optional itself, not the object in it, so the same callback serves both passes.
  // The optional must hold a value whenever VerifySectors runs.
  const VerifyOptions told{0, [&progress](std::uint64_t checked) { progress->Update(checked); }};
  auto verdicts = VerifySectors(ImageReaders(path), image->first, image->count, told);
  if (!verdicts) return context.Fail("cannot read " + parsed->path, verdicts.error());
  const RepairOptions& options = parsed->repair;
  const std::vector<FaultyRange> rebuilt = RebuiltRanges(*image, *verdicts, options);
  progress.reset();
  // Both cases take the same path: a null edit is passed, so the fixes are worked out for the
  // report with no edit to write through.
  if (parsed->dry_run || !NeedsRepair(*image, *verdicts, options)) {
    auto report = RepairFaultySectors(*image->file, nullptr, image->first, *verdicts, options);
    if (!report) return context.Fail("cannot read " + parsed->path, report.error());
    // A dry run is a report; a run with nothing to repair says so unless -q.
    if (parsed->dry_run || !io.quiet) PrintReport(io.out, *parsed, *image, *report);
    return AnyLeft(*report) ? kExitFailed : kExitOk;
  }
  if (!rebuilt.empty() && !parsed->yes) return RefuseRebuilding(context, rebuilt);
  // Closes the read-only handle before the edit opens the same file. The first sector and count in
  // image are still used below.
  image->file.reset();

  // The repair itself, on what the edit holds: checked again, since the image may have
  // changed between the two opens.
  EditOptions edit_options{context.command_line(), false};
  edit_options.save_undo = parsed->save_undo;
  auto edit = ImageEdit::Begin(path, edit_options, io.err);
  if (!edit) return context.Fail("cannot open the image for writing", edit.error());
  File& file = (*edit)->image().file();
  // Added in 64 bits so that the sum cannot wrap. The run was sized on the first look, so an image
  // that has shrunk since then would be read past its end.
  if (std::uint64_t{image->first} + image->count > (*edit)->image().sector_count()) {
    return context.Fail(parsed->path + " changed size while it was being checked; nothing was written");
  }
  progress.emplace(io, "repairing", image->count);
  verdicts = VerifySectors(file, image->first, image->count, told);
  if (!verdicts) return context.Fail("cannot read " + parsed->path, verdicts.error());
  // The first look may have found nothing to rebuild while the image has changed since, so consent
  // is tested again on the new verdicts.
  if (!parsed->yes && !RebuiltRanges(*image, *verdicts, options).empty()) {
    return RefuseRebuilding(context, RebuiltRanges(*image, *verdicts, options));
  }
  progress.reset();
  auto report = RepairFaultySectors(file, edit->get(), image->first, *verdicts, options);
  if (!report) {
    return context.Fail("the repair failed", report.error());
  }
  // Nothing is reported as repaired until the commit has succeeded.
  if (Status committed = (*edit)->Commit(); !committed) {
    return context.Fail("the repair failed", committed.error());
  }
  // Under -q a repair that leaves nothing faulty is silent.
  if (!io.quiet || AnyLeft(*report)) PrintReport(io.out, *parsed, *image, *report);
  return AnyLeft(*report) ? kExitFailed : kExitOk;
}

}  // namespace disc::cli
