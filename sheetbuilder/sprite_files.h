// Writing SPR and SP2 files from a sprite build.
#pragma once

#include <filesystem>

#include "sheetbuilder/sprite_build.h"
#include "toolkit/result.h"

namespace sheetbuilder {

// Copies the portrait into bytes 40-63 of the lower block's 32 rows (where it stays) and
// writes the SPR file: palettes, main sheet, lower block, zero-run section.
// ErrorCode::OpenFailed when the file cannot be created (nothing written);
// ErrorCode::WriteFailed when a write fails (the incomplete file is removed).
toolkit::Status WriteSprFile(SpriteBuild& build, const std::filesystem::path& path);

// Copies the portrait into bytes 40-63 of main-sheet rows 200-231 (where it stays, so a
// later SPR output carries it too) and writes the SP2 file: the main sheet alone.
// Errors as for WriteSprFile.
toolkit::Status WriteSp2File(SpriteBuild& build, const std::filesystem::path& path);

}  // namespace sheetbuilder
