#include "disc/disc_command.h"

#include <array>
#include <fstream>
#include <vector>

#include "disc/disc_image.h"
#include "disc/placed_file.h"
#include "disc/verify_command.h"
#include "disc/volume_descriptor.h"
#include "toolkit/json_writer.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using toolkit::ErrorText;
using toolkit::PathText;

constexpr const char* kUsage =
    "usage: kessa disc info IMAGE [--json]\n"
    "       kessa disc read IMAGE LBA COUNT [-o FILE]\n"
    "       kessa disc place IMAGE LBA FILE [--yes]\n"
    "       kessa disc verify IMAGE [--from LBA] [--count N] [--json]\n"
    "       kessa disc fix IMAGE [--from LBA] [--count N] [--dry-run] [--yes] [--system-area]\n"
    "\n"
    "info   size, sector count, whether the size is the game's, the volume identifier\n"
    "read   the user data of COUNT sectors from LBA (to FILE, or to standard output\n"
    "       without -o or with -o -)\n"
    "place  write FILE at sector LBA: in place with headers and tails kept, sectors past\n"
    "       the end appended whole; refuses to overwrite non-zero user data without --yes;\n"
    "       FILE - reads standard input\n"
    "verify check each sector's class, address, subheader, EDC and ECC (kessa disc verify --help)\n"
    "fix    repair the faulty sectors' headers and tails so they verify (kessa disc fix --help)\n"
    "\n"
    "info --json prints one object: {\"image\", \"size\" (bytes), \"sectors\" (whole raw\n"
    "sectors), \"sectorBytes\" (2352), \"partialSectorBytes\", \"gameSize\" (true when the size\n"
    "is the game's), \"volume\" (the volume identifier, null without a primary volume\n"
    "descriptor at sector 16)}.\n";

// Largest number of sectors one read may ask for (about 1 GiB of user data).
constexpr unsigned long long kMaxReadSectors = 1u << 19;

int Fail(Streams io, const std::string& what, const Error& error) {
  io.err << "kessa disc: " << what << ": " << ErrorText(error) << '\n';
  return kExitFailed;
}

int Usage(Streams io, const std::string& problem) {
  io.err << "kessa disc: " << problem << "\n" << kUsage;
  return kExitUsage;
}

bool ParseLba(const std::string& text, Lba& lba) {
  unsigned long long value = 0;
  if (!ParseUnsigned(text, 0xFFFF'FFFFull, value)) return false;
  lba = static_cast<Lba>(value);
  return true;
}

constexpr std::array<OptionSpec, 1> kInfoOptions{{{"--json", ""}}};

void PrintInfoJson(DiscImage& image, std::ostream& out) {
  toolkit::JsonWriter json(out);
  json.BeginObject()
      .Field("image", PathText(image.path()))
      .Field("size", image.size())
      .Field("sectors", image.sector_count())
      .Field("sectorBytes", RawSectorLayout::kSectorBytes)
      .Field("partialSectorBytes", image.size() % RawSectorLayout::kSectorBytes)
      .Field("gameSize", CheckImageSize(image));
  if (auto volume = ReadVolumeIdentifier(image)) {
    json.Field("volume", *volume);
  } else {
    json.Key("volume").Null();
  }
  json.EndObject();
  json.Finish();
}

int RunInfo(const Arguments& args, Streams io) {
  auto parsed = ParseArguments(std::span(args).subspan(1), kInfoOptions);
  if (!parsed) return Usage(io, parsed.error().detail);
  if (parsed->positional.size() != 1) return Usage(io, "info takes one IMAGE");
  auto image = DiscImage::OpenReadOnly(ArgumentPath(parsed->positional[0]));
  if (!image) return Fail(io, "cannot open the image", image.error());
  if (parsed->Has("--json")) {
    PrintInfoJson(*image, io.out);
    return kExitOk;
  }
  io.out << "image:    " << PathText(image->path()) << '\n'
         << "size:     " << image->size() << " bytes\n"
         << "sectors:  " << image->sector_count() << " of " << RawSectorLayout::kSectorBytes << " bytes";
  if (image->size() % RawSectorLayout::kSectorBytes != 0) {
    io.out << " (and " << image->size() % RawSectorLayout::kSectorBytes << " bytes of a partial sector)";
  }
  io.out << '\n'
         << "game size: " << (CheckImageSize(*image) ? "yes" : "no") << " (" << kGameImageBytes << " bytes)\n";
  if (auto volume = ReadVolumeIdentifier(*image)) {
    io.out << "volume:   " << *volume << '\n';
  } else {
    io.out << "volume:   (no ISO 9660 primary volume descriptor at sector 16)\n";
  }
  return kExitOk;
}

constexpr std::array<OptionSpec, 1> kReadOptions{{{"-o", "FILE"}}};
constexpr std::array<OptionSpec, 1> kPlaceOptions{{{"--yes", ""}}};

int RunRead(const Arguments& args, Streams io) {
  auto parsed = ParseArguments(std::span(args).subspan(1), kReadOptions);
  if (!parsed) return Usage(io, parsed.error().detail);
  const std::vector<std::string>& positional = parsed->positional;
  const std::string output = parsed->Value("-o").value_or("");
  if (positional.size() != 3) return Usage(io, "read takes IMAGE LBA COUNT");
  Lba lba = 0;
  unsigned long long count = 0;
  if (!ParseLba(positional[1], lba)) return Usage(io, "LBA must be a sector number, not " + Quoted(positional[1]));
  if (!ParseUnsigned(positional[2], kMaxReadSectors, count)) {
    return Usage(io, "COUNT must be a number of sectors up to " + std::to_string(kMaxReadSectors) + ", not " +
                         Quoted(positional[2]));
  }
  auto image = DiscImage::OpenReadOnly(ArgumentPath(positional[0]));
  if (!image) return Fail(io, "cannot open the image", image.error());
  if (std::uint64_t{lba} + count > image->sector_count()) {
    io.err << "kessa disc: sectors " << lba << " to " << lba + count - 1 << " are not all inside the image ("
           << image->sector_count() << " sectors)\n";
    return kExitFailed;
  }
  std::vector<std::uint8_t> data(count * RawSectorLayout::kUserDataBytes, 0);
  if (Status read = ReadUserData(*image, lba, static_cast<std::uint32_t>(count), data); !read) {
    return Fail(io, "cannot read the image", read.error());
  }
  if (output.empty() || output == kStandardStream) {
    io.out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    io.out.flush();
    if (!io.out) return Fail(io, "cannot write to standard output", MakeError(ErrorCode::WriteFailed, ""));
    return kExitOk;
  }
  if (Status written = toolkit::WriteWholeFile(ArgumentPath(output), data); !written) {
    return Fail(io, "cannot write " + output, written.error());
  }
  Success(io) << "read " << count << " sectors (" << data.size() << " bytes) from sector " << lba << " to " << output << '\n';
  return kExitOk;
}

int RunPlace(const Arguments& args, Streams io) {
  auto parsed = ParseArguments(std::span(args).subspan(1), kPlaceOptions);
  if (!parsed) return Usage(io, parsed.error().detail);
  const std::vector<std::string>& positional = parsed->positional;
  const bool overwrite = parsed->Has("--yes");
  if (positional.size() != 3) return Usage(io, "place takes IMAGE LBA FILE");
  Lba lba = 0;
  if (!ParseLba(positional[1], lba)) return Usage(io, "LBA must be a sector number, not " + Quoted(positional[1]));
  auto placed = ReadPlacedFile(ArgumentPath(positional[2]), lba);
  if (!placed) return Fail(io, "cannot read " + positional[2], placed.error());
  auto image = DiscImage::Open(ArgumentPath(positional[0]));
  if (!image) return Fail(io, "cannot open the image", image.error());

  auto has_data = PlacementOverwritesData(*image, *placed);
  if (!has_data) return Fail(io, "cannot read the image", has_data.error());
  if (*has_data && !overwrite) {
    io.err << "kessa disc: sectors " << lba << " to " << std::uint64_t{lba} + placed->sectors - 1
           << " hold data; nothing written (pass --yes to overwrite)\n";
    return kExitFailed;
  }
  const std::uint64_t sectors_before = image->sector_count();
  if (Status written = WritePlacedFile(*image, *placed); !written) {
    return Fail(io, "the write failed, the image may be partly written", written.error());
  }
  std::ostream& success = Success(io);
  success << "wrote " << placed->size << " bytes (" << placed->sectors << " sectors) at sector " << lba;
  if (image->sector_count() > sectors_before) {
    success << "; the image grew from " << sectors_before << " to " << image->sector_count() << " sectors";
  }
  success << '\n';
  return kExitOk;
}

}  // namespace

int RunDiscCommand(const Arguments& args, Streams io) {
  if (!args.empty() && args[0] == "verify") return RunVerify(args, io);
  if (!args.empty() && args[0] == "fix") return RunFix(args, io);
  if (args.empty() || WantsHelp(args)) {
    (args.empty() ? io.err : io.out) << kUsage;
    return args.empty() ? kExitUsage : kExitOk;
  }
  if (args[0] == "info") return RunInfo(args, io);
  if (args[0] == "read") return RunRead(args, io);
  if (args[0] == "place") return RunPlace(args, io);
  return Usage(io, "unknown action " + Quoted(args[0]));
}

}  // namespace disc::cli
