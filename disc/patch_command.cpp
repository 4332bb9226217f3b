#include "disc/patch_command.h"

#include <sstream>
#include <vector>

#include "disc/image_edit.h"
#include "disc/patch_report.h"
#include "disc/ppf_apply.h"
#include "disc/ppf_make.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using toolkit::ErrorText;
using toolkit::PathText;

constexpr const char* kUsage =
    "usage: kessa patch make ORIGINAL MODIFIED -o OUT.ppf [--description TEXT] [--undo]\n"
    "                        [--no-validation] [--file-id FILE] [--allow-growth]\n"
    "       kessa patch apply IMAGE PATCH.ppf [--dry-run] [--no-validation]\n"
    "       kessa patch undo IMAGE PATCH.ppf\n"
    "       kessa patch info PATCH.ppf [--json] [--image IMAGE]\n"
    "\n"
    "make   a PPF 3.0 patch of every byte MODIFIED changes in ORIGINAL; --undo stores the\n"
    "       original bytes too, so the patch can be undone; the validation block (1024\n"
    "       bytes of ORIGINAL from 0x9320) lets apply recognise the image unless\n"
    "       --no-validation; --file-id adds FILE's text (at most 3072 bytes); a MODIFIED\n"
    "       image longer than ORIGINAL needs --allow-growth\n"
    "apply  writes a PPF 1.0, 2.0 or 3.0 patch into IMAGE after checking it was made for\n"
    "       it (validation block, 2.0 image size, undo bytes; --no-validation skips these)\n"
    "undo   gives back the original bytes from a patch with undo data, when IMAGE holds\n"
    "       the patch's bytes\n"
    "info   what the patch holds and, with --image, whether it applies to IMAGE\n";

// Sector ranges a line about an apply lists.
constexpr std::size_t kRangesShown = 4;

int Fail(Streams io, const std::string& message) {
  io.err << "kessa patch: " << message << '\n';
  return kExitFailed;
}

int Usage(Streams io, const std::string& problem) {
  io.err << "kessa patch: " << problem << "\n" << kUsage;
  return kExitUsage;
}

// Options of one action: flags, options with a value, and the positional arguments.
struct Parsed {
  std::vector<std::string> positional;
  std::vector<std::string> flags;
  std::vector<std::pair<std::string, std::string>> values;
  bool Has(const std::string& flag) const { return std::find(flags.begin(), flags.end(), flag) != flags.end(); }
  std::optional<std::string> Value(const std::string& option) const {
    for (const auto& [name, value] : values) {
      if (name == option) return value;
    }
    return std::nullopt;
  }
};

// Splits args after the action; the problem, empty if none.
std::string Parse(const Arguments& args, const std::vector<std::string>& flags,
                  const std::vector<std::string>& with_value, Parsed& parsed) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
      parsed.flags.push_back(arg);
    } else if (std::find(with_value.begin(), with_value.end(), arg) != with_value.end()) {
      if (i + 1 == args.size()) return arg + " needs a value";
      if (parsed.Value(arg)) return arg + " is given twice";
      parsed.values.emplace_back(arg, args[++i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + arg;
    } else {
      parsed.positional.push_back(arg);
    }
  }
  return {};
}

std::string CommandLine(const Arguments& args) {
  std::string line = "kessa patch";
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

toolkit::Result<PpfPatch> ReadPatch(const std::string& path) {
  auto bytes = toolkit::ReadWholeFile(ArgumentPath(path));
  if (!bytes) return bytes.error();
  auto patch = ParsePpf(*bytes);
  if (!patch) return toolkit::MakeError(patch.error().code, path + " is not a patch kessa can read: " + patch.error().detail);
  return patch;
}

struct OpenedImage {
  std::unique_ptr<toolkit::File> file;
  std::uint64_t size = 0;
  PpfTarget target() { return {*file, size}; }
};

toolkit::Result<OpenedImage> OpenForReading(const std::string& path) {
  auto file = toolkit::OpenFile(ArgumentPath(path), toolkit::FileAccess::ReadShared);
  if (!file) return file.error();
  auto size = (*file)->Size();
  if (!size) return size.error();
  return OpenedImage{std::move(*file), *size};
}

// Writes one side of every record through a journaled edit; false after reporting a failure.
bool WriteThroughEdit(const Arguments& args, const std::string& image_path, const PpfPatch& patch, PpfSide side,
                      Streams io) {
  // Records are raw image bytes: headers and tails are written exactly as the patch has them.
  auto edit = ImageEdit::Begin(ArgumentPath(image_path), EditOptions{CommandLine(args), /*keep_tails=*/true}, io.err);
  if (!edit) {
    Fail(io, "cannot open the image for writing: " + ErrorText(edit.error()));
    return false;
  }
  toolkit::Status written = WritePpfRecords(patch, **edit, side);
  if (written) written = (*edit)->Commit();
  if (!written) Fail(io, "the write failed, the image may be partly written: " + ErrorText(written.error()));
  return written.ok();
}

int RunMake(const Arguments& args, Streams io) {
  Parsed parsed;
  if (std::string problem = Parse(args, {"--undo", "--no-validation", "--allow-growth"},
                                  {"-o", "--description", "--file-id"}, parsed);
      !problem.empty()) {
    return Usage(io, problem);
  }
  if (parsed.positional.size() != 2) return Usage(io, "make takes ORIGINAL and MODIFIED");
  const auto out = parsed.Value("-o");
  if (!out) return Usage(io, "make needs -o OUT.ppf");
  PpfMakeOptions options;
  options.description = parsed.Value("--description").value_or("");
  if (options.description.size() > PpfLayout::kDescriptionBytes) {
    return Usage(io, "the description is " + std::to_string(options.description.size()) + " bytes; at most 50 fit");
  }
  options.undo = parsed.Has("--undo");
  options.validation = !parsed.Has("--no-validation");
  options.allow_growth = parsed.Has("--allow-growth");
  if (const auto id_path = parsed.Value("--file-id")) {
    auto text = toolkit::ReadWholeFile(ArgumentPath(*id_path));
    if (!text) return Fail(io, "cannot read " + *id_path + ": " + ErrorText(text.error()));
    if (text->size() > PpfLayout::kMaxFileIdBytes) {
      return Fail(io, *id_path + " is " + std::to_string(text->size()) + " bytes; a file id holds at most 3072");
    }
    options.file_id = std::string(text->begin(), text->end());
  }
  auto made = MakePpfFile(ArgumentPath(parsed.positional[0]), ArgumentPath(parsed.positional[1]), ArgumentPath(*out), options);
  if (!made) return Fail(io, ErrorText(made.error()) + "; nothing written");
  io.out << "wrote " << *out << ": " << made->records << " records, " << made->changed_bytes << " bytes changed, "
         << made->patch_bytes << " bytes\n";
  if (made->grown_bytes > 0) {
    io.out << "the modified image is " << made->grown_bytes << " bytes longer; those bytes are records too\n";
  }
  return kExitOk;
}

int RunApply(const Arguments& args, Streams io) {
  Parsed parsed;
  if (std::string problem = Parse(args, {"--dry-run", "--no-validation"}, {}, parsed); !problem.empty()) {
    return Usage(io, problem);
  }
  if (parsed.positional.size() != 2) return Usage(io, "apply takes IMAGE and PATCH.ppf");
  const std::string& image_path = parsed.positional[0];
  auto patch = ReadPatch(parsed.positional[1]);
  if (!patch) return Fail(io, ErrorText(patch.error()) + "; nothing written");
  auto image = OpenForReading(image_path);
  if (!image) return Fail(io, "cannot open the image: " + ErrorText(image.error()));
  auto assessed = AssessPpf(*patch, image->target(), !parsed.Has("--no-validation"));
  if (!assessed) return Fail(io, "cannot read the image: " + ErrorText(assessed.error()));
  if (assessed->state == PpfImageState::kAlreadyApplied) {
    io.out << image_path << " already holds every byte of the patch; nothing written\n";
    return kExitOk;
  }
  if (assessed->state == PpfImageState::kNeither) return Fail(io, image_path + ": " + assessed->reason + "; nothing written");
  const auto extent = PpfExtentOn(*patch, image->size);
  if (!extent) return Fail(io, image_path + ": the patch does not fit the image: " + extent.error().detail);
  const std::string what = std::to_string(patch->records.size()) + " records (" + std::to_string(extent->changed_bytes) +
                           " bytes, " + SectorRangesText(*patch, kRangesShown) + ")";
  const std::string growth = extent->patched_size > image->size
                                 ? "; the image grows from " + std::to_string(image->size) + " to " +
                                       std::to_string(extent->patched_size) + " bytes"
                                 : "";
  if (parsed.Has("--dry-run")) {
    io.out << "would apply " << what << " to " << image_path << growth << "; nothing written (dry run)\n";
    return kExitOk;
  }
  image->file.reset();
  if (!WriteThroughEdit(args, image_path, *patch, PpfSide::kNew, io)) return kExitFailed;
  io.out << "applied " << what << " to " << image_path << growth << '\n';
  return kExitOk;
}

int RunUndo(const Arguments& args, Streams io) {
  Parsed parsed;
  if (std::string problem = Parse(args, {}, {}, parsed); !problem.empty()) return Usage(io, problem);
  if (parsed.positional.size() != 2) return Usage(io, "undo takes IMAGE and PATCH.ppf");
  const std::string& image_path = parsed.positional[0];
  auto patch = ReadPatch(parsed.positional[1]);
  if (!patch) return Fail(io, ErrorText(patch.error()) + "; nothing written");
  if (!patch->has_undo) return Fail(io, parsed.positional[1] + " carries no undo data, so it cannot be undone; nothing written");
  {
    auto image = OpenForReading(image_path);
    if (!image) return Fail(io, "cannot open the image: " + ErrorText(image.error()));
    auto missing = FirstRecordNotHeld(*patch, image->target(), PpfSide::kNew);
    if (!missing) return Fail(io, "cannot read the image: " + ErrorText(missing.error()));
    if (*missing) {
      return Fail(io, image_path + " is not patched with it: " + RecordNotHeldText(*patch, **missing, PpfSide::kNew) +
                          "; nothing written");
    }
  }
  if (!WriteThroughEdit(args, image_path, *patch, PpfSide::kOriginal, io)) return kExitFailed;
  io.out << "undid " << patch->records.size() << " records in " << image_path << '\n';
  return kExitOk;
}

int RunInfo(const Arguments& args, Streams io) {
  Parsed parsed;
  if (std::string problem = Parse(args, {"--json"}, {"--image"}, parsed); !problem.empty()) return Usage(io, problem);
  if (parsed.positional.size() != 1) return Usage(io, "info takes one PATCH.ppf");
  auto patch = ReadPatch(parsed.positional[0]);
  if (!patch) return Fail(io, ErrorText(patch.error()));
  std::optional<ImageVerdict> verdict;
  if (const auto image_path = parsed.Value("--image")) {
    auto image = OpenForReading(*image_path);
    if (!image) return Fail(io, "cannot open the image: " + ErrorText(image.error()));
    auto assessed = AssessPpf(*patch, image->target(), /*check_block=*/true);
    if (!assessed) return Fail(io, "cannot read the image: " + ErrorText(assessed.error()));
    verdict = ImageVerdict{*image_path, std::move(*assessed)};
  }
  const PatchSummary summary{parsed.positional[0], &*patch, verdict ? &*verdict : nullptr};
  if (parsed.Has("--json")) {
    WritePatchJson(io.out, summary);
  } else {
    WritePatchText(io.out, summary);
  }
  return kExitOk;
}

}  // namespace

int RunPatchCommand(const Arguments& args, Streams io) {
  if (args.empty() || WantsHelp(args)) {
    (args.empty() ? io.err : io.out) << kUsage;
    return args.empty() ? kExitUsage : kExitOk;
  }
  if (args[0] == "make") return RunMake(args, io);
  if (args[0] == "apply") return RunApply(args, io);
  if (args[0] == "undo") return RunUndo(args, io);
  if (args[0] == "info") return RunInfo(args, io);
  return Usage(io, "unknown action '" + args[0] + "'");
}

}  // namespace disc::cli
