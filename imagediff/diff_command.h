// "kessa diff" and the patch actions built on it: "kessa patch diff", "check" and "merge".
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "disc/image/disc_image.h"
#include "imagediff/map_pictures.h"
#include "toolkit/command_kit.h"

namespace imagediff::cli {

int RunDiffCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

// "kessa patch": diff, check and merge here, every other action as disc's patch command.
int RunPatchCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

// What a run of kessa diff reports, and how.
struct ReportRequest {
  std::optional<std::string> unit_image_path;  // the unit image file whose slots are compared
  bool json = false;
  std::optional<std::string> html;             // the report page's file, or "-" for standard output
  MapSources maps;                             // where the page's battle maps come from
};

// Reads the report page's options (--html FILE, --maps DIR, --map EVENT=MAP) into request,
// the maps looked for beside each of the command's files, then in the current folder.
// False when they are wrong, told as a usage error.
bool ReadPageOptions(const toolkit::cli::CommandContext& context, const toolkit::cli::ParsedArguments& parsed,
                     ReportRequest& request);

// False, with the reason told, when the page would replace one of the files the report
// reads or its folder is not there; true for standard output or no page.
bool MayWritePage(const toolkit::cli::CommandContext& context, const ReportRequest& request,
                  std::span<const std::filesystem::path> read);

// Compares the images and writes the report (JSON with json), and the report page when
// asked, as kessa diff does; the modified image is named modified_name.
int ReportDifferences(const toolkit::cli::CommandContext& context, disc::DiscImage& original,
                      disc::DiscImage& modified, const std::string& modified_name, const ReportRequest& request);

}  // namespace imagediff::cli
