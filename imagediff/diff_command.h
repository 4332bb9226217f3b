// "kessa diff" and the patch actions built on it: "kessa patch diff", "check" and "merge".
#pragma once

#include "toolkit/command_line.h"

namespace imagediff::cli {

int RunDiffCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

// "kessa patch": diff, check and merge here, every other action as disc's patch command.
int RunPatchCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace imagediff::cli
