/*
 * Turns the --from and --count arguments into a run of sectors placed inside an opened image, and
 * puts counts and verdicts into words. The options are read first and then handed to
 * OpenCheckedImage, which settles the first sector and the length of the run. ImageReaders opens
 * an image by the same route, once per call of the function it returns.
 */
#include "disc/commands/sector_check_cli.h"

#include "disc/image/sector_range.h"
#include "disc/opener/image_opener.h"

namespace disc::cli {

std::string ReadSectorRunOptions(const toolkit::cli::ParsedArguments& parsed, SectorRunOptions& options) {
  unsigned long long value = 0;
  if (const auto from = parsed.Value(kFromOption.name)) {
    if (!toolkit::cli::ParseUnsigned(*from, 0xFFFF'FFFFull, value)) {
      return "--from needs a sector number, not " + toolkit::cli::Quoted(*from);
    }
    // The limit passed to ParseUnsigned keeps this cast from losing bits.
    options.from = static_cast<Lba>(value);
  }
  if (const auto count = parsed.Value(kCountOption.name)) {
    if (!toolkit::cli::ParseUnsigned(*count, 0xFFFF'FFFFull, value) || value == 0) {
      return "--count needs a number of sectors, at least 1, not " + toolkit::cli::Quoted(*count);
    }
    options.count = static_cast<std::uint32_t>(value);
  }
  return {};
}

toolkit::Result<CheckedImage> OpenCheckedImage(const std::filesystem::path& path, const SectorRunOptions& options) {
  auto opened = OpenImageArgument(path, ImageAccess::kRead, ImageNeed::kRawSectors);
  if (!opened) return opened.error();
  CheckedImage image;
  // Size and sector count are taken before the next step moves the file out of opened.
  image.size = opened->size();
  image.sectors = opened->sector_count();
  image.file = std::move(*opened).TakeFile();
  const std::uint64_t first = options.from.value_or(0);
  const std::uint64_t last_whole = std::min<std::uint64_t>(image.sectors, std::uint64_t{1} << 32);
  // An empty image passes when neither option was given and ends as a run of 0 sectors.
  if (first >= last_whole && (options.from || options.count)) {
    return toolkit::MakeError(toolkit::ErrorCode::OutOfRange,
                              "sector " + std::to_string(first) + " is not inside the image (" +
                                  std::to_string(image.sectors) + " sectors)");
  }
  const std::uint64_t count = options.count ? *options.count : last_whole - std::min(first, last_whole);
  // The 64-bit sum cannot wrap. In a 10-sector image, --from 8 --count 3 gives 11 and is refused,
  // --count 2 gives 10 and fits.
  if (first + count > last_whole) {
    return toolkit::MakeError(toolkit::ErrorCode::OutOfRange,
                              SectorRunText(first, count) + " are not all inside the image (" + std::to_string(image.sectors) + " sectors)");
  }
  image.first = static_cast<Lba>(first);
  image.count = static_cast<std::uint32_t>(count);
  return image;
}

ReaderOpener ImageReaders(const std::filesystem::path& path) {
  // The path is captured by value, so the opener may outlive the caller's argument.
  return [path]() -> Result<std::unique_ptr<File>> {
    auto image = OpenImageArgument(path, ImageAccess::kRead, ImageNeed::kRawSectors);
    if (!image) return image.error();
    return std::move(*image).TakeFile();
  };
}

std::string Counted(std::uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string VerdictText(SectorClass kind, SectorFaults faults) {
  std::string text(SectorClassName(kind));
  // The first fault follows a colon and later ones a comma; without faults only the class name is
  // left.
  const char* separator = ": ";
  for (const SectorFault fault : kSectorFaults) {
    if (!(faults & fault)) continue;
    text += separator;
    text += SectorFaultName(fault);
    separator = ", ";
  }
  return text;
}

}  // namespace disc::cli
