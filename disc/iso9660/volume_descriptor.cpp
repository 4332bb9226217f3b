/*
 * Reads sector 16 and, once its type byte and standard identifier match, returns the volume
 * identifier it holds.
 */
#include "disc/iso9660/volume_descriptor.h"

#include "disc/iso9660/iso9660_layout.h"

#include <array>
#include <cstring>

namespace disc {

using iso::PvdLayout;

std::optional<std::string> ReadVolumeIdentifier(DiscImage& image) {
  if (image.sector_count() <= iso::kFirstDescriptorLba) return std::nullopt;
  std::array<std::uint8_t, RawSectorLayout::kUserDataBytes> data{};
  if (!ReadUserData(image, iso::kFirstDescriptorLba, 1, data).ok()) return std::nullopt;
  if (data[PvdLayout::kTypeAt] != iso::kPrimaryDescriptorType ||
      std::memcmp(&data[PvdLayout::kStandardAt], iso::kStandardId.data(), iso::kStandardId.size()) != 0) {
    return std::nullopt;
  }
  std::string id(data.begin() + PvdLayout::kVolumeIdAt, data.begin() + PvdLayout::kVolumeIdAt + PvdLayout::kVolumeIdBytes);
  // For an identifier of nothing but spaces the search gives npos, and npos + 1 wraps to 0, so an
  // empty string is returned.
  id.erase(id.find_last_not_of(' ') + 1);
  return id;
}

}  // namespace disc
