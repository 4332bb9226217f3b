// An opener that counts the opens of one path, for tests that a refused write never
// opens its input.
#pragma once

#include <filesystem>

#include "toolkit/file.h"

namespace disc::testing {

struct OpenRecorder {
  std::filesystem::path watched;
  int opens = 0;
  toolkit::FileOpener Opener() {
    return [this](const std::filesystem::path& path, toolkit::FileAccess access) {
      if (path == watched) ++opens;
      return toolkit::OpenFile(path, access);
    };
  }
};

}  // namespace disc::testing
