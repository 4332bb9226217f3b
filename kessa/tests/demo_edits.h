// Shared by the tests that run several kessa commands, in process, on one copy of the
// synthetic demo image: the runner, the pristine image and byte-level helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "disc/image/disc_image.h"
#include "toolkit/command_line.h"

namespace kessa::testing {

using Bytes = std::vector<std::uint8_t>;
using toolkit::cli::kExitFailed;
using toolkit::cli::kExitOk;
constexpr std::size_t kSector = disc::RawSectorLayout::kSectorBytes;
constexpr std::size_t kUser = disc::RawSectorLayout::kUserDataBytes;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// "kessa ARGS..." run in this process with every command the program has.
Outcome Kessa(const std::vector<std::string>& args);

// The synthetic demo image (its used sectors written), made once per test program.
const std::filesystem::path& PristineDemoImage();
// A copy of an image with its holes kept: the commands flush the image to disk, which
// for a plain copy would write every zero byte.
void CopyImage(const std::filesystem::path& from, const std::filesystem::path& to);

Bytes ReadAll(const std::filesystem::path& path);
void Save(const std::filesystem::path& path, const Bytes& bytes);
std::string P(const std::filesystem::path& path);
// The raw bytes of one sector (fewer past the end of the image).
Bytes ReadSector(const std::filesystem::path& image, disc::Lba lba);
// Writes bytes into the file at offset, the rest of it kept.
void WriteAt(const std::filesystem::path& path, std::uint64_t offset, const Bytes& bytes);

// An image told apart from the pristine demo image: its size and the raw bytes of every
// sector that differs from the pristine one's or lies past its end. Two states are equal
// exactly when the two images are byte-identical, at a fraction of their memory.
struct ImageState {
  std::uint64_t size = 0;
  std::map<disc::Lba, Bytes> sectors;
  bool operator==(const ImageState&) const = default;
};
ImageState StateOf(const std::filesystem::path& image);

// Sectors whose raw bytes differ between two states, in order; a sector past the end of
// `before` counts when it holds any non-zero byte (the gap before appended sectors does not).
std::vector<disc::Lba> ChangedSectors(const ImageState& before, const ImageState& after);

// A file of `size` bytes of a pattern that differs with seed.
Bytes Pattern(std::size_t size, std::uint8_t seed);

}  // namespace kessa::testing
