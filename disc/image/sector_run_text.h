// How every message names a run of sectors.
#pragma once

#include <cstdint>
#include <string>

namespace disc {

// "sector 30" for one sector, "sectors 30 to 35" for more (count 0 reads as one sector).
std::string SectorRunText(std::uint64_t first, std::uint64_t count);

// "1 sector", "0 sectors", "2 sectors".
std::string SectorCountText(std::uint64_t count);

}  // namespace disc
