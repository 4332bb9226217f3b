#include "corvane/entd_command.h"

#include <array>
#include <string_view>

#include "corvane/entd_subcommands.h"
#include "disc/journal/image_edit.h"
#include "disc/journal/torn_image.h"

namespace corvane::cli {
namespace {

using toolkit::cli::CommandContext;
using toolkit::cli::Streams;

constexpr std::string_view kHelp =
    R"(usage: kessa entd SUBCOMMAND ARGS [OPTIONS]

The battle units of the four battle entity files ENTD1.ENT to ENTD4.ENT, read from
sectors 60353 to 60512 of a raw disc image: 512 events (0-511) of 16 unit slots (0-15).

subcommands:
  show IMAGE EVENT [SLOT]          the units of an event (all 16, or one slot): each field
                                   as "kessa entd set" takes it (FIELD=VALUE), then what
                                   the editor shows
  dump IMAGE [-o FILE.csv] [--labels]
                                   one CSV row per unit of all 512 events, one column per
                                   record field, stored values in decimal; with --labels
                                   each list field's code is followed by a FIELD_label
                                   column with the editor's row (UTF-8 with a byte-order
                                   mark, so spreadsheets show it)
  load IMAGE FILE.csv              applies a (possibly edited) dump: every changed value
                                   goes through its field's store rule, then the four
                                   files are written back into the image; a malformed
                                   row, or a last line cut short, is refused with its line
                                   number, changing nothing ("-" reads standard input).
                                   The CSV may be as any spreadsheet saves it: quoted
                                   cells, CR LF or LF, ',' ';' or tab between cells (as
                                   the header uses), decimal or 0x numbers; label columns
                                   are ignored
  set IMAGE EVENT SLOT FIELD=VALUE...
                                   the same rules for single fields of one unit; prints
                                   each field's old -> new stored value
  export IMAGE DIR                 writes ENTD1.ENT to ENTD4.ENT into DIR (made if
                                   missing); earlier files there are replaced only once
                                   all four new ones are written

options:
  --no-size-check   accept an image that is not the game's (the game's is known by its
                    volume and the records of ENTD1.ENT to ENTD4.ENT, whatever its size)
                    (sectors past its end read as zero; writing needs sector 60512)
  --dry-run         load and set: list every change, write nothing
  --export DIR      load and set: also export the four files into DIR
  --keep-tails      load and set: keep every sector's EDC and ECC as the editor does
                    (by default they are refreshed, so the disc stays valid); the
                    change can be taken back with kessa undo IMAGE
  -o FILE           dump: write the CSV into FILE ("-": standard output, the default)
  --labels          dump: a label column beside each list field's code
  --json            show, and load or set with --dry-run: one JSON value instead of text
  --as-is           show, and load or set with --dry-run: read an image that an
                    interrupted edit left torn as it is (refused otherwise; kessa undo
                    IMAGE rolls the edit back)
  -q                no success lines

JSON:
  show       an array with one object per unit shown (one element with SLOT):
             {"event", "eventLabel", "slot", "slotLabel", "file", "storeOffset",
              "fields": [{"key", "label", "value", "shown"}, ...]}; "value" is the number
             "kessa entd set" takes for "key", "shown" the text form
  --dry-run  an array with one object per changed field, in store order:
             {"event", "slot", "field", "old", "new"} (stored values)

fields (CSV columns and set FIELD): character sexFlags name level birthMonth birthDay
  brave faith reachedJob jobLevel job secondaryAction reaction support movement head
  body accessory rightHand leftHand unionCode placementFlags x y direction opaque1C
  forcedAction trophyItem gil opaque20 ... opaque27
  Numbers clamp as in the editor (level 300 stores 255, brave 150 stores 100, x 20
  stores 17); a list field takes only values one of its rows stores (birthMonth 0-12
  or 254). set also takes the check boxes (sexFlags.guest=1, placementFlags.enemy=0,
  ... as "kessa entd show" names them) and sex=ROW (0 male, 1 female, 2 monster,
  3 none). Values are decimal or 0x-prefixed hexadecimal.
)";

// What a subcommand takes beside its own arguments, checked before it runs.
struct Subcommand {
  int (*run)(const EntdOptions&, const CommandContext&);
  bool takes_output;  // -o and --labels
  bool writes;        // --dry-run and --export
  bool reports;       // --json (the writing ones only with --dry-run)
};

constexpr Subcommand kShow{RunShow, false, false, true};
constexpr Subcommand kDump{RunDump, true, false, false};
constexpr Subcommand kLoad{RunLoad, false, true, true};
constexpr Subcommand kSet{RunSet, false, true, true};
constexpr Subcommand kExport{RunExport, false, false, false};

int RunSubcommand(const Subcommand& subcommand, const CommandContext& context, const toolkit::cli::Arguments& args) {
  auto options = ParseEntdOptions(context, args);
  if (!options) return toolkit::cli::kExitUsage;
  if ((options->output || options->labels) && !subcommand.takes_output) {
    return context.Usage("-o and --labels are options of dump");
  }
  if ((options->dry_run || options->export_dir || options->keep_tails || !options->save_undo) && !subcommand.writes) {
    return context.Usage("--dry-run, --export, --keep-tails and --no-undo are options of load and set");
  }
  const bool report = subcommand.reports && (!subcommand.writes || options->dry_run);
  if (options->json && !report) {
    return context.Usage("--json is an option of show and of dry runs (load or set with --dry-run)");
  }
  if (options->as_is && !report) {
    return context.Usage("--as-is is an option of show and of dry runs (load or set with --dry-run)");
  }
  // What only reads the image reads a whole one; a write rolls an interrupted edit back.
  if ((!subcommand.writes || options->dry_run) && !options->positional.empty() &&
      !disc::MayReadImage(options->positional[0], report ? disc::TornImageRead::OfferAsIs : disc::TornImageRead::Refuse,
                          options->as_is, context.name(), context.io())) {
    return toolkit::cli::kExitFailed;
  }
  return subcommand.run(*options, context);
}

template <const Subcommand& kSubcommand>
int Run(const CommandContext& context, const toolkit::cli::Arguments& args) {
  return RunSubcommand(kSubcommand, context, args);
}

constexpr toolkit::cli::Action kActions[] = {
    {"show", Run<kShow>}, {"dump", Run<kDump>}, {"load", Run<kLoad>}, {"set", Run<kSet>}, {"export", Run<kExport>},
};

}  // namespace

int RunEntdCommand(const toolkit::cli::Arguments& args, Streams io) { return RunEntdCommandWith(args, io, {}); }

int RunEntdCommandWith(const toolkit::cli::Arguments& args, Streams io, const toolkit::FileOpener& opener) {
  static const std::string help = std::string(kHelp) + "\nload and set:\n" + disc::kNoUndoHelp;
  return toolkit::cli::RunActions(CommandContext("entd", help, args, io, opener), kActions, args);
}

}  // namespace corvane::cli
