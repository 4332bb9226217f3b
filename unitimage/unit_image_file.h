// A unit image file held whole in memory: the sheet of 82 slots and its palettes,
// with every other byte kept as read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "toolkit/result.h"

namespace unitimage {

class UnitImageFile {
 public:
  // Takes the bytes of a unit image file; refuses fewer than 65,280, which some slot
  // would reach past. `name` says where they came from, for the message.
  static toolkit::Result<UnitImageFile> FromBytes(std::vector<std::uint8_t> bytes, const std::string& name);

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::span<std::uint8_t> bytes() { return bytes_; }

 private:
  explicit UnitImageFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::vector<std::uint8_t> bytes_;
};

// Reads the whole file at path. A caller keeps its previous file when this fails.
toolkit::Result<UnitImageFile> OpenUnitImageFile(const std::filesystem::path& path);

// Creates (or replaces) the file at path with the held bytes; write errors are reported.
toolkit::Status SaveUnitImageFile(const UnitImageFile& file, const std::filesystem::path& path);

}  // namespace unitimage
