// Free space of an ISO 9660 volume: runs of sectors inside the image that no file,
// directory, path table, descriptor or system area uses and whose user data is all zero.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "disc/iso9660/iso9660_reader.h"

namespace disc::iso {

struct FreeRun {
  Lba lba = 0;
  std::uint32_t sectors = 0;
  bool operator==(const FreeRun&) const = default;
};

// The free runs of the image in sector order. Every sector no extent uses is read, in
// chunks, to tell an empty one from one holding data the directory does not describe.
Result<std::vector<FreeRun>> FindFreeRuns(DiscImage& image, const Volume& volume);

// The first sector of the lowest run of at least sectors sectors (sectors > 0).
std::optional<Lba> LowestFreeRun(const std::vector<FreeRun>& runs, std::uint32_t sectors);

}  // namespace disc::iso
