/*
 * Lists, extracts, replaces and maps the files of an ISO 9660 volume inside a disc image. A table
 * maps each action's name to its function, and every function parses its own options before
 * opening anything. The reading actions first ask whether a torn image may be read, then share one
 * way of opening the image and parsing its volume. Entries are handled as indexes into the
 * volume's entry list, which stay meaningful only with that volume. Replacing a file goes another
 * way: it reads the volume through an ImageEdit, plans the write, has it guarded, and only then
 * writes and finishes.
 */
#include "disc/commands/iso_command.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <optional>

#include "disc/commands/write_guard.h"
#include "disc/image/streamed_input.h"
#include "disc/journal/torn_image.h"
#include "disc/journal/image_edit.h"
#include "disc/iso9660/iso9660_files.h"
#include "disc/iso9660/iso9660_free.h"
#include "disc/iso9660/iso9660_put.h"
#include "disc/iso9660/iso9660_reader.h"
#include "disc/journal/image_edit.h"
#include "disc/opener/image_opener.h"
#include "toolkit/cli_output.h"
#include "toolkit/command_kit.h"
#include "toolkit/json_writer.h"
#include "toolkit/list_file.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using iso::FileKind;
using iso::Volume;
using iso::VolumeEntry;

constexpr const char* kUsage =
    "usage: kessa iso ls IMAGE [PATH] [-R] [--json] [--as-is]\n"
    "       kessa iso get IMAGE PATH -o FILE|- [--raw]\n"
    "       kessa iso put IMAGE PATH FILE [--at LBA|end] [--yes] [--no-undo]\n"
    "       kessa iso lbalist IMAGE -o LIST.txt|-\n"
    "       kessa iso free IMAGE [--json]\n"
    "\n"
    "ls       the files and directories in PATH (the root by default; -R: all below it):\n"
    "         sector, size in bytes, sectors, room (sectors until the next extent starts),\n"
    "         kind (dir, form1, form2) and path; --json prints one array of objects\n"
    "get      the file's bytes (its data length); a Form 2 file only with --raw, which\n"
    "         gives 2336 bytes a sector (subheader included)\n"
    "put      replaces the file by FILE: in place when it fits its room (the rest of the\n"
    "         old extent cleared), else only with --at LBA or --at end (after every\n"
    "         extent); the new place may overlap no other file, directory, path table\n"
    "         or sectors 0-22. The record gets the new sector and size; a file moved past\n"
    "         the volume's end makes the volume space size of its descriptors cover it.\n"
    "         --yes: overwrite sectors of other data or grow the image (refused without\n"
    "         it); the file's own old sectors need no --yes. FILE - reads standard input\n"
    "lbalist  Discpin's sector list file for the image: UTF-16LE, one line \"SECTOR PATH\"\n"
    "         per file in sector order, as many as Discpin shows (100)\n"
    "free     the runs of empty sectors (all-zero user data) inside the image that no\n"
    "         file, directory, path table, descriptor or the system area uses: first\n"
    "         sector, sectors; --json prints one array of {lba, sectors}\n"
    "\n"
    "An image that an interrupted edit left torn is not read (kessa undo IMAGE rolls the\n"
    "edit back); ls takes --as-is to list it as it is all the same.\n";

// Lines Discpin's list box shows, and the characters its reader takes for certain.
constexpr std::size_t kLbaListLines = 100;
constexpr std::size_t kLbaListCharacters = 32'000;

// An empty second string marks a plain switch, read with Has. Otherwise it names the option's
// value, read with Value.
constexpr std::array<KnownOption, 3> kLsOptions{{{"-R", ""}, {"--json", ""}, {"--as-is", ""}}};
constexpr std::array<KnownOption, 2> kGetOptions{{{"-o", "FILE"}, {"--raw", ""}}};
constexpr std::array<KnownOption, 3> kPutOptions{{{"--at", "LBA"}, {"--yes", ""}, kNoUndoOption}};
constexpr std::array<KnownOption, 1> kLbaListOptions{{{"-o", "LIST.txt"}}};
constexpr std::array<KnownOption, 1> kFreeOptions{{{"--json", ""}}};

// The volume of an image opened for reading only, so that an image another tool holds
// can still be read.
struct ReadOnlyVolume {
  // Held by pointer, so the image keeps its address when the struct is moved out of OpenVolume.
  // RunGet and RunFree still read sectors from it after the volume has been parsed.
  std::unique_ptr<DiscImage> image;
  Volume volume;
};

// Opens the image for reading and parses the volume from it. The caller gets both or an error, and
// has to ask MayReadImage beforehand, since no torn image is looked for here.
Result<ReadOnlyVolume> OpenVolume(const std::string& argument) {
  const std::filesystem::path path = ArgumentPath(argument);
  auto opened = OpenImageArgument(path, ImageAccess::kRead, ImageNeed::kUserData);
  if (!opened) return opened.error();
  auto image = std::make_unique<DiscImage>(std::move(*opened));
  auto volume = iso::ReadVolume(*image);
  // The volume's error detail gets the image path put in front, while an error from opening is
  // passed on as it came.
  if (!volume) return MakeError(volume.error().code, toolkit::PathText(path) + ": " + volume.error().detail);
  return ReadOnlyVolume{std::move(image), std::move(*volume)};
}

// Turns a path into an index into volume.entries. A path that is not there becomes an error whose
// detail is a full sentence, which the callers print as it stands.
Result<std::size_t> Find(const Volume& volume, const std::string& path) {
  const auto index = iso::FindEntry(volume, path);
  if (!index) return MakeError(ErrorCode::BadFormat, "no file or directory " + DisplayText(path) + " on the volume");
  return *index;
}

// The entries an ls shows: the file itself, or the directory's children (all below it
// with recursive), each directory followed by its own contents.
void Collect(const Volume& volume, std::size_t index, bool recursive, std::vector<std::size_t>& into) {
  for (const std::size_t child : iso::ChildrenOf(volume, index)) {
    // A child is added before its own contents, so the list reads top down: for A holding B, next
    // to C, a recursive run gives A, A/B, C. The starting directory itself is not added.
    into.push_back(child);
    if (recursive && volume.entries[child].kind == FileKind::kDirectory) Collect(volume, child, true, into);
  }
}

// Collects the indexes to show first and prints them afterwards, so the table and the JSON cover
// the same entries in the same order.
int RunLs(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, kLsOptions);
  if (!parsed) return kExitUsage;
  const auto& operands = parsed->positional;
  if (operands.empty() || operands.size() > 2) return context.Usage("ls takes IMAGE [PATH]");
  // The only action here that can read a torn image as it is; the others refuse one.
  if (!MayReadImage(operands[0], TornImageRead::OfferAsIs, parsed->Has("--as-is"), context.name(), context.io())) return kExitFailed;
  auto opened = OpenVolume(operands[0]);
  if (!opened) return context.Fail(toolkit::ErrorText(opened.error()));
  const Volume& volume = opened->volume;
  // Without a PATH operand the listing starts at the root directory.
  auto index = Find(volume, operands.size() == 2 ? operands[1] : "/");
  if (!index) return context.Fail(index.error().detail);
  const Streams io = context.io();
  std::vector<std::size_t> shown;
  if (volume.entries[*index].kind == FileKind::kDirectory) {
    Collect(volume, *index, parsed->Has("-R"), shown);
  } else {
    shown.push_back(*index);
  }
  // Room is the distance to the next extent, and the last extent has none after it, so the image's
  // size is needed too.
  const std::uint64_t image_sectors = opened->image->sector_count();
  if (parsed->Has("--json")) {
    // An empty directory still prints a valid, empty array.
    toolkit::JsonWriter json(io.out);
    json.BeginArray();
    for (const std::size_t i : shown) {
      const VolumeEntry& e = volume.entries[i];
      json.BeginObject()
          .Field("path", e.path)
          .Field("lba", e.lba)
          .Field("size", e.size)
          .Field("sectors", e.sectors)
          .Field("room", iso::RoomOf(volume, i, image_sectors))
          .Field("kind", iso::KindName(e.kind))
          .EndObject();
    }
    json.EndArray();
    json.Finish();
    // Output errors may show up only at the end, so the exit code depends on this last step.
    return FinishOutput(io) ? kExitOk : kExitFailed;
  }
  io.out << "    sector        size  sectors     room  kind   path\n";
  for (const std::size_t i : shown) {
    const VolumeEntry& e = volume.entries[i];
    // A width applies to one value only, but left alignment stays in force, so it is switched back
    // to right before the row ends. Otherwise the numbers of the next row would be left-aligned.
    io.out << std::setw(10) << e.lba << std::setw(12) << e.size << std::setw(9) << e.sectors << std::setw(9)
           << iso::RoomOf(volume, i, image_sectors) << "  " << std::left << std::setw(6) << iso::KindName(e.kind)
           << std::right << ' ' << e.path << (e.hidden ? "  (hidden)" : "") << '\n';
  }
  return FinishOutput(io) ? kExitOk : kExitFailed;
}

// Checks everything that can be refused before the output is touched, then streams the file piece
// by piece, either to standard output or into a staged file.
int RunGet(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, kGetOptions);
  if (!parsed) return kExitUsage;
  const auto output = parsed->Value("-o");
  const bool raw = parsed->Has("--raw");
  if (parsed->positional.size() != 2 || !output) return context.Usage("get takes IMAGE PATH -o FILE|-");
  if (!MayReadImage(parsed->positional[0], TornImageRead::Refuse, false, context.name(), context.io())) return kExitFailed;
  auto opened = OpenVolume(parsed->positional[0]);
  if (!opened) return context.Fail(toolkit::ErrorText(opened.error()));
  // Raw output includes the subheaders, which only an image of raw sectors holds, so other images
  // are refused here.
  if (raw && !opened->image->geometry().raw()) {
    return context.Fail(toolkit::ErrorText(IsoImageRefusal(ArgumentPath(parsed->positional[0]))));
  }
  auto index = Find(opened->volume, parsed->positional[1]);
  if (!index) return context.Fail(index.error().detail);
  const VolumeEntry& e = opened->volume.entries[*index];
  if (e.kind == FileKind::kDirectory) return context.Fail(e.path + " is a directory");
  const Streams io = context.io();
  // Without --raw a Form 2 file is refused rather than cut down to 2048 bytes a sector.
  if (e.kind == FileKind::kForm2 && !raw) {
    return context.Fail(e.path + " is a Form 2 (XA) file, whose sectors hold no 2048-byte user data; "
                    "pass --raw for its 2336-byte sectors");
  }
  if (*output == kStandardStream) {
    // Nothing is staged on this path: if reading fails halfway, the pieces already written have
    // gone out, and only the exit code and message tell.
    Status read = iso::ReadFileData(*opened->image, e, raw, [&](std::span<const std::uint8_t> piece) -> Status {
      io.out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      // The stream does not report a failed write by itself, so its state is turned into an error
      // after each piece.
      if (!io.out) return MakeError(ErrorCode::WriteFailed, "cannot write to standard output");
      return Ok();
    });
    if (!read) return context.Fail(toolkit::ErrorText(read.error()));
    return FinishOutput(io) ? kExitOk : kExitFailed;
  }
  // Written chunk by chunk into the staged output, which replaces the file only when whole.
  std::uint64_t written_bytes = 0;
  bool write_failed = false;
  bool read_failed = false;
  // Read and write errors come back through the same status, so the two flags record which side
  // failed and the message can name the right file.
  Status written = toolkit::WriteWholeFileWith(ArgumentPath(*output), [&](toolkit::File& file) -> Status {
    Status read = iso::ReadFileData(*opened->image, e, raw, [&](std::span<const std::uint8_t> piece) -> Status {
      // Each piece goes where the last one ended: after pieces of 2048 and 2048 bytes, the next is
      // written at offset 4096.
      Status put = file.WriteAt(written_bytes, piece);
      write_failed = !put;
      written_bytes += piece.size();
      return put;
    });
    // A failed write also makes ReadFileData fail, because the callback returns that error. Only a
    // failure without a failed write comes from the image.
    read_failed = !read && !write_failed;
    return read;
  });
  // Has to come before the general test, which would blame the output file for an image that
  // cannot be read.
  if (read_failed) return context.Fail(toolkit::ErrorText(written.error()));
  if (!written) return context.Fail("cannot write " + Quoted(*output), written.error());
  context.Success() << e.path << ": " << written_bytes << " bytes to " << OutputName(*output) << '\n';
  return kExitOk;
}

// An empty result alone would look like a missing --at, so valid tells the caller that the text
// was bad. "end" gives {true, 0}, "300" gives {false, 300}, and a number above 4294967295 is
// invalid.
std::optional<iso::PutTarget> ParseTarget(const std::string& text, bool& valid) {
  valid = true;
  if (text == "end") return iso::PutTarget{true, 0};
  unsigned long long lba = 0;
  if (!ParseUnsigned(text, 0xFFFF'FFFFull, lba)) {
    valid = false;
    return std::nullopt;
  }
  return iso::PutTarget{false, static_cast<Lba>(lba)};
}

// The order matters: find the input's size, begin the edit, read the volume through it, plan,
// guard, open the input, write, finish. The plan is therefore made from the image that the edit
// holds, and each refusal comes before the first write of file data.
int RunPut(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, kPutOptions);
  if (!parsed) return kExitUsage;
  const auto& operands = parsed->positional;
  if (operands.size() != 3) return context.Usage("put takes IMAGE PATH FILE");
  // Stays empty without --at, which leaves the planner only the file's present place.
  std::optional<iso::PutTarget> target;
  if (const auto at = parsed->Value("--at")) {
    bool valid = false;
    target = ParseTarget(*at, valid);
    if (!valid) return context.Usage("--at takes a sector number or \"end\", not " + Quoted(*at));
  }
  const std::string& path = operands[1];
  const std::string& source_name = operands[2];
  // Only the file's size is needed until the write: it is opened after every check.
  auto source = FindInput(source_name);
  if (!source) return context.Fail("cannot read " + Quoted(source_name), source.error());
  const std::filesystem::path image_path = ArgumentPath(operands[0]);
  EditOptions edit_options{context.command_line(), false, context.opener()};
  edit_options.save_undo = !parsed->Has("--no-undo");
  auto edit = ImageEdit::Begin(image_path, edit_options, context.err());
  if (!edit) return context.Fail("cannot open the image", edit.error());
  // Stands before the spooling, so each return from here on, including a failed spool, runs its
  // destructor.
  SpoolRemover remover(*source);
  // The plan below needs the input's size, so input that has to be spooled is copied in full
  // before planning.
  if (NeedsSpool(*source)) {
    if (Status spooled = SpoolInput(*source, image_path); !spooled) {
      return context.Fail("cannot read " + Quoted(source_name), spooled.error());
    }
  }
  auto volume = iso::ReadVolume((*edit)->image());
  if (!volume) return context.Fail(DisplayText(operands[0]), volume.error());
  auto index = Find(*volume, path);
  if (!index) return context.Fail(index.error().detail);
  auto plan = iso::PlanPut((*edit)->image(), *volume, *index, source->size, target);
  if (!plan) return context.Fail("refused: " + plan.error().detail);
  const VolumeEntry& e = volume->entries[*index];
  // The file's own old extent is no data to ask about; the rest of the area is.
  const PlannedWrite planned{{plan->lba, std::uint64_t{plan->sectors} + plan->cleared}, SectorSpan{e.lba, e.sectors},
                             parsed->Has("--yes")};
  // Taken before the write, which may grow the image; the message at the end compares the two
  // sizes.
  const std::uint64_t sectors_before = (*edit)->image().sector_count();
  // Any result but kExitOk is already the exit code to return, and no file data has been written
  // by then.
  if (int guarded = GuardWrite(context, **edit, planned); guarded != kExitOk) return guarded;
  auto input = toolkit::OpenFileWith(context.opener(), source->path, toolkit::FileAccess::ReadShared);
  if (!input) {
    // The edit has begun but nothing was put, so it is cancelled. The result is dropped because
    // the unreadable input is the error to report.
    static_cast<void>((*edit)->Cancel());
    return context.Fail("cannot read " + Quoted(source_name), input.error());
  }
  // The status is not tested here but handed to FinishWrite, which gets the successful and the
  // failed write alike.
  const Status written = iso::WritePut(**edit, *volume, *plan, **input);
  if (int finished = FinishWrite(context, **edit, written); finished != kExitOk) return finished;
  std::ostream& done = context.Success();
  done << e.path << ": wrote " << plan->size << " bytes (" << plan->sectors << (plan->sectors == 1 ? " sector) " : " sectors) ")
         << (plan->in_place ? "in place" : "relocated") << " at sector " << plan->lba;
  if (plan->cleared > 0) done << ", " << plan->cleared << " sectors of the old extent cleared";
  if ((*edit)->image().sector_count() > sectors_before) {
    done << "; the image grew from " << sectors_before << " to " << (*edit)->image().sector_count() << " sectors";
  }
  // Set only when the plan changes the volume space size, so the message is silent about it
  // otherwise.
  if (plan->volume_space) done << "; the volume space size is now " << *plan->volume_space << " sectors";
  done << "; the directory record now gives sector " << plan->lba << ", size " << plan->size << '\n';
  return kExitOk;
}

// Builds the whole list in memory, then encodes and writes it in one call. A list that had to be
// cut short is a warning, not a failure.
int RunLbaList(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, kLbaListOptions);
  if (!parsed) return kExitUsage;
  const auto output = parsed->Value("-o");
  if (parsed->positional.size() != 1 || !output) return context.Usage("lbalist takes IMAGE -o LIST.txt");
  if (!MayReadImage(parsed->positional[0], TornImageRead::Refuse, false, context.name(), context.io())) return kExitFailed;
  auto opened = OpenVolume(parsed->positional[0]);
  if (!opened) return context.Fail(toolkit::ErrorText(opened.error()));
  const iso::SectorList list = iso::MakeSectorList(opened->volume, kLbaListLines, kLbaListCharacters);
  const std::vector<std::u16string>& lines = list.lines;
  // list.files counts the files of the volume and lines only those that fit: 250 files with 100
  // lines warn of "the first 100 of 250".
  if (lines.size() < list.files) {
    context.Warn("the list holds the first " + std::to_string(lines.size()) + " of " + std::to_string(list.files) +
                 " files, as many as Discpin shows");
  }
  if (Status written = WriteOutputFile(*output, toolkit::EncodeListFile(lines), context.io()); !written) {
    return context.Fail("cannot write " + Quoted(*output), written.error());
  }
  // Left out when the list itself goes to standard output.
  if (*output != kStandardStream) context.Success() << "wrote " << lines.size() << " lines to " << OutputName(*output) << '\n';
  return kExitOk;
}

// Prints the free runs as a table with a closing total, or as JSON without one.
int RunFree(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, kFreeOptions);
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() != 1) return context.Usage("free takes IMAGE");
  if (!MayReadImage(parsed->positional[0], TornImageRead::Refuse, false, context.name(), context.io())) return kExitFailed;
  auto opened = OpenVolume(parsed->positional[0]);
  if (!opened) return context.Fail(toolkit::ErrorText(opened.error()));
  // Needs the image as well as the volume: a sector counts as free only if nothing uses it and its
  // user data is all zero, which the directory records cannot tell.
  auto runs = iso::FindFreeRuns(*opened->image, opened->volume);
  if (!runs) return context.Fail(toolkit::ErrorText(runs.error()));
  if (parsed->Has("--json")) {
    toolkit::JsonWriter json(context.out());
    json.BeginArray();
    for (const iso::FreeRun& run : *runs) json.BeginObject().Field("lba", run.lba).Field("sectors", run.sectors).EndObject();
    json.EndArray();
    json.Finish();
    return kExitOk;
  }
  std::uint64_t total = 0;
  for (const iso::FreeRun& run : *runs) {
    context.out() << std::setw(7) << run.lba << ' ' << std::setw(7) << run.sectors << '\n';
    total += run.sectors;
  }
  // Printed even when there are no runs, as "0 runs, 0 free sectors"; a single run of one sector
  // gives "1 run, 1 free sector".
  context.Success() << runs->size() << (runs->size() == 1 ? " run, " : " runs, ") << total
                    << (total == 1 ? " free sector\n" : " free sectors\n");
  return kExitOk;
}

}  // namespace

int RunIsoCommand(const Arguments& args, Streams io) {
  // Static, so the joined text is built once, on the first call, and outlives the context that is
  // given it.
  static const std::string usage = std::string(kUsage) + "\nput:\n" + kNoUndoHelp;
  static constexpr Action kActions[] = {
      {"ls", RunLs}, {"get", RunGet}, {"put", RunPut}, {"lbalist", RunLbaList}, {"free", RunFree}};
  // Picks the function whose name matches the action in args; a new action needs an entry in the
  // table and its lines in the usage text.
  return RunActions(CommandContext("iso", usage, args, io), kActions, args);
}

}  // namespace disc::cli
