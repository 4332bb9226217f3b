// The "kessa entd" subcommand.
#pragma once

#include "toolkit/command_line.h"

namespace corvane::cli {

int RunEntdCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace corvane::cli
