// The example mod of the demo workspace: a folder with a manifest over the demo image and
// the inputs its steps take, ready for kessa build.
#pragma once

#include <string_view>
#include <vector>

#include "demo/workspace.h"

namespace demo {

inline constexpr std::string_view kModManifestPath = "mod/kessa-mod.toml";

// The mod folder's files; image_sha1 is the demo image's SHA-1 (40 hex digits).
std::vector<DemoFile> BuildModFolder(std::string_view image_sha1);

// Their paths, known before the image is written.
std::vector<std::string> ModFolderPaths();

}  // namespace demo
