// The "kessa disc" subcommand.
#pragma once

#include "toolkit/command_line.h"

namespace toolkit::cli {

int RunDiscCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace toolkit::cli
