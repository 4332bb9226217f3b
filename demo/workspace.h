// The demo workspace: the synthetic image beside the files the tools read from their
// current directory (list files, map and marker bitmaps) and sample pictures and palettes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "demo/synthetic_image.h"
#include "toolkit/result.h"

namespace demo {

inline constexpr std::string_view kImageFileName = "kessa.img";

// One file of the workspace besides the image.
struct DemoFile {
  std::string path;  // relative, '/'-separated, UTF-8
  std::vector<std::uint8_t> bytes;
  std::string summary;  // what it is; consecutive files with the same summary form a group
};

// Every workspace file but the image, for an image of sector_count sectors.
std::vector<DemoFile> BuildWorkspaceFiles(std::uint32_t sector_count);

struct WorkspaceOptions {
  ImageOptions image;
  bool overwrite = false;  // replace files of an earlier workspace
};

// A run of written files with one summary.
struct WrittenGroup {
  std::string first_path;
  std::string last_path;
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  std::string summary;
};

// Writes the workspace into dir, creating it and its subdirectories as needed. Unless
// options.overwrite is set, a file that already exists is refused (ErrorCode::Refused)
// before anything is written. Returns what was written, the image first.
toolkit::Result<std::vector<WrittenGroup>> WriteDemoWorkspace(const std::filesystem::path& dir,
                                                             const WorkspaceOptions& options,
                                                             const ImageProgress& on_progress = {});

// A relative UTF-8 path as a path of this system.
std::filesystem::path Utf8Path(std::string_view utf8);

}  // namespace demo
