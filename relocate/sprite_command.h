// The "kessa sprite" subcommand.
#pragma once

#include "toolkit/command_line.h"
#include "toolkit/file.h"

namespace relocate::cli {

int RunSpriteCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);
// The same with the files the write opens (the image's journal and the sprite) opened
// through opener (tests).
int RunSpriteCommandWith(const toolkit::cli::Arguments& args, toolkit::cli::Streams io,
                         const toolkit::FileOpener& opener);

}  // namespace relocate::cli
