#include "unitimage/unit_image_command.h"

namespace unitimage::cli {

// Placeholder until the subcommand is built.
int RunUnitImageCommand(const toolkit::cli::Arguments&, toolkit::cli::Streams io) {
  io.err << "kessa unitimage: not built yet\n";
  return toolkit::cli::kExitFailed;
}

}  // namespace unitimage::cli
