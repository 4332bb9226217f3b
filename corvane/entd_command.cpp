#include "corvane/entd_command.h"

namespace corvane::cli {

// Placeholder until the subcommand is built.
int RunEntdCommand(const toolkit::cli::Arguments&, toolkit::cli::Streams io) {
  io.err << "kessa entd: not built yet\n";
  return toolkit::cli::kExitFailed;
}

}  // namespace corvane::cli
