// "kessa diff" and the patch actions built on it: "kessa patch diff", "check" and "merge".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "disc/image/disc_image.h"
#include "toolkit/command_line.h"

namespace imagediff::cli {

int RunDiffCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

// "kessa patch": diff, check and merge here, every other action as disc's patch command.
int RunPatchCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

// Compares the images and writes the report (JSON with json), as kessa diff does; the
// modified image is named modified_name, failures begin with command ("kessa patch").
int ReportDifferences(disc::DiscImage& original, disc::DiscImage& modified, const std::string& modified_name,
                      std::optional<std::string> unit_image_path, bool json, std::string_view command,
                      toolkit::cli::Streams io);

}  // namespace imagediff::cli
