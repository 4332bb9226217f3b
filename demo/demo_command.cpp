#include "demo/demo_command.h"

#include <string>

#include "demo/workspace.h"
#include "toolkit/file.h"

namespace demo::cli {
namespace {

using toolkit::cli::kExitFailed;
using toolkit::cli::kExitOk;
using toolkit::cli::kExitUsage;

constexpr const char* kUsage =
    "usage: kessa demo DIR [--sectors N] [--every-sector] [--force]\n"
    "\n"
    "Writes a demo workspace into DIR (created if missing): the synthetic disc image\n"
    "kessa.img, the list files Ferrolist.txt, unitNo.txt and LBAリスト.txt, the map\n"
    "bitmaps mapdata/*.bmp, the markers unitbmp/*.bmp, 16-colour bitmaps in bitmaps/,\n"
    "palettes in palettes/ and the unit image file unit.bin. Start a tool in DIR to\n"
    "find them.\n"
    "\n"
    "  --sectors N     image size in raw sectors (default 230151, the game's 541,315,152\n"
    "                  bytes; at least 60513, which still holds every file)\n"
    "  --every-sector  write every sector whole; by default only the files' sectors, 1024\n"
    "                  empty sectors after them and the last sector are, and the rest is\n"
    "                  left as a hole of the file system (a sparse file)\n"
    "  --force         overwrite the files of an earlier workspace in DIR\n";

int Usage(toolkit::cli::Streams io, const std::string& problem) {
  io.err << "kessa demo: " << problem << "\n" << kUsage;
  return kExitUsage;
}

std::string GroupPaths(const WrittenGroup& group) {
  if (group.files == 1) return group.first_path;
  return group.first_path + " .. " + group.last_path + " (" + std::to_string(group.files) + " files)";
}

}  // namespace

int RunDemoCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io) {
  if (toolkit::cli::WantsHelp(args)) {
    io.out << kUsage;
    return kExitOk;
  }
  WorkspaceOptions options;
  std::string dir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--sectors") {
      unsigned long long sectors = 0;
      if (i + 1 == args.size() || !toolkit::cli::ParseUnsigned(args[i + 1], kMaximumSectorCount, sectors) ||
          sectors < kMinimumSectorCount) {
        return Usage(io, "--sectors needs a number from " + std::to_string(kMinimumSectorCount) + " to " +
                             std::to_string(kMaximumSectorCount));
      }
      options.image.sectors = static_cast<std::uint32_t>(sectors);
      ++i;
    } else if (arg == "--every-sector") {
      options.image.fill = SectorFill::kEverySector;
    } else if (arg == "--force") {
      options.overwrite = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage(io, "unknown option " + arg);
    } else if (dir.empty()) {
      dir = arg;
    } else {
      return Usage(io, "only one DIR may be given");
    }
  }
  if (dir.empty()) return Usage(io, "DIR is missing");

  const std::filesystem::path root = Utf8Path(dir);
  auto written = WriteDemoWorkspace(root, options);
  if (!written) {
    io.err << "kessa demo: " << toolkit::ErrorText(written.error()) << '\n';
    return kExitFailed;
  }
  io.out << "wrote the demo workspace in " << toolkit::PathText(root) << ":\n";
  for (const WrittenGroup& group : *written) {
    io.out << "  " << GroupPaths(group) << "  " << group.bytes << " bytes  " << group.summary << '\n';
  }
  return kExitOk;
}

}  // namespace demo::cli
