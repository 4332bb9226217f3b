#include "toolkit/disc_command.h"

namespace toolkit::cli {

// Placeholder until the subcommand is built.
int RunDiscCommand(const toolkit::cli::Arguments&, toolkit::cli::Streams io) {
  io.err << "kessa disc: not built yet\n";
  return toolkit::cli::kExitFailed;
}

}  // namespace toolkit::cli
