// The input file of a command that writes it into an image a chunk at a time: a regular
// file is read in place and its size taken from the file system, so every check can run
// before it is opened; standard input, a pipe or a device is copied first to a file
// beside the image so that its size is known before anything is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "toolkit/result.h"

namespace disc {

struct StreamedInput {
  std::filesystem::path path;  // the file to read
  std::string name;            // as given, for messages
  bool spooled = false;        // path is our copy and is removed afterwards
  std::uint64_t size = 0;
};

// Removes the spool copy, if any, when it goes out of scope.
class SpoolRemover {
 public:
  explicit SpoolRemover(const StreamedInput& input) : input_(input) {}
  ~SpoolRemover();
  SpoolRemover(const SpoolRemover&) = delete;
  SpoolRemover& operator=(const SpoolRemover&) = delete;

 private:
  const StreamedInput& input_;
};

// Finds the size of a regular file without opening it; argument "-" is standard input.
toolkit::Result<StreamedInput> FindInput(const std::string& argument);

// Whether the input must be spooled before its size is known.
bool NeedsSpool(const StreamedInput& input);

// Copies the input to a file beside image, once, and points input at it.
toolkit::Status SpoolInput(StreamedInput& input, const std::filesystem::path& image);

}  // namespace disc
