// The "kessa patch" subcommand: PPF patches made, applied, undone and shown.
#pragma once

#include <string>

#include <span>

#include "disc/patch/ppf_format.h"
#include "toolkit/command_kit.h"

namespace disc::cli {

int RunPatchCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

// The usage of make, apply, undo and info, and the actions themselves, for a patch
// command that has more actions.
extern const char* const kPatchUsage;
std::span<const toolkit::cli::Action> PatchActions();

// The patch an argument names ("-" for standard input), read and parsed; the error names it.
toolkit::Result<PpfPatch> ReadPatch(const std::string& path);

}  // namespace disc::cli
