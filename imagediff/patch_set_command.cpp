// kessa patch diff, check and merge: what patches would change, whether they collide,
// and one patch of several.
#include <filesystem>
#include <memory>
#include <vector>

#include "disc/journal/torn_image.h"
#include "disc/opener/image_opener.h"
#include "disc/commands/patch_command.h"
#include "disc/journal/image_edit.h"
#include "disc/patch/ppf_apply.h"
#include "disc/patch/ppf_image_identity.h"
#include "disc/patch/ppf_output_file.h"
#include "imagediff/diff_command.h"
#include "imagediff/patch_set.h"
#include "imagediff/patch_writes.h"
#include "imagediff/resolved_patch.h"
#include "toolkit/cli_output.h"
#include "toolkit/command_kit.h"
#include "toolkit/json_writer.h"

namespace imagediff::cli {
namespace {

using namespace toolkit::cli;
using toolkit::ErrorText;

// Starts with a newline because RunPatchCommand joins it straight onto disc::cli::kPatchUsage. The
// table there and these lines must name the same actions: diff, check and merge.
constexpr const char* kUsage =
    "\n"
    "       kessa patch diff ORIGINAL PATCH.ppf [--json] [--unit-image PATH]\n"
    "                        [--html FILE] [--maps DIR] [--map EVENT=MAP]...\n"
    "       kessa patch check ORIGINAL P1.ppf P2.ppf ... [--json]\n"
    "       kessa patch merge ORIGINAL P1.ppf P2.ppf ... -o ALL.ppf [--description TEXT]\n"
    "\n"
    "diff   what the patch would change in ORIGINAL, as kessa diff reports it (and its\n"
    "       page with --html, as kessa diff --html writes it); nothing else is written\n"
    "check  every byte two patches write: the same values are an overlap, different ones\n"
    "       a conflict, named by file and, in the battle entity files, by unit and field;\n"
    "       exit 1 on any conflict or on a patch made for another image\n"
    "merge  one PPF 3.0 patch of all of them (with undo data when every one has it),\n"
    "       refused when they conflict\n";

// Conflicts and overlaps the text report lists; --json lists them all.
constexpr std::size_t kOverlapsShown = 20;

// The original and the patches, read where they lie; nothing after a reported failure.
struct PatchSet {
  // The argument as it was typed, kept for messages and for the JSON report; the open image itself
  // is in original.
  std::string original_path;
  disc::DiscImage original;
  // paths, loaded and patches run in parallel: index i is the same patch in each. PatchOverlap and
  // UnitFieldConflict carry these indexes too, so reordering one vector alone would put the wrong
  // file name in a report.
  std::vector<std::string> paths;
  // Held by pointer, so a LoadedPatch stays at one address while the vector grows or the set is
  // moved.
  std::vector<std::unique_ptr<disc::cli::LoadedPatch>> loaded;
  std::vector<ResolvedPatch> patches;
  std::optional<disc::PpfImageIdentity> identity;  // the original's, once computed
  // The pointers lead into patches and hold only while that vector is neither resized nor
  // destroyed. RunCheck and RunMerge ask for them once the set is fully loaded.
  std::vector<const ResolvedPatch*> pointers() const {
    std::vector<const ResolvedPatch*> all;
    for (const ResolvedPatch& patch : patches) all.push_back(&patch);
    return all;
  }
  const disc::PpfPatch& header(std::size_t i) const { return loaded[i]->header(); }
};

// positional[0] is the original and every later entry a patch, in the order given. The callers
// check the number of arguments first, since positional[0] is read here unchecked.
std::optional<PatchSet> OpenPatchSet(const CommandContext& context, const std::vector<std::string>& positional) {
  // Judged or merged against a torn original, patches would be judged against no real image.
  if (!disc::MayReadImage(positional[0], disc::TornImageRead::Refuse, false, context.name(), context.io())) return std::nullopt;
  // Patches hold bytes of any file: their own checks decide whether they belong to it.
  auto original = disc::OpenImageArgument(ArgumentPath(positional[0]), disc::ImageAccess::kRead,
                                          disc::ImageNeed::kUserData, {}, disc::ImageTrust::kUserVouches);
  if (!original) {
    context.Fail("cannot open the original", original.error());
    return std::nullopt;
  }
  // The values follow the order of the fields in PatchSet; the last one leaves identity empty
  // until something needs the hash.
  PatchSet set{positional[0], std::move(*original), {}, {}, {}, {}};
  // Starts at 1 to skip the original, so positional[1] becomes patch 0 in the set, positional[2]
  // patch 1, and so on.
  for (std::size_t i = 1; i < positional.size(); ++i) {
    auto patch = disc::cli::LoadedPatch::Read(positional[i]);
    if (!patch) {
      context.Fail(ErrorText(patch.error()));
      return std::nullopt;
    }
    // Resolved while patch still owns the records; the move further down hands over only the
    // pointer, not the object.
    auto resolved = ResolvedPatch::Of((*patch)->records());
    if (!resolved) {
      context.Fail(DisplayText(positional[i]) + " is not a patch kessa can read: " + ErrorText(resolved.error()));
      return std::nullopt;
    }
    // The three vectors grow together, and only after both reading and resolving have succeeded,
    // which keeps their indexes in step.
    set.paths.push_back(positional[i]);
    set.loaded.push_back(std::move(*patch));
    set.patches.push_back(std::move(*resolved));
  }
  return set;
}

// Why the patch is not for the original (validation block, 2.0 size, SHA-1 line), or
// nothing. The original is hashed once, for the first patch that names an image.
toolkit::Result<std::optional<std::string>> NotMadeFor(const disc::PpfPatch& patch, PatchSet& set) {
  // The result has three outcomes: an error when something could not be read, an empty optional
  // when nothing speaks against the patch, and a text when the patch names another image.
  const disc::PpfTarget target{set.original.file(), set.original.size()};
  if (toolkit::Status made_for = disc::CheckPpfMadeFor(patch, target, /*check_block=*/true); !made_for) {
    // Refused is the one code that means a mismatch, and its detail becomes the reason shown.
    // Other codes are real failures and must stay errors, or an unreadable image would be reported
    // as a wrong patch.
    if (made_for.error().code != toolkit::ErrorCode::Refused) return made_for.error();
    return std::optional<std::string>(made_for.error().detail);
  }
  const auto expected = patch.file_id ? disc::FindImageIdentity(*patch.file_id) : std::nullopt;
  // A patch without a file id, or with one that holds no identity line, makes no claim about its
  // image, so it passes here without the original being hashed.
  if (!expected) return std::optional<std::string>{};
  // The hash is kept in the set. With three patches that all carry an identity line, IdentityOf
  // runs for the first one and the other two compare against the stored value.
  if (!set.identity) {
    auto identity = disc::IdentityOf(set.original.file(), set.original.size());
    if (!identity) return identity.error();
    set.identity = std::move(*identity);
  }
  if (*expected == *set.identity) return std::optional<std::string>{};
  return std::optional<std::string>(disc::IdentityMismatchText(*expected, DisplayText(set.original_path), *set.identity));
}

int RunDiff(const CommandContext& context, const Arguments& args) {
  const KnownOption known[] = {{"--json", ""},      {"--unit-image", "PATH"}, {"--html", "FILE"},
                               {"--maps", "DIR"}, {"--map", "EVENT=MAP"}};
  const auto parsed = context.Parse(args, known);
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() != 2) return context.Usage("diff takes ORIGINAL and PATCH.ppf");
  // No page settings yet: ReadPageOptions takes the request next and stops the command on bad
  // options before any image is opened.
  ReportRequest request{parsed->Value("--unit-image"), parsed->Has("--json"), std::nullopt, {}};
  if (!ReadPageOptions(context, *parsed, request)) return kExitUsage;
  auto set = OpenPatchSet(context, parsed->positional);
  if (!set) return kExitFailed;
  // The paths this run reads, for MayWritePage to hold the page's output against. The opened
  // image's own path stands beside the typed one in case the two differ.
  const std::filesystem::path read[] = {ArgumentPath(parsed->positional[0]), ArgumentPath(parsed->positional[1]),
                                        set->original.path()};
  if (!MayWritePage(context, request, read)) return kExitFailed;
  auto not_for = NotMadeFor(set->header(0), *set);
  if (!not_for) return context.Fail("cannot read the original", not_for.error());
  // Only a warning here: diff still shows what the patch would change. check turns the same
  // finding into a failing exit code, and merge stops on it.
  if (*not_for) context.Warn(DisplayText(set->paths[0]) + ": " + **not_for);
  // Gives the size the image would have after the patch, or an error when the records do not fit.
  // The view and the DiscImage around it below must both get this same size.
  const auto extent = disc::PpfExtentOn(set->loaded[0]->records(), set->original.size());
  if (!extent) return context.Fail(DisplayText(set->paths[0]) + " does not fit the image: " + extent.error().detail);
  // The patched image is a view over the original's file and the patch, so ReportDifferences can
  // compare two images. It is declared after set and therefore destroyed before it.
  disc::DiscImage patched(PatchedView(set->original.file(), set->original.size(), set->patches[0], extent->patched_size),
                          ArgumentPath(set->paths[0]), extent->patched_size);
  return ReportDifferences(context, set->original, patched,
                           DisplayText(set->original_path) + " patched with " + DisplayText(set->paths[0]),
                           request);
}

// Both ends of the range are included: first 100 and last 100 is one byte and reads "offset",
// while 100 to 101 is two bytes and reads "offsets".
std::string OffsetsText(const disc::SectorRange& bytes) {
  return (bytes.first == bytes.last ? "offset " : "offsets ") + disc::RangeText(bytes);
}

// problems has one entry per patch, at the same index as set.paths. RunCheck sends this text to
// standard output, RunMerge to the error stream when the patches conflict.
void WriteCheckText(std::ostream& out, const PatchSet& set, const PatchCheck& check,
                    const std::vector<std::optional<std::string>>& problems) {
  std::size_t shown = 0;
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (problems[i]) out << DisplayText(set.paths[i]) << ": " << *problems[i] << '\n';
  }
  for (const PatchOverlap& overlap : check.overlaps) {
    if (shown++ >= kOverlapsShown) break;
    out << (overlap.conflict ? "conflict: " : "overlap (same bytes): ") << DisplayText(set.paths[overlap.first_patch])
        << " and " << DisplayText(set.paths[overlap.second_patch]) << " at " << overlap.where << " (image "
        << OffsetsText(overlap.bytes) << ")\n";
  }
  // Counted from the totals, not from the list, which may have been cut. With 12,000 found and
  // 10,000 kept, the report shows 20, then "and 11980 more (--json lists the first 10000)".
  const std::uint64_t found = check.conflict_count + check.overlap_count;
  if (found > kOverlapsShown) {
    out << "... and " << found - kOverlapsShown << " more (--json lists "
        << (check.complete() ? std::string("them all") : "the first " + std::to_string(check.overlaps.size())) << ")\n";
  }
  // Unit conflicts are all printed; the limit of 20 applies only to the byte ranges above. The
  // original's value is taken from first, as both sides start from the same original.
  for (const UnitFieldConflict& unit : check.unit_conflicts) {
    out << "  event " << unit.event << " slot " << unit.slot << " " << unit.first.key << ": "
        << DisplayText(set.paths[unit.first_patch]) << " sets " << unit.first.new_text << ", "
        << DisplayText(set.paths[unit.second_patch]) << " sets " << unit.second.new_text << " (original "
        << unit.first.old_text << ")\n";
  }
  out << set.patches.size() << " patches: " << check.conflict_count << (check.conflict_count == 1 ? " conflict, " : " conflicts, ")
      << check.overlap_count << (check.overlap_count == 1 ? " overlap" : " overlaps") << " with the same bytes";
  const auto refused = std::count_if(problems.begin(), problems.end(), [](const auto& p) { return p.has_value(); });
  if (refused > 0) out << ", " << refused << " made for another image";
  out << '\n';
}

void WriteCheckJson(std::ostream& out, const PatchSet& set, const PatchCheck& check,
                    const std::vector<std::optional<std::string>>& problems) {
  toolkit::JsonWriter json(out);
  json.BeginObject().Field("original", set.original_path).Key("patches").BeginArray();
  for (std::size_t i = 0; i < set.paths.size(); ++i) {
    // The "problem" key is written for every patch, as a text or as null, so each entry has the
    // same shape.
    json.BeginObject().Field("path", set.paths[i]).Field("madeForOriginal", !problems[i].has_value()).Key("problem");
    if (problems[i]) {
      json.String(*problems[i]);
    } else {
      json.Null();
    }
    json.EndObject();
  }
  json.EndArray();
  // The list mixes conflicts and overlaps in offset order. Going over it twice splits it into two
  // arrays that each keep that order.
  for (const bool conflicts : {true, false}) {
    json.Key(conflicts ? "conflicts" : "overlaps").BeginArray();
    for (const PatchOverlap& overlap : check.overlaps) {
      if (overlap.conflict != conflicts) continue;
      // The numbers are indexes into the "patches" array written above, starting at 0.
      json.BeginObject().Key("patches").BeginArray().Number(overlap.first_patch).Number(overlap.second_patch).EndArray();
      json.Key("offsets").BeginArray().Number(overlap.bytes.first).Number(overlap.bytes.last).EndArray();
      json.Field("where", overlap.where).EndObject();
    }
    json.EndArray();
  }
  json.Key("unitConflicts").BeginArray();
  for (const UnitFieldConflict& unit : check.unit_conflicts) {
    json.BeginObject().Field("event", unit.event).Field("slot", unit.slot).Field("key", unit.first.key).Field("label", unit.first.label);
    json.Field("original", unit.first.old_value).Field("originalShown", unit.first.old_text).Key("values").BeginArray();
    // Pairs each patch index with the address of its own field, so one loop body writes both sides
    // in the same form.
    for (const auto& [patch, field] : {std::pair{unit.first_patch, &unit.first}, std::pair{unit.second_patch, &unit.second}}) {
      json.BeginObject().Field("patch", patch).Field("value", field->new_value).Field("shown", field->new_text).EndObject();
    }
    json.EndArray().EndObject();
  }
  // "complete" is false when the list was cut, which tells a reader that the two arrays hold fewer
  // entries than were found.
  json.EndArray().Field("conflict", check.has_conflicts()).Field("complete", check.complete()).EndObject();
  json.Finish();
}

// Whether each patch was made for the original; nothing after a reported read failure.
std::optional<std::vector<std::optional<std::string>>> MadeForProblems(const CommandContext& context, PatchSet& set) {
  // A mismatch is collected and the loop goes on, so check can name every unfit patch at once;
  // only a read failure ends it early.
  std::vector<std::optional<std::string>> problems;
  for (std::size_t i = 0; i < set.patches.size(); ++i) {
    auto not_for = NotMadeFor(set.header(i), set);
    if (!not_for) {
      context.Fail("cannot read the original", not_for.error());
      return std::nullopt;
    }
    problems.push_back(std::move(*not_for));
  }
  return problems;
}

int RunCheck(const CommandContext& context, const Arguments& args) {
  const KnownOption known[] = {{"--json", ""}};
  const auto parsed = context.Parse(args, known);
  if (!parsed) return kExitUsage;
  // Three arguments are the least that make sense: the original and two patches to compare.
  if (parsed->positional.size() < 3) return context.Usage("check takes ORIGINAL and at least two patches");
  auto set = OpenPatchSet(context, parsed->positional);
  if (!set) return kExitFailed;
  auto problems = MadeForProblems(context, *set);
  if (!problems) return kExitFailed;
  const std::vector<const ResolvedPatch*> patches = set->pointers();
  auto check = CheckPatches(set->original, patches);
  if (!check) return context.Fail("cannot read the original or a patch", check.error());
  if (parsed->Has("--json")) {
    WriteCheckJson(context.out(), *set, *check, *problems);
  } else {
    WriteCheckText(context.out(), *set, *check, *problems);
  }
  // Comes before the exit code is chosen, so a report that could not be written out fails the
  // command even when no conflict was found.
  if (!FinishOutput(context.io())) return kExitFailed;
  const bool refused = std::any_of(problems->begin(), problems->end(), [](const auto& p) { return p.has_value(); });
  // Overlaps with the same bytes do not fail the check: three overlaps, no conflicts and no unfit
  // patch give kExitOk.
  return check->has_conflicts() || refused ? kExitFailed : kExitOk;
}

int RunMerge(const CommandContext& context, const Arguments& args) {
  const KnownOption known[] = {{"-o", "ALL.ppf"}, {"--description", "TEXT"}};
  const auto parsed = context.Parse(args, known);
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() < 3) return context.Usage("merge takes ORIGINAL and at least two patches");
  const auto out = parsed->Value("-o");
  if (!out) return context.Usage("merge needs -o ALL.ppf");
  MergeOptions options;
  options.description = parsed->Value("--description").value_or("");
  // Counted in bytes, not characters, so a letter that takes two bytes in UTF-8 counts twice. The
  // 50 in the message is written out by hand and does not follow the constant.
  if (options.description.size() > disc::PpfLayout::kDescriptionBytes) {
    return context.Usage("the description is " + std::to_string(options.description.size()) + " bytes; at most 50 fit");
  }
  for (const std::string& input : parsed->positional) {
    std::error_code ignored;
    // Compares the files themselves, not their spelling, so another path or a link to an input is
    // caught too. When the output does not exist yet the call returns false, and the merge goes
    // on.
    if (std::filesystem::equivalent(ArgumentPath(input), ArgumentPath(*out), ignored)) {
      return context.Usage("-o " + Quoted(*out) + " is one of the inputs; the merged patch must go to a file of its own");
    }
  }
  auto set = OpenPatchSet(context, parsed->positional);
  if (!set) return kExitFailed;
  auto problems = MadeForProblems(context, *set);
  if (!problems) return kExitFailed;
  for (std::size_t i = 0; i < problems->size(); ++i) {
    if ((*problems)[i]) return context.Fail(DisplayText(set->paths[i]) + ": " + *(*problems)[i] + "; nothing written");
  }
  const std::vector<const ResolvedPatch*> patches = set->pointers();
  // One patch without undo data turns it off for the whole merged patch.
  options.undo = std::all_of(set->loaded.begin(), set->loaded.end(), [](const auto& p) { return p->header().has_undo; });
  // The merged patch always gets an identity line, so the original is hashed here if no input
  // patch named an image and NotMadeFor never had to.
  if (!set->identity) {
    auto identity = disc::IdentityOf(set->original.file(), set->original.size());
    if (!identity) return context.Fail("cannot read the original: " + ErrorText(identity.error()));
    set->identity = std::move(*identity);
  }
  options.identity_line = disc::ImageIdentityLine(*set->identity);
  // Created only after the arguments, the inputs and the original have passed, so those early
  // returns leave the output path alone.
  auto file = disc::PpfOutputFile::Create(ArgumentPath(*out));
  if (!file) return context.Fail("cannot create " + DisplayText(*out) + ": " + ErrorText(file.error()));
  // The merge refuses patches that conflict before anything is committed; only then are
  // they laid over one another again, to name every conflict.
  auto merged = MergePatches(set->original, patches, **file, options);
  if (!merged && merged.error().code == toolkit::ErrorCode::Refused) {
    auto check = CheckPatches(set->original, patches);
    if (!check) return context.Fail("cannot read the original or a patch: " + ErrorText(check.error()));
    // Refused alone does not prove a conflict. If the second pass finds none, control falls
    // through to the general failure below, which prints the merge's own reason.
    if (check->has_conflicts()) {
      // Every entry in problems is empty by now, since the loop above returned on the first one
      // set, so this lists conflicts and overlaps only.
      WriteCheckText(context.err(), *set, *check, *problems);
      return context.Fail("the patches conflict; nothing written");
    }
  }
  if (!merged) return context.Fail(ErrorText(merged.error()) + "; nothing written");
  context.Success() << "wrote " << DisplayText(*out) << ": " << merged->records << " records, " << merged->bytes_written
              << " bytes from " << set->patches.size() << " patches" << (options.undo ? ", with undo data" : ", without undo data")
              << ", " << merged->patch_bytes << " bytes\n";
  return kExitOk;
}

}  // namespace

int RunPatchCommand(const Arguments& args, Streams io) {
  // One table: disc's actions on the patch alone, then these over patches and an original.
  static const std::vector<Action> actions = [] {
    // Built once, on the first call, and kept for the life of the program.
    std::vector<Action> all(disc::cli::PatchActions().begin(), disc::cli::PatchActions().end());
    all.insert(all.end(), {{"diff", RunDiff}, {"check", RunCheck}, {"merge", RunMerge}});
    return all;
  }();
  // Static, so the text outlives the CommandContext that is made from it on each call.
  static const std::string usage =
      std::string(disc::cli::kPatchUsage) + kUsage + "\napply and undo:\n" + disc::kNoUndoHelp;
  return RunActions(CommandContext("patch", usage, args, io), actions, args);
}

}  // namespace imagediff::cli
