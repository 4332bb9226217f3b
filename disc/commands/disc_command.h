// The "kessa disc" subcommand.
#pragma once

#include "toolkit/command_line.h"
#include "toolkit/file.h"

namespace disc::cli {

int RunDiscCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);
// The same with the files opened through opener (tests).
int RunDiscCommandWith(const toolkit::cli::Arguments& args, toolkit::cli::Streams io,
                       const toolkit::FileOpener& opener);

}  // namespace disc::cli
