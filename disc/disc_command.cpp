#include "disc/disc_command.h"

#include <fstream>
#include <vector>

#include "disc/disc_image.h"
#include "disc/placed_file.h"
#include "disc/verify_command.h"
#include "disc/volume_descriptor.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using toolkit::ErrorText;
using toolkit::PathText;

constexpr const char* kUsage =
    "usage: kessa disc info IMAGE\n"
    "       kessa disc read IMAGE LBA COUNT [-o FILE]\n"
    "       kessa disc place IMAGE LBA FILE [--yes]\n"
    "       kessa disc verify IMAGE [--from LBA] [--count N] [--json]\n"
    "       kessa disc fix IMAGE [--from LBA] [--count N] [--dry-run] [--yes] [--system-area]\n"
    "\n"
    "info   size, sector count, whether the size is the game's, the volume identifier\n"
    "read   the user data of COUNT sectors from LBA (to FILE, or to standard output)\n"
    "place  write FILE at sector LBA: in place with headers and tails kept, sectors past\n"
    "       the end appended whole; refuses to overwrite non-zero user data without --yes\n"
    "verify check each sector's class, address, subheader, EDC and ECC (kessa disc verify --help)\n"
    "fix    repair the faulty sectors' headers and tails so they verify (kessa disc fix --help)\n";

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

int RunInfo(const Arguments& args, Streams io) {
  if (args.size() != 2) return Usage(io, "info takes one IMAGE");
  auto image = DiscImage::OpenReadOnly(ArgumentPath(args[1]));
  if (!image) return Fail(io, "cannot open the image", image.error());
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

int RunRead(const Arguments& args, Streams io) {
  std::vector<std::string> positional;
  std::string output;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (++i == args.size()) return Usage(io, "-o needs a FILE");
      output = args[i];
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 3) return Usage(io, "read takes IMAGE LBA COUNT");
  Lba lba = 0;
  unsigned long long count = 0;
  if (!ParseLba(positional[1], lba)) return Usage(io, "LBA must be a sector number");
  if (!ParseUnsigned(positional[2], kMaxReadSectors, count)) {
    return Usage(io, "COUNT must be a number of sectors up to " + std::to_string(kMaxReadSectors));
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
  if (output.empty()) {
    io.out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    io.out.flush();
    if (!io.out) return Fail(io, "cannot write to standard output", MakeError(ErrorCode::WriteFailed, ""));
    return kExitOk;
  }
  if (Status written = toolkit::WriteWholeFile(ArgumentPath(output), data); !written) {
    return Fail(io, "cannot write " + output, written.error());
  }
  io.out << "read " << count << " sectors (" << data.size() << " bytes) from sector " << lba << " to " << output << '\n';
  return kExitOk;
}

int RunPlace(const Arguments& args, Streams io) {
  std::vector<std::string> positional;
  bool overwrite = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--yes") {
      overwrite = true;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 3) return Usage(io, "place takes IMAGE LBA FILE");
  Lba lba = 0;
  if (!ParseLba(positional[1], lba)) return Usage(io, "LBA must be a sector number");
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
  io.out << "wrote " << placed->size << " bytes (" << placed->sectors << " sectors) at sector " << lba;
  if (image->sector_count() > sectors_before) {
    io.out << "; the image grew from " << sectors_before << " to " << image->sector_count() << " sectors";
  }
  io.out << '\n';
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
  return Usage(io, "unknown action '" + args[0] + "'");
}

}  // namespace disc::cli
