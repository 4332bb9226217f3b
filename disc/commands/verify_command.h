// "kessa disc verify" and "kessa disc fix": checking and repairing the sectors of an image.
#pragma once

#include "toolkit/command_kit.h"

namespace disc::cli {

extern const char* const kVerifyUsage;
extern const char* const kFixUsage;
extern const char* const kFixExits;  // what fix's exit codes say, after its options

// Both take the arguments after the action's name ("IMAGE ...").
int RunVerify(const toolkit::cli::CommandContext& context, const toolkit::cli::Arguments& args);
int RunFix(const toolkit::cli::CommandContext& context, const toolkit::cli::Arguments& args);

}  // namespace disc::cli
