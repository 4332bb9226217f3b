// The "kessa iso" subcommand: files of the image's ISO 9660 volume by their path.
#pragma once

#include "toolkit/command_line.h"

namespace disc::cli {

int RunIsoCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace disc::cli
