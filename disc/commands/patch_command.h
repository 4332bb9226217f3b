// The "kessa patch" subcommand: PPF patches made, applied, undone and shown.
#pragma once

#include "toolkit/command_line.h"

namespace disc::cli {

int RunPatchCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace disc::cli
