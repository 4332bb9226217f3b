#include "sheetbuilder/sheet_command.h"

namespace sheetbuilder::cli {

// Placeholder until the subcommand is built.
int RunSheetCommand(const toolkit::cli::Arguments&, toolkit::cli::Streams io) {
  io.err << "kessa sheet: not built yet\n";
  return toolkit::cli::kExitFailed;
}

}  // namespace sheetbuilder::cli
