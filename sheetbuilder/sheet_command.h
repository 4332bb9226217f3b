// The "kessa sheet" subcommand.
#pragma once

#include "toolkit/command_line.h"

namespace sheetbuilder::cli {

int RunSheetCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace sheetbuilder::cli
