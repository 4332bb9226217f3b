// kessa: the suite's engines from the command line, for modders who script their builds.
#include <array>
#include <iostream>

#include "corvane/entd_command.h"
#include "demo/demo_command.h"
#include "relocate/sprite_command.h"
#include "sheetbuilder/sheet_command.h"
#include "toolkit/command_line.h"
#include "disc/disc_command.h"
#include "disc/undo_command.h"
#include "unitimage/unit_image_command.h"

namespace {

using toolkit::cli::Command;

constexpr std::array kCommands{
    Command{"disc", "read, inspect and write sectors of a raw disc image", disc::cli::RunDiscCommand},
    Command{"entd", "show and dump the battle units of an image", corvane::cli::RunEntdCommand},
    Command{"sprite", "list and replace the sprite files of an image", relocate::cli::RunSpriteCommand},
    Command{"sheet", "build SPR and SP2 sprite files from bitmaps", sheetbuilder::cli::RunSheetCommand},
    Command{"unitimage", "convert the unit images of a unit image file", unitimage::cli::RunUnitImageCommand},
    Command{"undo", "undo the last kessa edit of an image; list or forget the edits", disc::cli::RunUndoCommand},
    Command{"demo", "write a demo workspace (synthetic image and data files)", demo::cli::RunDemoCommand},
};

void PrintUsage(std::ostream& out) {
  out << "usage: kessa COMMAND [ARGS]   (kessa COMMAND --help for details)\n\ncommands:\n";
  for (const Command& command : kCommands) {
    out << "  " << command.name << std::string(12 - command.name.size(), ' ') << command.summary << '\n';
  }
}

int Run(const toolkit::cli::Arguments& all) {
  if (all.empty()) {
    PrintUsage(std::cerr);
    return toolkit::cli::kExitUsage;
  }
  const std::string_view name = all[0];
  if (name == "-h" || name == "--help" || name == "help") {
    PrintUsage(std::cout);
    return toolkit::cli::kExitOk;
  }
  const toolkit::cli::Arguments args(all.begin() + 1, all.end());
  for (const Command& command : kCommands) {
    if (command.name == name) return command.run(args, {std::cout, std::cerr});
  }
  std::cerr << "kessa: unknown command '" << name << "'\n";
  PrintUsage(std::cerr);
  return toolkit::cli::kExitUsage;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  toolkit::cli::Arguments all;
  for (int i = 1; i < argc; ++i) all.push_back(toolkit::cli::Utf8FromWide(argv[i]));
  return Run(all);
}
#else
int main(int argc, char** argv) { return Run(toolkit::cli::Arguments(argv + 1, argv + argc)); }
#endif
