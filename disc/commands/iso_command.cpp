#include "disc/commands/iso_command.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <optional>

#include "disc/journal/torn_image.h"
#include "disc/journal/image_edit.h"
#include "disc/iso9660/iso9660_files.h"
#include "disc/iso9660/iso9660_put.h"
#include "disc/iso9660/iso9660_reader.h"
#include "disc/journal/image_edit.h"
#include "disc/opener/image_opener.h"
#include "toolkit/cli_output.h"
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
    "\n"
    "ls       the files and directories in PATH (the root by default; -R: all below it):\n"
    "         sector, size in bytes, sectors, room (sectors until the next extent starts),\n"
    "         kind (dir, form1, form2) and path; --json prints one array of objects\n"
    "get      the file's bytes (its data length); a Form 2 file only with --raw, which\n"
    "         gives 2336 bytes a sector (subheader included)\n"
    "put      replaces the file by FILE: in place when it fits its room (the rest of the\n"
    "         old extent cleared), else only with --at LBA or --at end (after every\n"
    "         extent; the image grows); the new place may overlap no other file,\n"
    "         directory, path table or sectors 0-22. The record gets the new sector and\n"
    "         size. --yes: overwrite sectors that hold data (refused without it)\n"
    "lbalist  Discpin's sector list file for the image: UTF-16LE, one line \"SECTOR PATH\"\n"
    "         per file in sector order, as many as Discpin shows (100)\n"
    "\n"
    "An image that an interrupted edit left torn is not read (kessa undo IMAGE rolls the\n"
    "edit back); ls takes --as-is to list it as it is all the same.\n";

// Lines Discpin's list box shows, and the characters its reader takes for certain.
constexpr std::size_t kLbaListLines = 100;
constexpr std::size_t kLbaListCharacters = 32'000;

int Usage(Streams io, const std::string& problem) {
  io.err << "kessa iso: " << problem << "\n" << kUsage;
  return kExitUsage;
}

int Fail(Streams io, const std::string& text) {
  io.err << "kessa iso: " << text << '\n';
  return kExitFailed;
}

constexpr std::array<KnownOption, 3> kLsOptions{{{"-R", ""}, {"--json", ""}, {"--as-is", ""}}};
constexpr std::array<KnownOption, 2> kGetOptions{{{"-o", "FILE"}, {"--raw", ""}}};
constexpr std::array<KnownOption, 3> kPutOptions{{{"--at", "LBA"}, {"--yes", ""}, kNoUndoOption}};
constexpr std::array<KnownOption, 1> kLbaListOptions{{{"-o", "LIST.txt"}}};

// The arguments after the action's name, parsed; the problem reported when they are not.
std::optional<ParsedArguments> ParseAction(const Arguments& args, std::span<const KnownOption> known_options, Streams io) {
  auto parsed = ParseArguments(std::span(args).subspan(1), known_options);
  if (!parsed) {
    Usage(io, parsed.error().detail);
    return std::nullopt;
  }
  return std::move(*parsed);
}

// The volume of an image opened for reading only, so that an image another tool holds
// can still be read.
struct ReadOnlyVolume {
  std::unique_ptr<DiscImage> image;
  Volume volume;
};

Result<ReadOnlyVolume> OpenVolume(const std::string& argument) {
  const std::filesystem::path path = ArgumentPath(argument);
  auto opened = OpenImageArgument(path, ImageAccess::kRead, ImageNeed::kUserData);
  if (!opened) return opened.error();
  auto image = std::make_unique<DiscImage>(std::move(*opened));
  auto volume = iso::ReadVolume(*image);
  if (!volume) return MakeError(volume.error().code, toolkit::PathText(path) + ": " + volume.error().detail);
  return ReadOnlyVolume{std::move(image), std::move(*volume)};
}

Result<std::size_t> Find(const Volume& volume, const std::string& path) {
  const auto index = iso::FindEntry(volume, path);
  if (!index) return MakeError(ErrorCode::BadFormat, "no file or directory " + DisplayText(path) + " on the volume");
  return *index;
}

// The entries an ls shows: the file itself, or the directory's children (all below it
// with recursive), each directory followed by its own contents.
void Collect(const Volume& volume, std::size_t index, bool recursive, std::vector<std::size_t>& into) {
  for (const std::size_t child : iso::ChildrenOf(volume, index)) {
    into.push_back(child);
    if (recursive && volume.entries[child].kind == FileKind::kDirectory) Collect(volume, child, true, into);
  }
}

int RunLs(const Arguments& args, Streams io) {
  const auto parsed = ParseAction(args, kLsOptions, io);
  if (!parsed) return kExitUsage;
  const auto& operands = parsed->positional;
  if (operands.empty() || operands.size() > 2) return Usage(io, "ls takes IMAGE [PATH]");
  if (!MayReadImage(operands[0], TornImageRead::OfferAsIs, parsed->Has("--as-is"), "iso", io)) return kExitFailed;
  auto opened = OpenVolume(operands[0]);
  if (!opened) return Fail(io, toolkit::ErrorText(opened.error()));
  const Volume& volume = opened->volume;
  auto index = Find(volume, operands.size() == 2 ? operands[1] : "/");
  if (!index) return Fail(io, index.error().detail);
  std::vector<std::size_t> shown;
  if (volume.entries[*index].kind == FileKind::kDirectory) {
    Collect(volume, *index, parsed->Has("-R"), shown);
  } else {
    shown.push_back(*index);
  }
  const std::uint64_t image_sectors = opened->image->sector_count();
  if (parsed->Has("--json")) {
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
    return FinishOutput(io) ? kExitOk : kExitFailed;
  }
  io.out << "    sector        size  sectors     room  kind   path\n";
  for (const std::size_t i : shown) {
    const VolumeEntry& e = volume.entries[i];
    io.out << std::setw(10) << e.lba << std::setw(12) << e.size << std::setw(9) << e.sectors << std::setw(9)
           << iso::RoomOf(volume, i, image_sectors) << "  " << std::left << std::setw(6) << iso::KindName(e.kind)
           << std::right << ' ' << e.path << (e.hidden ? "  (hidden)" : "") << '\n';
  }
  return FinishOutput(io) ? kExitOk : kExitFailed;
}

int RunGet(const Arguments& args, Streams io) {
  const auto parsed = ParseAction(args, kGetOptions, io);
  if (!parsed) return kExitUsage;
  const auto output = parsed->Value("-o");
  const bool raw = parsed->Has("--raw");
  if (parsed->positional.size() != 2 || !output) return Usage(io, "get takes IMAGE PATH -o FILE|-");
  if (!MayReadImage(parsed->positional[0], TornImageRead::Refuse, false, "iso", io)) return kExitFailed;
  auto opened = OpenVolume(parsed->positional[0]);
  if (!opened) return Fail(io, toolkit::ErrorText(opened.error()));
  if (raw && !opened->image->geometry().raw()) {
    return Fail(io, toolkit::ErrorText(IsoImageRefusal(ArgumentPath(parsed->positional[0]))));
  }
  auto index = Find(opened->volume, parsed->positional[1]);
  if (!index) return Fail(io, index.error().detail);
  const VolumeEntry& e = opened->volume.entries[*index];
  if (e.kind == FileKind::kDirectory) return Fail(io, e.path + " is a directory");
  if (e.kind == FileKind::kForm2 && !raw) {
    return Fail(io, e.path + " is a Form 2 (XA) file, whose sectors hold no 2048-byte user data; "
                    "pass --raw for its 2336-byte sectors");
  }
  if (*output == kStandardStream) {
    Status read = iso::ReadFileData(*opened->image, e, raw, [&](std::span<const std::uint8_t> piece) -> Status {
      io.out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      if (!io.out) return MakeError(ErrorCode::WriteFailed, "cannot write to standard output");
      return Ok();
    });
    if (!read) return Fail(io, toolkit::ErrorText(read.error()));
    return FinishOutput(io) ? kExitOk : kExitFailed;
  }
  // Written chunk by chunk into the staged output, which replaces the file only when whole.
  std::uint64_t written_bytes = 0;
  bool write_failed = false;
  bool read_failed = false;
  Status written = toolkit::WriteWholeFileWith(ArgumentPath(*output), [&](toolkit::File& file) -> Status {
    Status read = iso::ReadFileData(*opened->image, e, raw, [&](std::span<const std::uint8_t> piece) -> Status {
      Status put = file.WriteAt(written_bytes, piece);
      write_failed = !put;
      written_bytes += piece.size();
      return put;
    });
    read_failed = !read && !write_failed;
    return read;
  });
  if (read_failed) return Fail(io, toolkit::ErrorText(written.error()));
  if (!written) return Fail(io, "cannot write " + Quoted(*output) + ": " + toolkit::ErrorText(written.error()));
  Success(io) << e.path << ": " << written_bytes << " bytes to " << OutputName(*output) << '\n';
  return kExitOk;
}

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

std::string CommandLine(const Arguments& args) {
  std::string line = "kessa iso";
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

int RunPut(const Arguments& args, Streams io) {
  const auto parsed = ParseAction(args, kPutOptions, io);
  if (!parsed) return kExitUsage;
  const auto& operands = parsed->positional;
  if (operands.size() != 3) return Usage(io, "put takes IMAGE PATH FILE");
  std::optional<iso::PutTarget> target;
  if (const auto at = parsed->Value("--at")) {
    bool valid = false;
    target = ParseTarget(*at, valid);
    if (!valid) return Usage(io, "--at takes a sector number or \"end\", not " + Quoted(*at));
  }
  const std::string& path = operands[1];
  const std::string& source_name = operands[2];
  auto source = toolkit::OpenFile(ArgumentPath(source_name), toolkit::FileAccess::ReadShared);
  if (!source) return Fail(io, "cannot read " + Quoted(source_name) + ": " + toolkit::ErrorText(source.error()));
  auto source_size = (*source)->Size();
  if (!source_size) return Fail(io, "cannot read " + Quoted(source_name) + ": " + toolkit::ErrorText(source_size.error()));

  EditOptions edit_options{CommandLine(args), false};
  edit_options.save_undo = !parsed->Has("--no-undo");
  auto edit = ImageEdit::Begin(ArgumentPath(operands[0]), edit_options, io.err);
  if (!edit) return Fail(io, "cannot open the image: " + toolkit::ErrorText(edit.error()));
  auto volume = iso::ReadVolume((*edit)->image());
  if (!volume) return Fail(io, DisplayText(operands[0]) + ": " + toolkit::ErrorText(volume.error()));
  auto index = Find(*volume, path);
  if (!index) return Fail(io, index.error().detail);
  auto plan = iso::PlanPut((*edit)->image(), *volume, *index, *source_size, target);
  if (!plan) return Fail(io, "refused: " + plan.error().detail);
  const VolumeEntry& e = volume->entries[*index];
  if (plan->area_has_data && !parsed->Has("--yes")) {
    return Fail(io, "refused: sectors " + std::to_string(plan->lba) + " to " +
                        std::to_string(std::uint64_t{plan->lba} + plan->sectors + plan->cleared - 1) +
                        " hold data; pass --yes to overwrite them");
  }
  const std::uint64_t sectors_before = (*edit)->image().sector_count();
  if (Status written = iso::WritePut(**edit, *volume, *plan, **source); !written) {
    return Fail(io, "the write failed: " + toolkit::ErrorText(written.error()));
  }
  if (Status committed = (*edit)->Commit(); !committed) {
    return Fail(io, "the write could not be completed: " + toolkit::ErrorText(committed.error()));
  }
  std::ostream& done = Success(io);
  done << e.path << ": wrote " << plan->size << " bytes (" << plan->sectors << (plan->sectors == 1 ? " sector) " : " sectors) ")
         << (plan->in_place ? "in place" : "relocated") << " at sector " << plan->lba;
  if (plan->cleared > 0) done << ", " << plan->cleared << " sectors of the old extent cleared";
  if ((*edit)->image().sector_count() > sectors_before) {
    done << "; the image grew from " << sectors_before << " to " << (*edit)->image().sector_count() << " sectors";
  }
  done << "; the directory record now gives sector " << plan->lba << ", size " << plan->size << '\n';
  return kExitOk;
}

int RunLbaList(const Arguments& args, Streams io) {
  const auto parsed = ParseAction(args, kLbaListOptions, io);
  if (!parsed) return kExitUsage;
  const auto output = parsed->Value("-o");
  if (parsed->positional.size() != 1 || !output) return Usage(io, "lbalist takes IMAGE -o LIST.txt");
  if (!MayReadImage(parsed->positional[0], TornImageRead::Refuse, false, "iso", io)) return kExitFailed;
  auto opened = OpenVolume(parsed->positional[0]);
  if (!opened) return Fail(io, toolkit::ErrorText(opened.error()));
  const iso::SectorList list = iso::MakeSectorList(opened->volume, kLbaListLines, kLbaListCharacters);
  const std::vector<std::u16string>& lines = list.lines;
  if (lines.size() < list.files) {
    io.err << "kessa iso: warning: the list holds the first " << lines.size() << " of " << list.files
           << " files, as many as Discpin shows\n";
  }
  if (Status written = WriteOutputFile(*output, toolkit::EncodeListFile(lines), io); !written) {
    return Fail(io, "cannot write " + Quoted(*output) + ": " + toolkit::ErrorText(written.error()));
  }
  if (*output != kStandardStream) Success(io) << "wrote " << lines.size() << " lines to " << OutputName(*output) << '\n';
  return kExitOk;
}

}  // namespace

int RunIsoCommand(const Arguments& args, Streams io) {
  if (WantsHelp(args)) {
    io.out << kUsage << "\nput:\n" << kNoUndoHelp;
    return kExitOk;
  }
  if (args.empty()) return Usage(io, "missing action");
  if (args[0] == "ls") return RunLs(args, io);
  if (args[0] == "get") return RunGet(args, io);
  if (args[0] == "put") return RunPut(args, io);
  if (args[0] == "lbalist") return RunLbaList(args, io);
  return Usage(io, "unknown action '" + args[0] + "'");
}

}  // namespace disc::cli
