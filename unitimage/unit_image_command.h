// The "kessa unitimage" subcommand.
#pragma once

#include "toolkit/command_line.h"

namespace unitimage::cli {

int RunUnitImageCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace unitimage::cli
