// The subcommands of "kessa entd", each given its parsed options.
#pragma once

#include "corvane/entd_cli_common.h"

namespace corvane::cli {

int RunShow(const EntdOptions& options, const toolkit::cli::CommandContext& context);
int RunDump(const EntdOptions& options, const toolkit::cli::CommandContext& context);
int RunExport(const EntdOptions& options, const toolkit::cli::CommandContext& context);
int RunSet(const EntdOptions& options, const toolkit::cli::CommandContext& context);
int RunLoad(const EntdOptions& options, const toolkit::cli::CommandContext& context);

}  // namespace corvane::cli
