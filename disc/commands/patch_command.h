// The "kessa patch" subcommand: PPF patches made, applied, undone and shown.
#pragma once

#include <string>

#include "disc/patch/ppf_format.h"
#include "toolkit/command_line.h"

namespace disc::cli {

int RunPatchCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

// The patch an argument names ("-" for standard input), read and parsed; the error names it.
toolkit::Result<PpfPatch> ReadPatch(const std::string& path);

}  // namespace disc::cli
