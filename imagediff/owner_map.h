// Which file, directory or volume structure of a volume lies at each sector.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "disc/iso9660/iso9660_reader.h"

namespace imagediff {

// Holds pointers into the volume it was built from, so that volume must stay in place and
// unchanged while the map is used. In each owner exactly one of entry and reserved is set.
class OwnerMap {
 public:
  struct Owner {
    std::uint64_t first = 0, end = 0;  // sectors [first, end)
    const disc::iso::VolumeEntry* entry = nullptr;
    const disc::iso::ReservedExtent* reserved = nullptr;
  };

  OwnerMap() = default;
  explicit OwnerMap(const disc::iso::Volume& volume) {
    for (const disc::iso::VolumeEntry& entry : volume.entries) {
      if (entry.sectors > 0) owners_.push_back({entry.lba, std::uint64_t{entry.lba} + entry.sectors, &entry, nullptr});
    }
    for (const disc::iso::ReservedExtent& reserved : volume.reserved) {
      if (reserved.sectors > 0) {
        owners_.push_back({reserved.lba, std::uint64_t{reserved.lba} + reserved.sectors, nullptr, &reserved});
      }
    }
    std::sort(owners_.begin(), owners_.end(), [](const Owner& a, const Owner& b) { return a.first < b.first; });
    for (const Owner& owner : owners_) longest_ = std::max(longest_, owner.end - owner.first);
  }

  // Calls visit for every owner of the sector.
  template <class Visit>
  void ForEachAt(std::uint64_t lba, Visit visit) const {
    // Finds the first owner that starts past the sector and walks back from there; owners may
    // overlap, so the walk does not end at the first hit.
    auto it = std::upper_bound(owners_.begin(), owners_.end(), lba,
                               [](std::uint64_t value, const Owner& owner) { return value < owner.first; });
    while (it != owners_.begin()) {
      --it;
      // With a longest extent of 10 sectors, an owner starting at 90 ends by 100 and cannot hold
      // sector 100, nor can those before it.
      if (it->first + longest_ <= lba) break;
      if (lba < it->end) visit(*it);
    }
  }

 private:
  std::vector<Owner> owners_;
  std::uint64_t longest_ = 0;
};

}  // namespace imagediff
