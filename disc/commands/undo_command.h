// The "kessa undo" command: undoes, lists or forgets the journaled edits of an image.
#pragma once

#include "toolkit/command_line.h"
#include "toolkit/file.h"

namespace disc::cli {

int RunUndoCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);
// The same with the image and its journal opened through opener (tests).
int RunUndoCommandWith(const toolkit::cli::Arguments& args, toolkit::cli::Streams io, const toolkit::FileOpener& opener);

}  // namespace disc::cli
