// The "kessa undo" command: undoes, lists or forgets the journaled edits of an image.
#pragma once

#include "toolkit/command_line.h"

namespace disc::cli {

int RunUndoCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace disc::cli
