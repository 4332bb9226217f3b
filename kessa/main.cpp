// kessa: the suite's engines from the command line, for modders who script their builds.
#include <array>
#include <iostream>

#include "corvane/entd_command.h"
#include "demo/demo_command.h"
#include "relocate/sprite_command.h"
#include "sheetbuilder/sheet_command.h"
#include "toolkit/command_line.h"
#include "disc/commands/disc_command.h"
#include "disc/commands/patch_command.h"
#include "disc/commands/iso_command.h"
#include "disc/commands/undo_command.h"
#include "imagediff/diff_command.h"
#include "unitimage/unit_image_command.h"

#include "kessa/kessa_cli.h"
#include "toolkit/cli_output.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#else
#include <csignal>
#endif

namespace {

using toolkit::cli::Command;

constexpr std::array kCommands{
    Command{"disc", "read, inspect and write sectors of a raw disc image", disc::cli::RunDiscCommand},
    Command{"patch", "make, apply, undo, inspect, check and merge PPF patches of an image", imagediff::cli::RunPatchCommand},
    Command{"diff", "what differs between two images: files, units, sprites, sectors", imagediff::cli::RunDiffCommand},
    Command{"iso", "list, extract and replace the files of an image by their path", disc::cli::RunIsoCommand},
    Command{"entd", "show and dump the battle units of an image", corvane::cli::RunEntdCommand},
    Command{"sprite", "list and replace the sprite files of an image", relocate::cli::RunSpriteCommand},
    Command{"sheet", "build SPR and SP2 sprite files from bitmaps", sheetbuilder::cli::RunSheetCommand},
    Command{"unitimage", "convert the unit images of a unit image file", unitimage::cli::RunUnitImageCommand},
    Command{"undo", "undo the last kessa edit of an image; list or forget the edits", disc::cli::RunUndoCommand},
    Command{"demo", "write a demo workspace (synthetic image and data files)", demo::cli::RunDemoCommand},
};

// Standard streams for the command line: on Windows binary (no CR LF translation of
// binary data, no end at a 1Ah byte) and the console's output code page UTF-8.
void PrepareStandardStreams() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
#endif
}

// A write past the file size limit (ulimit -f) fails with EFBIG, reported like any
// failed write, instead of the signal ending kessa without a word.
void IgnoreFileSizeLimitSignal() {
#ifndef _WIN32
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int Run(const toolkit::cli::Arguments& args) {
  IgnoreFileSizeLimitSignal();
  PrepareStandardStreams();
  // Checked streams straight over the descriptors: a failed write of a report is an error.
  toolkit::cli::DescriptorBuffer out_buffer(1);
  toolkit::cli::DescriptorBuffer err_buffer(2);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
  const bool terminal = toolkit::cli::IsTerminal(2);
  return kessa::RunKessa(kCommands, args, {out, err, false, terminal});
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
