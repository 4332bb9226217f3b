// The subcommands of "kessa entd", each given its parsed options.
#pragma once

#include "corvane/entd_cli_common.h"

namespace corvane::cli {

int RunShow(const EntdOptions& options, toolkit::cli::Streams io);
int RunDump(const EntdOptions& options, toolkit::cli::Streams io);
int RunExport(const EntdOptions& options, toolkit::cli::Streams io);
int RunSet(const EntdOptions& options, toolkit::cli::Streams io);
int RunLoad(const EntdOptions& options, toolkit::cli::Streams io);

}  // namespace corvane::cli
