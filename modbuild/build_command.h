// kessa build: a mod's image and patch made from its manifest.
#pragma once

#include "toolkit/command_line.h"

namespace modbuild::cli {

int RunBuildCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

}  // namespace modbuild::cli
