// The "kessa demo" subcommand.
#pragma once

#include "toolkit/command_line.h"

namespace demo::cli {

int RunDemoCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace demo::cli
