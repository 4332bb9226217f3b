/*
 * Makes, applies, undoes and describes PPF patches from the command line; RunPatchCommand passes
 * its arguments to RunActions with a table of four handlers. Apply, undo and info load the patch
 * through LoadedPatch before they touch an image, so a malformed patch ends the command early.
 * Apply and undo then keep a fixed order: roll back an interrupted edit, open the image for
 * reading and judge it, let go of that handle, and write through a journaled ImageEdit that ends
 * with Commit. A dry run and info --image only judge, so they ask MayReadImage instead of
 * recovering. Make compares two image files into a byte sink, which is a file or standard output.
 */
#include "disc/commands/patch_command.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "disc/journal/torn_image.h"
#include "disc/journal/image_edit.h"
#include "disc/opener/image_opener.h"
#include "disc/commands/patch_report.h"
#include "disc/commands/write_guard.h"
#include "disc/patch/ppf_apply.h"
#include "disc/patch/ppf_make.h"
#include "toolkit/cli_output.h"
#include "toolkit/command_kit.h"
#include "toolkit/json_writer.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using toolkit::ErrorText;

}  // namespace

// Stands outside the unnamed namespace because the header declares it extern; that earlier
// declaration gives this const pointer external linkage. The limits are spelled out by hand here
// and in RunMake's messages, while the checks use PpfLayout, so a changed limit has to be changed
// in each place.
const char* const kPatchUsage =
    "usage: kessa patch make ORIGINAL MODIFIED -o OUT.ppf [--description TEXT] [--undo]\n"
    "                        [--no-validation] [--file-id FILE] [--allow-growth]\n"
    "       kessa patch apply IMAGE PATCH.ppf [--dry-run [--json] [--as-is]] [--no-validation] [--yes]\n"
    "                         [--no-undo]\n"
    "       kessa patch undo IMAGE PATCH.ppf [--no-undo]\n"
    "       kessa patch info PATCH.ppf [--json] [--image IMAGE [--as-is]]\n"
    "\n"
    "make   a PPF 3.0 patch of every byte MODIFIED changes in ORIGINAL; --undo stores the\n"
    "       original bytes too, so the patch can be undone; the validation block (1024\n"
    "       bytes of ORIGINAL from 0x9320) and a file id line with ORIGINAL's size and\n"
    "       SHA-1 let apply recognise the image unless --no-validation; --file-id adds\n"
    "       FILE's text (at most 3072 bytes with that line); a MODIFIED image longer than\n"
    "       ORIGINAL needs --allow-growth\n"
    "apply  writes a PPF 1.0, 2.0 or 3.0 patch into IMAGE after checking it was made for\n"
    "       it (validation block, 2.0 image size, undo bytes, the SHA-1 line; --no-validation\n"
    "       skips these); with undo data the undo bytes decide, so IMAGE is not hashed for\n"
    "       the SHA-1 line (info --image compares it); a patch that makes the image longer\n"
    "       needs --yes\n"
    "undo   gives back the original bytes from a patch with undo data, when IMAGE holds\n"
    "       the patch's bytes\n"
    "info   what the patch holds and, with --image, whether it applies to IMAGE\n"
    "\n"
    "OUT.ppf and PATCH.ppf may be - for standard output and input. An image that an\n"
    "interrupted edit left torn is not read (kessa undo IMAGE rolls the edit back): no\n"
    "patch is made of it; a dry run or info --image takes --as-is to judge it as it is.\n";

namespace {

// Sector ranges a line about an apply lists.
constexpr std::size_t kRangesShown = 4;

// Parses the arguments after the action; on a problem the usage error has been reported.
std::optional<ParsedArguments> Parse(const CommandContext& context, const Arguments& args,
                                     std::initializer_list<KnownOption> known_options) {
  // The span points into the caller's braced list, which lives only until the caller's full
  // expression ends, so nothing may keep the span longer than that.
  return context.Parse(args, std::span(known_options.begin(), known_options.size()));
}

}  // namespace

// Hands out a pointer so that the object stays at one address however the result is moved:
// streamed_ is opened on *file_ and in_memory_ is built from *parsed_, both members of the same
// object. On failure the error keeps Load's code and gains the path in front of its detail.
toolkit::Result<std::unique_ptr<LoadedPatch>> LoadedPatch::Read(const std::string& path) {
  // The constructor is private, so std::make_unique cannot reach it.
  auto loaded = std::unique_ptr<LoadedPatch>(new LoadedPatch);
  if (Status read = loaded->Load(path); !read) {
    return toolkit::MakeError(read.error().code, DisplayText(path) + " is not a patch kessa can read: " + read.error().detail);
  }
  return loaded;
}

// Exactly one of the two optionals is filled once Load has come past its branch, and this may not
// be called earlier, since it would dereference an empty one. The cast gives both arms of the
// conditional a common type.
const PpfRecords& LoadedPatch::records() const {
  return streamed_ ? static_cast<const PpfRecords&>(*streamed_) : *in_memory_;
}

// Picks the way of reading by what the path names, then walks the records through records(), which
// therefore has to work before Load is done. A failure at any step leaves a half-filled object
// that Read drops.
Status LoadedPatch::Load(const std::string& path) {
  const std::filesystem::path file_path = ArgumentPath(path);
  std::error_code ignored;
  // The name "-" is tested first, so a file of that name in the working directory is not taken for
  // it. With the error code overload a path that cannot be looked up gives false instead of
  // throwing, and is left to the whole-file read below.
  if (path != kStandardStream && std::filesystem::is_regular_file(file_path, ignored)) {
    auto file = toolkit::OpenFile(file_path, toolkit::FileAccess::ReadShared);
    if (!file) return file.error();
    // Stored in the member before the records are opened on it, so they work on a file that lives
    // as long as they do. file_ is declared before streamed_ and so is destroyed after it.
    file_ = std::move(*file);
    auto records = PpfFileRecords::Open(*file_);
    if (!records) return records.error();
    streamed_.emplace(std::move(*records));
  } else {
    auto bytes = toolkit::ReadWholeFile(file_path);
    if (!bytes) return bytes.error();
    auto patch = ParsePpf(*bytes);
    if (!patch) return patch.error();
    // Moved into the member first, so that in_memory_ is built from parsed_ and not from the local
    // result, which ends with this block.
    parsed_ = std::move(*patch);
    in_memory_.emplace(*parsed_);
  }
  // Every record read once now, so that a malformed one is reported as such, up front;
  // the sectors they touch are kept from that reading.
  auto touched = TouchedSectors(records());
  if (!touched) return touched.error();
  touched_ = std::move(*touched);
  return toolkit::Ok();
}

namespace {

struct OpenedImage {
  std::unique_ptr<toolkit::File> file;
  std::uint64_t size = 0;
  std::string name;
  // Dereferences file, so it may be called only while the file is held; RunApply resets it before
  // writing.
  PpfTarget target() { return {*file, size, name}; }
};

// Through the image opener: a cue sheet's data track, an ISO image's bytes; a patch's own
// checks decide whether it belongs to a file kessa cannot tell for an image.
toolkit::Result<DiscImage> OpenPatchedImage(const std::string& path) {
  return OpenImageArgument(ArgumentPath(path), ImageAccess::kRead, ImageNeed::kUserData, {}, ImageTrust::kUserVouches);
}

toolkit::Result<OpenedImage> OpenForReading(const std::string& path) {
  auto image = OpenPatchedImage(path);
  if (!image) return image.error();
  // Read before TakeFile takes the file out of the image, so the size does not depend on an object
  // that has given up its contents.
  const std::uint64_t size = image->size();
  return OpenedImage{std::move(*image).TakeFile(), size, DisplayText(path)};
}

// The file that holds the image's bytes: a cue sheet's bin, where a patch's offsets lie.
toolkit::Result<std::filesystem::path> PatchedFile(const std::string& path) {
  // The image is opened only to find out which file holds its bytes; it is let go on return, and
  // MakePpf is given the path.
  auto image = OpenPatchedImage(path);
  if (!image) return image.error();
  return image->path();
}

// The patch going to standard output.
class StreamSink final : public PpfByteSink {
 public:
  // The stream is borrowed and must outlive the sink.
  explicit StreamSink(std::ostream& out) : out_(out) {}
  // A stream that has failed stays failed, so after one bad write each later Append and the Commit
  // report the failure too. size_ counts the bytes handed to the stream.
  toolkit::Status Append(std::span<const std::uint8_t> bytes) override {
    out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    size_ += bytes.size();
    return out_ ? toolkit::Ok() : toolkit::MakeError(toolkit::ErrorCode::WriteFailed, "cannot write to standard output");
  }
  // Buffered bytes may meet their write error only when flushed, so success cannot be told before
  // this. Bytes already sent cannot be taken back.
  toolkit::Status Commit() override {
    out_.flush();
    return out_ ? toolkit::Ok() : toolkit::MakeError(toolkit::ErrorCode::WriteFailed, "cannot write to standard output");
  }
  std::uint64_t size() const override { return size_; }

 private:
  std::ostream& out_;
  std::uint64_t size_ = 0;
};

// Checks the arguments, the file id text and both images before it creates the sink, so a refusal
// up to that point comes before any output is begun.
int RunMake(const CommandContext& context, const Arguments& args) {
  const Streams io = context.io();
  const auto parsed = Parse(context, args, {{"-o", "OUT.ppf"}, {"--description", "TEXT"}, {"--file-id", "FILE"}, {"--undo", ""},
                                   {"--no-validation", ""}, {"--allow-growth", ""}});
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() != 2) return context.Usage("make takes ORIGINAL and MODIFIED");
  const auto out = parsed->Value("-o");
  if (!out) return context.Usage("make needs -o OUT.ppf");
  PpfMakeOptions options;
  options.description = parsed->Value("--description").value_or("");
  // The limit counts bytes, not letters: 26 letters of two UTF-8 bytes each make 52 and are
  // refused.
  if (options.description.size() > PpfLayout::kDescriptionBytes) {
    return context.Usage("the description is " + std::to_string(options.description.size()) + " bytes; at most 50 fit");
  }
  options.undo = parsed->Has("--undo");
  options.validation = !parsed->Has("--no-validation");
  options.allow_growth = parsed->Has("--allow-growth");
  if (const auto id_path = parsed->Value("--file-id")) {
    auto text = toolkit::ReadWholeFile(ArgumentPath(*id_path));
    if (!text) return context.Fail("cannot read " + DisplayText(*id_path) + ": " + ErrorText(text.error()));
    // Measures the text of FILE alone; the usage counts the line with the size and SHA-1 towards
    // the same 3072 bytes.
    if (text->size() > PpfLayout::kMaxFileIdBytes) {
      return context.Fail(DisplayText(*id_path) + " is " + std::to_string(text->size()) + " bytes; a file id holds at most 3072");
    }
    options.file_id = std::string(text->begin(), text->end());
  }
  // A patch of a torn image would carry the remains of an interrupted edit to others.
  for (const std::string& image : parsed->positional) {
    if (!MayReadImage(image, TornImageRead::Refuse, false, context.name(), context.io())) return kExitFailed;
  }
  const bool to_stdout = *out == kStandardStream;
  for (const std::string& image : parsed->positional) {
    std::error_code ignored;
    // Compares the files themselves and not the spelling, so "./a.bin" and "a.bin" count as one.
    // An output that does not exist yet makes equivalent report an error and return false, which
    // lets the command go on.
    if (!to_stdout && std::filesystem::equivalent(ArgumentPath(image), ArgumentPath(*out), ignored)) {
      return context.Usage("-o " + Quoted(*out) + " is one of the images; the patch must go to a file of its own");
    }
  }
  auto original = PatchedFile(parsed->positional[0]);
  if (!original) return context.Fail(ErrorText(original.error()));
  auto modified = PatchedFile(parsed->positional[1]);
  if (!modified) return context.Fail(ErrorText(modified.error()));
  std::unique_ptr<PpfByteSink> sink;
  if (to_stdout) {
    sink = std::make_unique<StreamSink>(io.out);
  } else {
    auto file = PpfOutputFile::Create(ArgumentPath(*out));
    if (!file) return context.Fail("cannot create " + DisplayText(*out) + ": " + ErrorText(file.error()));
    sink = std::move(*file);
  }
  // The lambda ends the life of the progress display before an error or the summary is printed.
  // The display runs in thousandths: 300 of 1200 bytes gives 300 * 1000 / 1200 = 250, and a total
  // of 0 is caught before the division.
  auto made = [&] {
    Progress progress(io, "comparing", 1000);
    return MakePpf(*original, *modified, *sink, options,
                   [&](std::uint64_t done, std::uint64_t total) { progress.Update(total == 0 ? 0 : done * 1000 / total); });
  }();
  // Only a patch file can be said to be unwritten; on standard output some bytes may have gone out
  // before the failure.
  if (!made) return context.Fail(ErrorText(made.error()) + (to_stdout ? "" : "; nothing written"));
  // With the patch on standard output, what it holds is told on standard error.
  std::ostream& report = to_stdout ? context.SuccessOnError() : context.Success();
  report << "wrote " << OutputName(*out) << ": " << made->records << " records, " << made->changed_bytes << " bytes changed, "
         << made->patch_bytes << " bytes\n";
  if (made->grown_bytes > 0) {
    report << "the modified image is " << made->grown_bytes << " bytes longer; those bytes are records too\n";
  }
  return kExitOk;
}

// Rolls back an interrupted earlier edit of the image; false after reporting a failure.
bool RecoverInterrupted(const CommandContext& context, const std::string& image_path) {
  EditOptions options;
  options.trust = ImageTrust::kUserVouches;  // a patch holds bytes of any file; its own checks decide
  // The failure is reported here, so callers return kExitFailed without a message of their own.
  if (toolkit::Status recovered = ImageEdit::Recover(ArgumentPath(image_path), options, context.err()); !recovered) {
    context.Fail("cannot open the image for writing: " + ErrorText(recovered.error()));
    return false;
  }
  return true;
}

// Writes one side of every record through a journaled edit; false after reporting a failure.
bool WriteThroughEdit(const CommandContext& context, const std::string& image_path, const PpfRecords& records,
                      std::uint64_t record_count, PpfSide side, bool save_undo) {
  // Records are raw image bytes: headers and tails are written exactly as the patch has them.
  EditOptions options{context.command_line(), /*keep_tails=*/true};
  options.trust = ImageTrust::kUserVouches;  // a patch holds bytes of any file; its own checks decide
  // False under --no-undo; RunApply and RunUndo both pass the option on this way.
  options.save_undo = save_undo;
  auto edit = ImageEdit::Begin(ArgumentPath(image_path), options, context.err());
  if (!edit) {
    context.Fail("cannot open the image for writing: " + ErrorText(edit.error()));
    return false;
  }
  // The side chooses which bytes of each record are written: the new ones for apply, the stored
  // originals for undo. record_count only scales the progress display, which is gone before Commit
  // starts.
  toolkit::Status written = [&] {
    Progress progress(context.io(), side == PpfSide::kNew ? "applying" : "undoing", record_count);
    return WritePpfRecords(records, **edit, side, [&](std::uint64_t done) { progress.Update(done); });
  }();
  // Commits only when the records were written without an error; otherwise the edit is dropped
  // uncommitted and the first error is the one reported.
  if (written) written = (*edit)->Commit();
  if (!written) context.Fail("the write failed", written.error());
  return written.ok();
}

// Gives the path as it was typed and passes on the full list of ranges, whereas the text line of a
// dry run shows the path through DisplayText and limits the ranges to kRangesShown.
void WriteDryRunJson(std::ostream& out, const std::string& image_path, const std::vector<SectorRange>& ranges,
                     std::uint64_t size, const PpfExtent& extent) {
  toolkit::JsonWriter json(out);
  json.BeginObject().Field("image", image_path).Field("records", extent.records).Field("bytesChanged", extent.changed_bytes);
  json.Field("sizeBefore", size).Field("sizeAfter", extent.patched_size);
  json.Key("sectorRanges");
  WriteRangesJson(json, ranges);
  json.EndObject().Finish();
}

// Of the three states AssessPpf can give, only kApplies leads on to a write or a dry run report.
// An image that already holds the patch counts as success, so a second apply of the same patch
// exits with kExitOk and writes nothing.
int RunApply(const CommandContext& context, const Arguments& args) {
  const auto parsed = Parse(context, args,
                            {{"--dry-run", ""}, {"--no-validation", ""}, {"--json", ""}, {"--as-is", ""}, {"--yes", ""},
                             kNoUndoOption});
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() != 2) return context.Usage("apply takes IMAGE and PATCH.ppf");
  if (parsed->Has("--json") && !parsed->Has("--dry-run")) return context.Usage("--json reports a dry run: give --dry-run too");
  if (parsed->Has("--as-is") && !parsed->Has("--dry-run")) {
    return context.Usage("--as-is judges a torn image for a dry run only: give --dry-run too");
  }
  const std::string& image_path = parsed->positional[0];
  // Loaded before recovery, so a patch that cannot be read ends the command with the image and any
  // interrupted edit left as they were.
  auto patch = LoadedPatch::Read(parsed->positional[1]);
  if (!patch) return context.Fail(ErrorText(patch.error()) + "; nothing written");
  // An interrupted edit is rolled back before the image is judged: a torn apply can look
  // applied already, and its unfinished record would undo it at the next edit.
  if (!parsed->Has("--dry-run") && !RecoverInterrupted(context, image_path)) return kExitFailed;
  // A dry run must not write, so it cannot roll a torn image back. The image is refused instead,
  // or judged as it stands under --as-is.
  if (parsed->Has("--dry-run") &&
      !MayReadImage(image_path, TornImageRead::OfferAsIs, parsed->Has("--as-is"), context.name(), context.io())) {
    return kExitFailed;
  }
  auto image = OpenForReading(image_path);
  if (!image) return context.Fail("cannot open the image: " + ErrorText(image.error()));
  // The identity check stays at its default here, while RunInfo asks for kAlways; the usage tells
  // when apply does without hashing the image.
  auto assessed = AssessPpf((*patch)->records(), image->target(), !parsed->Has("--no-validation"));
  if (!assessed) return context.Fail("cannot read the image: " + ErrorText(assessed.error()));
  if (assessed->state == PpfImageState::kAlreadyApplied) {
    context.Success() << DisplayText(image_path) << " already holds every byte of the patch; nothing written\n";
    return kExitOk;
  }
  if (assessed->state == PpfImageState::kNeither) {
    return context.Fail(DisplayText(image_path) + ": " + assessed->reason + "; nothing written");
  }
  if (!assessed->note.empty()) context.Warn(DisplayText(image_path) + ": " + assessed->note);
  // From here on the state is kApplies, and the extent is dereferenced unchecked: the code counts
  // on that state coming with one.
  const std::optional<PpfExtent>& extent = assessed->extent;
  const std::vector<SectorRange>& ranges = (*patch)->touched();
  const std::string what = std::to_string(extent->records) + " records (" + std::to_string(extent->changed_bytes) +
                           " bytes, " + SectorsText(ranges, kRangesShown) + ")";
  // Empty unless the patch reaches past the end. An image of 2352000 bytes patched to 2354352
  // gives "grows from 2352000 to 2354352 bytes", in the dry run line as well as after a real
  // apply.
  const std::string growth = extent->patched_size > image->size
                                 ? "; the image grows from " + std::to_string(image->size) + " to " +
                                       std::to_string(extent->patched_size) + " bytes"
                                 : "";
  if (parsed->Has("--dry-run")) {
    if (parsed->Has("--json")) {
      WriteDryRunJson(context.out(), image_path, ranges, image->size, *extent);
    } else {
      context.out() << "would apply " << what << " to " << DisplayText(image_path) << growth << "; nothing written (dry run)\n";
    }
    // The report is all a dry run produces, so a failure to get it out is a failure of the
    // command. Returning here, ahead of the growth checks, lets a dry run show growth without
    // --yes.
    return FinishOutput(context.io()) ? kExitOk : kExitFailed;
  }
  // A patch that lengthens the image grows it as any other write does: only with --yes,
  // and never past the last sector a CD holds.
  const SectorSpan patched{0, SectorsFor(extent->patched_size)};
  // The disc limit is tested first and has no option to lift it, so --yes cannot carry an image
  // past it.
  if (!WithinDisc(context, patched) || !MayGrow(context, image->size, extent->patched_size, parsed->Has("--yes"))) {
    return kExitFailed;
  }
  // Closes the reading handle before the edit opens the same file for writing. After this
  // image->target() may not be called.
  image->file.reset();
  if (!WriteThroughEdit(context, image_path, (*patch)->records(), extent->records, PpfSide::kNew,
                        !parsed->Has("--no-undo"))) {
    return kExitFailed;
  }
  context.Success() << "applied " << what << " to " << DisplayText(image_path) << growth << '\n';
  return kExitOk;
}

// Writes the original bytes back only when the survey finds the patch's new bytes in the image for
// the records it checks, and when the patch stores originals at all.
int RunUndo(const CommandContext& context, const Arguments& args) {
  const auto parsed = Parse(context, args, {kNoUndoOption});
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() != 2) return context.Usage("undo takes IMAGE and PATCH.ppf");
  const std::string& image_path = parsed->positional[0];
  auto patch = LoadedPatch::Read(parsed->positional[1]);
  if (!patch) return context.Fail(ErrorText(patch.error()) + "; nothing written");
  // Told from the header alone, before recovery, so a patch that can never be undone does not
  // cause a write to the image.
  if (!(*patch)->header().has_undo) {
    return context.Fail(DisplayText(parsed->positional[1]) + " carries no undo data, so it cannot be undone; nothing written");
  }
  if (!RecoverInterrupted(context, image_path)) return kExitFailed;
  // Declared outside the block because the block's end closes the reading handle, which has to
  // happen before WriteThroughEdit opens the image; the count is all that is needed afterwards.
  std::uint64_t records = 0;
  {
    auto image = OpenForReading(image_path);
    if (!image) return context.Fail("cannot open the image: " + ErrorText(image.error()));
    auto survey = SurveyPpf((*patch)->records(), image->target());
    if (!survey) return context.Fail("cannot read the image: " + ErrorText(survey.error()));
    // Writing originals over bytes the patch did not put there would destroy them. If a record
    // changes 00 to 41 and the image now holds 42, the undo is refused and the 42 stays.
    if (survey->not_new) {
      return context.Fail(DisplayText(image_path) + " is not patched with it: " +
                          RecordNotHeldText(*survey->not_new, PpfSide::kNew) + "; nothing written");
    }
    // The extent is a result that can fail on its own, so it is checked before the record count is
    // read from it.
    if (!survey->extent) {
      return context.Fail(DisplayText(image_path) + ": the patch does not fit the image: " + survey->extent.error().detail);
    }
    records = survey->extent->records;
  }
  // The undo is an edit like any other: it is journaled and keeps undo data of its own unless
  // --no-undo is given.
  if (!WriteThroughEdit(context, image_path, (*patch)->records(), records, PpfSide::kOriginal,
                        !parsed->Has("--no-undo"))) {
    return kExitFailed;
  }
  context.Success() << "undid " << records << " records in " << DisplayText(image_path) << '\n';
  return kExitOk;
}

int RunInfo(const CommandContext& context, const Arguments& args) {
  const auto parsed = Parse(context, args, {{"--json", ""}, {"--image", "IMAGE"}, {"--as-is", ""}});
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() != 1) return context.Usage("info takes one PATCH.ppf");
  if (parsed->Has("--as-is") && !parsed->Value("--image")) return context.Usage("--as-is is for the image of --image");
  auto patch = LoadedPatch::Read(parsed->positional[0]);
  if (!patch) return context.Fail(ErrorText(patch.error()));
  // Lives at function level because the summary below holds a plain pointer to it.
  std::optional<ImageVerdict> verdict;
  if (const auto image_path = parsed->Value("--image")) {
    if (!MayReadImage(*image_path, TornImageRead::OfferAsIs, parsed->Has("--as-is"), context.name(), context.io())) return kExitFailed;
    auto image = OpenForReading(*image_path);
    if (!image) return context.Fail("cannot open the image: " + ErrorText(image.error()));
    // Asks for the SHA-1 comparison even where undo bytes could decide, as the usage promises for
    // info --image.
    auto assessed = AssessPpf((*patch)->records(), image->target(), /*check_block=*/true, PpfIdentityCheck::kAlways);
    if (!assessed) return context.Fail("cannot read the image: " + ErrorText(assessed.error()));
    verdict = ImageVerdict{*image_path, std::move(*assessed)};
  }
  // Borrows the records and the verdict, so patch and verdict must outlive the report. A null
  // image pointer makes the writers leave out the part about an image.
  const PatchSummary summary{parsed->positional[0], &(*patch)->records(), verdict ? &*verdict : nullptr};
  const Status reported =
      parsed->Has("--json") ? WritePatchJson(context.out(), summary) : WritePatchText(context.out(), summary);
  // The writers return errors only from walking the records. Those are read again from the file
  // here, so this can fail although loading succeeded.
  if (!reported) return context.Fail("cannot read the patch", reported.error());
  return FinishOutput(context.io()) ? kExitOk : kExitFailed;
}


constexpr Action kActions[] = {{"make", RunMake}, {"apply", RunApply}, {"undo", RunUndo}, {"info", RunInfo}};

}  // namespace

// The span refers to an array with static storage, so it stays good for the whole run.
std::span<const Action> PatchActions() { return kActions; }

int RunPatchCommand(const Arguments& args, Streams io) {
  // Built once, on the first call, and kept for the rest of the run, so the context may refer to
  // it for as long as it likes.
  static const std::string usage = std::string(kPatchUsage) + "\napply and undo:\n" + kNoUndoHelp;
  return RunActions(CommandContext("patch", usage, args, io), kActions, args);
}

}  // namespace disc::cli
