#include "disc/iso_command.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <iostream>
#include <optional>

#include "disc/image_edit.h"
#include "disc/iso9660_put.h"
#include "disc/iso9660_reader.h"
#include "toolkit/list_file.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using iso::FileKind;
using iso::Volume;
using iso::VolumeEntry;

constexpr const char* kUsage =
    "usage: kessa iso ls IMAGE [PATH] [-R] [--json]\n"
    "       kessa iso get IMAGE PATH -o FILE|- [--raw]\n"
    "       kessa iso put IMAGE PATH FILE [--at LBA|end] [--yes]\n"
    "       kessa iso lbalist IMAGE -o LIST.txt\n"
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
    "         per file in sector order, as many as Discpin shows (100)\n";

// Lines Discpin's list box shows, and the characters its reader takes for certain.
constexpr std::size_t kLbaListLines = 100;
constexpr std::size_t kLbaListCharacters = 32'000;
constexpr std::uint32_t kChunkSectors = 256;
constexpr std::size_t kRawBodyAt = 16;  // subheader onwards
constexpr std::size_t kRawBodyBytes = RawSectorLayout::kSectorBytes - kRawBodyAt;
static_assert(kRawBodyBytes == 2336);

int Usage(Streams io, const std::string& problem) {
  io.err << "kessa iso: " << problem << "\n" << kUsage;
  return kExitUsage;
}

int Fail(Streams io, const std::string& text) {
  io.err << "kessa iso: " << text << '\n';
  return kExitFailed;
}

// Options and operands of one action.
struct Parsed {
  std::vector<std::string> operands;
  bool recursive = false, json = false, raw = false, yes = false;
  std::optional<std::string> output, at;
};

// Every option an action may take, with the value it wants.
constexpr std::array<OptionSpec, 6> kAllOptions{{
    {"-R", ""}, {"--json", ""}, {"--raw", ""}, {"--yes", ""}, {"-o", "FILE"}, {"--at", "LBA"}}};

std::optional<Parsed> Parse(const Arguments& args, std::initializer_list<std::string_view> allowed, std::string& problem) {
  std::vector<OptionSpec> specs;
  for (const OptionSpec& spec : kAllOptions) {
    if (std::find(allowed.begin(), allowed.end(), spec.name) != allowed.end()) specs.push_back(spec);
  }
  auto options = ParseArguments(std::span(args).subspan(1), specs);
  if (!options) {
    problem = options.error().detail;
    return std::nullopt;
  }
  Parsed parsed;
  parsed.operands = std::move(options->positional);
  parsed.recursive = options->Has("-R");
  parsed.json = options->Has("--json");
  parsed.raw = options->Has("--raw");
  parsed.yes = options->Has("--yes");
  parsed.output = options->Value("-o");
  parsed.at = options->Value("--at");
  return parsed;
}

// The volume of an image opened for reading only, so that an image another tool holds
// can still be read.
struct ReadOnlyVolume {
  std::unique_ptr<DiscImage> image;
  Volume volume;
};

Result<ReadOnlyVolume> OpenVolume(const std::string& argument) {
  const std::filesystem::path path = ArgumentPath(argument);
  auto file = toolkit::OpenFile(path, toolkit::FileAccess::ReadShared);
  if (!file) return file.error();
  auto size = (*file)->Size();
  if (!size) return size.error();
  auto image = std::make_unique<DiscImage>(std::move(*file), path, *size);
  auto volume = iso::ReadVolume(*image);
  if (!volume) return MakeError(volume.error().code, toolkit::PathText(path) + ": " + volume.error().detail);
  return ReadOnlyVolume{std::move(image), std::move(*volume)};
}

Result<std::size_t> Find(const Volume& volume, const std::string& path) {
  const auto index = iso::FindEntry(volume, path);
  if (!index) return MakeError(ErrorCode::BadFormat, "no file or directory " + path + " on the volume");
  return *index;
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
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
  std::string problem;
  const auto parsed = Parse(args, {"-R", "--json"}, problem);
  if (!parsed) return Usage(io, problem);
  if (parsed->operands.empty() || parsed->operands.size() > 2) return Usage(io, "ls takes IMAGE [PATH]");
  auto opened = OpenVolume(parsed->operands[0]);
  if (!opened) return Fail(io, toolkit::ErrorText(opened.error()));
  const Volume& volume = opened->volume;
  auto index = Find(volume, parsed->operands.size() == 2 ? parsed->operands[1] : "/");
  if (!index) return Fail(io, index.error().detail);
  std::vector<std::size_t> shown;
  if (volume.entries[*index].kind == FileKind::kDirectory) {
    Collect(volume, *index, parsed->recursive, shown);
  } else {
    shown.push_back(*index);
  }
  const std::uint64_t image_sectors = opened->image->sector_count();
  if (parsed->json) {
    io.out << "[";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const VolumeEntry& e = volume.entries[shown[i]];
      io.out << (i == 0 ? "\n" : ",\n") << "  {\"path\": " << JsonString(e.path) << ", \"lba\": " << e.lba
             << ", \"size\": " << e.size << ", \"sectors\": " << e.sectors
             << ", \"room\": " << iso::RoomOf(volume, shown[i], image_sectors) << ", \"kind\": \""
             << iso::KindName(e.kind) << "\"}";
    }
    io.out << (shown.empty() ? "]\n" : "\n]\n");
    return kExitOk;
  }
  io.out << "    sector        size  sectors     room  kind   path\n";
  for (const std::size_t i : shown) {
    const VolumeEntry& e = volume.entries[i];
    io.out << std::setw(10) << e.lba << std::setw(12) << e.size << std::setw(9) << e.sectors << std::setw(9)
           << iso::RoomOf(volume, i, image_sectors) << "  " << std::left << std::setw(6) << iso::KindName(e.kind)
           << std::right << ' ' << e.path << (e.hidden ? "  (hidden)" : "") << '\n';
  }
  return kExitOk;
}

// Reads the file's sectors in chunks and hands each piece to sink: user data up to the
// data length, or whole 2336-byte sector bodies when raw.
template <class Sink>
Status ReadFileData(DiscImage& image, const VolumeEntry& e, bool raw, Sink sink) {
  const std::size_t per_sector = raw ? kRawBodyBytes : RawSectorLayout::kUserDataBytes;
  std::vector<std::uint8_t> chunk(std::size_t{std::min(e.sectors, kChunkSectors)} * RawSectorLayout::kSectorBytes);
  for (std::uint32_t done = 0; done < e.sectors;) {
    const std::uint32_t run = std::min(kChunkSectors, e.sectors - done);
    std::span<const std::uint8_t> piece;
    if (raw) {
      const std::span<std::uint8_t> bytes = std::span(chunk).first(std::size_t{run} * RawSectorLayout::kSectorBytes);
      auto got = image.file().ReadAt(SectorOffset(e.lba + done), bytes);
      if (!got) return got.error();
      if (*got != bytes.size()) return MakeError(ErrorCode::ShortFile, "the image ends inside " + e.path);
      for (std::uint32_t s = 0; s < run; ++s) {  // close up the bodies
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(s * RawSectorLayout::kSectorBytes + kRawBodyAt),
                    kRawBodyBytes, chunk.begin() + static_cast<std::ptrdiff_t>(s * kRawBodyBytes));
      }
      piece = std::span(chunk).first(std::size_t{run} * per_sector);
    } else {
      const std::span<std::uint8_t> bytes = std::span(chunk).first(std::size_t{run} * per_sector);
      if (Status read = ReadUserData(image, e.lba + done, run, bytes); !read) return read;
      const std::uint64_t left = e.size - std::uint64_t{done} * per_sector;
      piece = std::span<const std::uint8_t>(bytes).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size())));
    }
    if (Status taken = sink(piece); !taken) return taken;
    done += run;
  }
  return Ok();
}

int RunGet(const Arguments& args, Streams io) {
  std::string problem;
  const auto parsed = Parse(args, {"-o", "--raw"}, problem);
  if (!parsed) return Usage(io, problem);
  if (parsed->operands.size() != 2 || !parsed->output) return Usage(io, "get takes IMAGE PATH -o FILE|-");
  auto opened = OpenVolume(parsed->operands[0]);
  if (!opened) return Fail(io, toolkit::ErrorText(opened.error()));
  auto index = Find(opened->volume, parsed->operands[1]);
  if (!index) return Fail(io, index.error().detail);
  const VolumeEntry& e = opened->volume.entries[*index];
  if (e.kind == FileKind::kDirectory) return Fail(io, e.path + " is a directory");
  if (e.kind == FileKind::kForm2 && !parsed->raw) {
    return Fail(io, e.path + " is a Form 2 (XA) file, whose sectors hold no 2048-byte user data; "
                    "pass --raw for its 2336-byte sectors");
  }
  if (*parsed->output == "-") {
    MakeBinary(io.out);
    Status read = ReadFileData(*opened->image, e, parsed->raw, [&](std::span<const std::uint8_t> piece) -> Status {
      io.out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      if (!io.out) return MakeError(ErrorCode::WriteFailed, "cannot write to standard output");
      return Ok();
    });
    io.out.flush();
    if (!read) return Fail(io, toolkit::ErrorText(read.error()));
    if (!io.out) return Fail(io, "cannot write to standard output");
    return kExitOk;
  }
  std::vector<std::uint8_t> bytes;
  Status read = ReadFileData(*opened->image, e, parsed->raw, [&](std::span<const std::uint8_t> piece) -> Status {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return Ok();
  });
  if (!read) return Fail(io, toolkit::ErrorText(read.error()));
  if (Status written = toolkit::WriteWholeFile(ArgumentPath(*parsed->output), bytes); !written) {
    return Fail(io, "cannot write " + *parsed->output + ": " + toolkit::ErrorText(written.error()));
  }
  io.err << "kessa iso: " << e.path << ": " << bytes.size() << " bytes to " << *parsed->output << '\n';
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
  std::string problem;
  const auto parsed = Parse(args, {"--at", "--yes"}, problem);
  if (!parsed) return Usage(io, problem);
  if (parsed->operands.size() != 3) return Usage(io, "put takes IMAGE PATH FILE");
  std::optional<iso::PutTarget> target;
  if (parsed->at) {
    bool valid = false;
    target = ParseTarget(*parsed->at, valid);
    if (!valid) return Usage(io, "--at takes a sector number or \"end\"");
  }
  const std::string& path = parsed->operands[1];
  const std::string& source_name = parsed->operands[2];
  auto source = toolkit::OpenFile(ArgumentPath(source_name), toolkit::FileAccess::ReadShared);
  if (!source) return Fail(io, "cannot read " + source_name + ": " + toolkit::ErrorText(source.error()));
  auto source_size = (*source)->Size();
  if (!source_size) return Fail(io, "cannot read " + source_name + ": " + toolkit::ErrorText(source_size.error()));

  auto edit = ImageEdit::Begin(ArgumentPath(parsed->operands[0]), EditOptions{CommandLine(args), false}, io.err);
  if (!edit) return Fail(io, "cannot open the image: " + toolkit::ErrorText(edit.error()));
  auto volume = iso::ReadVolume((*edit)->image());
  if (!volume) return Fail(io, parsed->operands[0] + ": " + toolkit::ErrorText(volume.error()));
  auto index = Find(*volume, path);
  if (!index) return Fail(io, index.error().detail);
  auto plan = iso::PlanPut((*edit)->image(), *volume, *index, *source_size, target);
  if (!plan) return Fail(io, "refused: " + plan.error().detail);
  const VolumeEntry& e = volume->entries[*index];
  if (plan->area_has_data && !parsed->yes) {
    return Fail(io, "refused: sectors " + std::to_string(plan->lba) + " to " +
                        std::to_string(std::uint64_t{plan->lba} + plan->sectors + plan->cleared - 1) +
                        " hold data; pass --yes to overwrite them");
  }
  const std::uint64_t sectors_before = (*edit)->image().sector_count();
  if (Status written = iso::WritePut(**edit, *volume, *plan, **source); !written) {
    return Fail(io, "the write failed (the image may be partly written): " + toolkit::ErrorText(written.error()));
  }
  if (Status committed = (*edit)->Commit(); !committed) {
    return Fail(io, "the write could not be completed: " + toolkit::ErrorText(committed.error()));
  }
  io.out << e.path << ": wrote " << plan->size << " bytes (" << plan->sectors << (plan->sectors == 1 ? " sector) " : " sectors) ")
         << (plan->in_place ? "in place" : "relocated") << " at sector " << plan->lba;
  if (plan->cleared > 0) io.out << ", " << plan->cleared << " sectors of the old extent cleared";
  if ((*edit)->image().sector_count() > sectors_before) {
    io.out << "; the image grew from " << sectors_before << " to " << (*edit)->image().sector_count() << " sectors";
  }
  io.out << "; the directory record now gives sector " << plan->lba << ", size " << plan->size << '\n';
  return kExitOk;
}

int RunLbaList(const Arguments& args, Streams io) {
  std::string problem;
  const auto parsed = Parse(args, {"-o"}, problem);
  if (!parsed) return Usage(io, problem);
  if (parsed->operands.size() != 1 || !parsed->output) return Usage(io, "lbalist takes IMAGE -o LIST.txt");
  auto opened = OpenVolume(parsed->operands[0]);
  if (!opened) return Fail(io, toolkit::ErrorText(opened.error()));
  std::vector<const VolumeEntry*> files;
  for (const VolumeEntry& e : opened->volume.entries) {
    if (e.kind != FileKind::kDirectory) files.push_back(&e);
  }
  std::stable_sort(files.begin(), files.end(), [](const VolumeEntry* a, const VolumeEntry* b) { return a->lba < b->lba; });
  // Six digits at least, so that the sorted list box keeps the sector order.
  std::vector<std::u16string> lines;
  std::size_t characters = 0;
  for (const VolumeEntry* e : files) {
    std::string text = std::to_string(e->lba);
    if (text.size() < 6) text.insert(0, 6 - text.size(), '0');
    text += " " + e->path;
    if (lines.size() == kLbaListLines || characters + text.size() + 2 > kLbaListCharacters) break;
    lines.emplace_back(text.begin(), text.end());
    characters += text.size() + 2;
  }
  if (lines.size() < files.size()) {
    io.err << "kessa iso: warning: the list holds the first " << lines.size() << " of " << files.size()
           << " files, as many as Discpin shows\n";
  }
  if (Status written = toolkit::WriteWholeFile(ArgumentPath(*parsed->output), toolkit::EncodeListFile(lines)); !written) {
    return Fail(io, "cannot write " + *parsed->output + ": " + toolkit::ErrorText(written.error()));
  }
  io.out << "wrote " << lines.size() << " lines to " << *parsed->output << '\n';
  return kExitOk;
}

}  // namespace

int RunIsoCommand(const Arguments& args, Streams io) {
  if (WantsHelp(args)) {
    io.out << kUsage;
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
