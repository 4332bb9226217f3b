// "kessa sheet split": an SPR or SP2 file back into the files "sheet build" takes.
#pragma once

#include <string>

#include "pictures/picture_output.h"
#include "toolkit/command_kit.h"

namespace sheetbuilder::cli {

// Splits the file at input (an SPR file when spr, else SP2) into dir, created if missing,
// its pictures written in the format.
int SplitSpriteFile(const toolkit::cli::CommandContext& context, const std::string& input, bool spr,
                    const std::string& dir, pictures::PictureFormat format);

}  // namespace sheetbuilder::cli
