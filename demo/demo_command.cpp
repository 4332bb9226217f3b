#include "demo/demo_command.h"

namespace demo::cli {

// Placeholder until the subcommand is built.
int RunDemoCommand(const toolkit::cli::Arguments&, toolkit::cli::Streams io) {
  io.err << "kessa demo: not built yet\n";
  return toolkit::cli::kExitFailed;
}

}  // namespace demo::cli
