// The "kessa sprite" subcommand.
#pragma once

#include "toolkit/command_line.h"

namespace relocate::cli {

int RunSpriteCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace relocate::cli
