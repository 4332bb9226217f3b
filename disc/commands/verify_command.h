// "kessa disc verify" and "kessa disc fix": checking and repairing the sectors of an image.
#pragma once

#include "toolkit/command_line.h"

namespace disc::cli {

// Both take the arguments from the action's name on ("verify IMAGE ...").
int RunVerify(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);
int RunFix(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace disc::cli
