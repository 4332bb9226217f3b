// Writing SPR and SP2 files from a sprite build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "sheetbuilder/sprite_build.h"
#include "toolkit/result.h"

namespace sheetbuilder {

// Copies the portrait into bytes 40-63 of the lower block's 32 rows (where it stays) and
// returns the SPR file: palettes, main sheet, lower block, zero-run section.
std::vector<std::uint8_t> SprFileBytes(SpriteBuild& build);

// Copies the portrait into main-sheet rows 200-231 (where it stays) and returns the SP2
// file: the main sheet alone.
std::vector<std::uint8_t> Sp2FileBytes(SpriteBuild& build);

// SprFileBytes, written to path.
// ErrorCode::OpenFailed when the file cannot be created or replaced, ErrorCode::WriteFailed
// when a write fails; either way an existing file at path is left as it was.
toolkit::Status WriteSprFile(SpriteBuild& build, const std::filesystem::path& path);

// Sp2FileBytes, written to path; the portrait stays in the main sheet, so a later SPR
// output carries it too. Errors as for WriteSprFile.
toolkit::Status WriteSp2File(SpriteBuild& build, const std::filesystem::path& path);

}  // namespace sheetbuilder
