#include "disc/image/sector_run_text.h"

namespace disc {

std::string SectorRunText(std::uint64_t first, std::uint64_t count) {
  if (count <= 1) return "sector " + std::to_string(first);
  return "sectors " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

std::string SectorCountText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " sector" : " sectors");
}

}  // namespace disc
