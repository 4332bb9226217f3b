/*
 * Checks the sectors of a disc image and reports their classes and faults as text or as one JSON
 * object. RunVerify settles the command line first, then asks whether a torn image may be read,
 * and only then opens the image and verifies the chosen run. The verdicts are condensed into one
 * summary, which both printers and the exit code use, so the two output forms agree on what is
 * faulty.
 */
#include <array>
#include <ostream>
#include <string>

#include "disc/journal/torn_image.h"
#include "disc/commands/sector_check_cli.h"
#include "disc/sectors/sector_verify.h"
#include "disc/commands/verify_command.h"
#include "toolkit/cli_output.h"
#include "toolkit/json_writer.h"

namespace disc::cli {

using namespace toolkit::cli;

const char* const kVerifyUsage =
    "usage: kessa disc verify IMAGE [--from LBA] [--count N] [--json] [--as-is]\n"
    "\n"
    "Checks every sector of IMAGE (or COUNT sectors from LBA): its class (mode 2 form 1,\n"
    "mode 2 form 2, mode 1, the zero-EDC sectors 12-15 of a pressed disc, empty, or not a\n"
    "sector) and its faults (sync, mode, address, subheader copies, EDC, ECC P, ECC Q).\n"
    "Prints the counts and the faulty sectors as ranges; exits 1 when any sector is faulty.\n"
    "Empty sectors (all zero, as in the holes of a sparse image) are not faults.\n"
    "--json prints one JSON object instead. IMAGE is only read; an image that an interrupted\n"
    "edit left torn is refused (kessa undo IMAGE rolls the edit back) unless --as-is.\n";

namespace {

// Class and fault counts are stored by position, so per_class[k] belongs to kSectorClasses[k] and
// per_fault[f] to kSectorFaults[f]; the loops must keep to those arrays.
void PrintText(std::ostream& out, const CheckedImage& image, const std::string& path, const VerifySummary& summary) {
  out << "image:    " << path << '\n';
  // A run of zero sectors has no last sector to name, so it gets its own line.
  if (image.count == 0) {
    out << "sectors:  none (the image holds no whole sector)\n";
  } else {
    out << "sectors:  " << RangeText(SectorRange::Run(image.first, image.count)) << " (" << image.count
        << " sectors)\n";
  }
  out << "classes: ";
  // The label ends one space short of the column. The first separator supplies that space and
  // later ones the comma, as in "classes:  mode 2 form 1 110, mode 2 form 2 0".
  const char* separator = " ";
  for (std::size_t k = 0; k < kSectorClasses.size(); ++k) {
    out << separator << SectorClassName(kSectorClasses[k]) << ' ' << summary.per_class[k];
    separator = ", ";
  }
  out << "\nfaults:  ";
  separator = " ";
  for (std::size_t f = 0; f < kSectorFaults.size(); ++f) {
    out << separator << SectorFaultName(kSectorFaults[f]) << ' ' << summary.per_fault[f];
    separator = ", ";
  }
  out << '\n';
  if (summary.faulty == 0) {
    out << "faulty:   none\n";
  } else {
    out << "faulty:   " << Counted(summary.faulty, "sector") << " in " << Counted(summary.ranges.size(), "range")
        << '\n';
    for (const FaultyRange& range : summary.ranges) {
      out << "  " << RangeText(range) << "  " << VerdictText(range.kind, range.faults) << '\n';
    }
  }
  // An image of 282,340 bytes holds 120 whole sectors (282,240 bytes), and the note then names the
  // last 100.
  if (image.size % RawSectorLayout::kSectorBytes != 0) {
    out << "note:     the last " << image.size % RawSectorLayout::kSectorBytes
        << " bytes of the image do not fill a sector and were not checked\n";
  }
}

// The writer emits as it is called, so the order of calls is the order of the output and each
// Begin needs its End. The ranges array and partialSectorBytes are written even when empty or 0,
// so a reader can count on both.
void PrintJson(std::ostream& out, const CheckedImage& image, const std::string& path, const VerifySummary& summary) {
  toolkit::JsonWriter json(out);
  json.BeginObject().Field("image", path).Field("first", image.first).Field("count", image.count);
  json.Key("classes").BeginObject();
  for (std::size_t k = 0; k < kSectorClasses.size(); ++k) json.Field(SectorClassKey(kSectorClasses[k]), summary.per_class[k]);
  json.EndObject().Key("faults").BeginObject();
  for (std::size_t f = 0; f < kSectorFaults.size(); ++f) json.Field(SectorFaultKey(kSectorFaults[f]), summary.per_fault[f]);
  json.EndObject().Field("faulty", summary.faulty).Key("ranges").BeginArray();
  for (const FaultyRange& range : summary.ranges) {
    json.BeginObject().Field("first", range.first).Field("last", range.last).Field("class", SectorClassKey(range.kind));
    json.Key("faults").BeginArray();
    for (const SectorFault fault : kSectorFaults) {
      // The faults of a range are a set of bits; testing them in the order of kSectorFaults gives
      // a fixed order, such as edc, eccP, eccQ.
      if (range.faults & fault) json.String(SectorFaultKey(fault));
    }
    json.EndArray().EndObject();
  }
  json.EndArray().Field("partialSectorBytes", image.size % RawSectorLayout::kSectorBytes).EndObject();
  json.Finish();
}

}  // namespace

int RunVerify(const CommandContext& context, const Arguments& args) {
  static constexpr std::array<KnownOption, 4> kOptions{{kFromOption, kCountOption, {"--json", ""}, {"--as-is", ""}}};
  const auto parsed = context.Parse(args, kOptions);
  if (!parsed) return kExitUsage;
  SectorRunOptions run;
  if (std::string problem = ReadSectorRunOptions(*parsed, run); !problem.empty()) return context.Usage(problem);
  const bool json = parsed->Has("--json");
  if (parsed->positional.size() > 1) return context.Usage("verify takes one IMAGE");
  const std::string path = parsed->positional.empty() ? std::string() : parsed->positional.front();
  // Catches both a missing argument and an empty one.
  if (path.empty()) return context.Usage("verify takes one IMAGE");
  // Asked before the image is opened for checking. It is handed the streams and no message is
  // added here, so a refusal just ends the run with kExitFailed.
  if (!MayReadImage(path, TornImageRead::OfferAsIs, parsed->Has("--as-is"), context.name(), context.io())) return kExitFailed;

  auto image = OpenCheckedImage(ArgumentPath(path), run);
  if (!image) return context.Fail(toolkit::ErrorText(image.error()));
  // Declared before the check because the callback refers to it and it has to outlive that call.
  Progress progress(context.io(), "verifying", image->count);
  auto verdicts = VerifySectors(ImageReaders(ArgumentPath(path)), image->first, image->count,
                                {0, [&progress](std::uint64_t checked) { progress.Update(checked); }});
  if (!verdicts) return context.Fail("cannot read " + path, verdicts.error());
  // The summary needs the first sector number to turn positions in the verdicts into sector
  // numbers: with --from 41, position 0 is sector 41.
  const VerifySummary summary = SummarizeVerdicts(image->first, *verdicts);
  if (json) {
    PrintJson(context.out(), *image, path, summary);
  } else {
    PrintText(context.out(), *image, path, summary);
  }
  return summary.faulty == 0 ? kExitOk : kExitFailed;
}

}  // namespace disc::cli
