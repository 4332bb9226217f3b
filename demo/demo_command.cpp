#include "demo/demo_command.h"

#include <array>
#include <string>

#include "demo/workspace.h"
#include "toolkit/cli_output.h"
#include "toolkit/command_kit.h"
#include "toolkit/file.h"

namespace demo::cli {
namespace {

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
    "  --force         overwrite the files of an earlier workspace in DIR\n"
    "  -q              no progress line and no list of what was written\n"
    "\n"
    "On a terminal a progress line shows how much of the image is written.\n";

constexpr std::array<toolkit::cli::KnownOption, 3> kOptions{{
    {"--sectors", "N"},
    {"--every-sector", ""},
    {"--force", ""},
}};

std::string GroupPaths(const WrittenGroup& group) {
  if (group.files == 1) return group.first_path;
  return group.first_path + " .. " + group.last_path + " (" + std::to_string(group.files) + " files)";
}

// The workspace written with a progress line for the image, cleared before anything else
// is printed.
toolkit::Result<std::vector<WrittenGroup>> WriteWithProgress(const std::filesystem::path& root,
                                                             const WorkspaceOptions& options, toolkit::cli::Streams io) {
  toolkit::cli::Progress progress(io, "writing " + std::string(kImageFileName), 100);
  return WriteDemoWorkspace(root, options, [&progress](std::uint64_t done, std::uint64_t total) {
    progress.Update(total == 0 ? 100 : done * 100 / total);
  });
}

}  // namespace

int RunDemoCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io) {
  const toolkit::cli::CommandContext context("demo", kUsage, args, io);
  if (toolkit::cli::WantsHelp(args)) return context.Help();
  const auto parsed = context.Parse(args, kOptions);
  if (!parsed) return kExitUsage;
  WorkspaceOptions options;
  if (const auto sectors_text = parsed->Value("--sectors")) {
    unsigned long long sectors = 0;
    if (!toolkit::cli::ParseUnsigned(*sectors_text, kMaximumSectorCount, sectors) || sectors < kMinimumSectorCount) {
      return context.Usage("--sectors needs a number from " + std::to_string(kMinimumSectorCount) + " to " +
                           std::to_string(kMaximumSectorCount) + ", not " + toolkit::cli::Quoted(*sectors_text));
    }
    options.image.sectors = static_cast<std::uint32_t>(sectors);
  }
  if (parsed->Has("--every-sector")) options.image.fill = SectorFill::kEverySector;
  options.overwrite = parsed->Has("--force");
  if (parsed->positional.size() > 1) return context.Usage("only one DIR may be given");
  const std::string dir = parsed->positional.empty() ? std::string() : parsed->positional.front();
  if (dir.empty()) return context.Usage("DIR is missing");

  const std::filesystem::path root = Utf8Path(dir);
  auto written = WriteWithProgress(root, options, io);
  if (!written) return context.Fail(toolkit::ErrorText(written.error()));
  std::ostream& success = context.Success();
  success << "wrote the demo workspace in " << toolkit::PathText(root) << ":\n";
  for (const WrittenGroup& group : *written) {
    success << "  " << GroupPaths(group) << "  " << group.bytes << " bytes  " << group.summary << '\n';
  }
  return kExitOk;
}

}  // namespace demo::cli
