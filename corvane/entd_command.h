// The "kessa entd" subcommand.
#pragma once

#include "toolkit/command_line.h"
#include "toolkit/file.h"

namespace corvane::cli {

int RunEntdCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);
// The same with a writing subcommand's image and journal opened through opener (tests).
int RunEntdCommandWith(const toolkit::cli::Arguments& args, toolkit::cli::Streams io,
                       const toolkit::FileOpener& opener);

}  // namespace corvane::cli
