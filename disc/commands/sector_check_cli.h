// What "kessa disc verify" and "kessa disc fix" share: the image and sector run they are
// given, and the text form of faults.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "disc/sectors/sector_class.h"
#include "disc/sectors/sector_verify.h"
#include "toolkit/command_line.h"
#include "toolkit/file.h"

namespace disc::cli {

// The options of a sector run: --from LBA and --count N.
struct SectorRunOptions {
  std::optional<Lba> from;
  std::optional<std::uint32_t> count;
};

// The --from and --count options of every sector check, for toolkit::cli::ParseArguments.
inline constexpr toolkit::cli::KnownOption kFromOption{"--from", "LBA"};
inline constexpr toolkit::cli::KnownOption kCountOption{"--count", "N"};

// Reads --from and --count from parsed arguments into options; the problem, empty if none.
std::string ReadSectorRunOptions(const toolkit::cli::ParsedArguments& parsed, SectorRunOptions& options);

// An image opened for reading, with its whole sectors and the run asked for.
struct CheckedImage {
  std::unique_ptr<toolkit::File> file;
  std::uint64_t size = 0;
  std::uint64_t sectors = 0;
  Lba first = 0;
  std::uint32_t count = 0;
};

// Opens the image read-only and places the run in it: from 0 (or --from) over --count
// sectors or up to the last whole sector. A run outside the image is an error.
toolkit::Result<CheckedImage> OpenCheckedImage(const std::filesystem::path& path, const SectorRunOptions& options);

// Readers of the image at path for the threads of a check, each through the image
// opener, so that a cue sheet's threads read its data track.
ReaderOpener ImageReaders(const std::filesystem::path& path);

// "1 sector", "2 sectors": a count with its noun.
std::string Counted(std::uint64_t count, const std::string& noun);
// "mode 2 form 1: EDC, ECC P, ECC Q".
std::string VerdictText(SectorClass kind, SectorFaults faults);

}  // namespace disc::cli
