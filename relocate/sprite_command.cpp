#include "relocate/sprite_command.h"

namespace relocate::cli {

// Placeholder until the subcommand is built.
int RunSpriteCommand(const toolkit::cli::Arguments&, toolkit::cli::Streams io) {
  io.err << "kessa sprite: not built yet\n";
  return toolkit::cli::kExitFailed;
}

}  // namespace relocate::cli
