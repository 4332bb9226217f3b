// The kessa command line over its table of commands, with the conventions every command
// shares (-q, --version, help COMMAND, checked standard output).
#pragma once

#include <span>

#include "toolkit/command_line.h"

namespace kessa {

// Runs "kessa ARGS..." with io as its streams; returns the exit code. Output that could
// not be written makes the run fail whatever the command returned.
int RunKessa(std::span<const toolkit::cli::Command> commands, const toolkit::cli::Arguments& all,
             toolkit::cli::Streams io);

}  // namespace kessa
