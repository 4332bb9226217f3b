// The user data of the synthetic disc, extent by extent: descriptors, path tables,
// directories and files, before they are put into raw sectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo/synthetic_disc.h"

namespace demo {

struct DiscExtent {
  Lba lba;
  std::string name;                // path on the volume, or what the structure is
  std::vector<std::uint8_t> bytes;  // the data; its last sector is padded with zeros

  std::uint32_t Sectors() const;
};

// Every extent of a volume of sector_count sectors, in sector order, none overlapping.
std::vector<DiscExtent> BuildDiscContent(std::uint32_t sector_count);

}  // namespace demo
