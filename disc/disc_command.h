// The "kessa disc" subcommand.
#pragma once

#include "toolkit/command_line.h"

namespace disc::cli {

int RunDiscCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace disc::cli
