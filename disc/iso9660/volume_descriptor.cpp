#include "disc/iso9660/volume_descriptor.h"

#include <array>
#include <cstring>

namespace disc {
namespace {

constexpr std::size_t kTypeOffset = 0;
constexpr std::size_t kStandardIdOffset = 1;
constexpr std::size_t kVolumeIdOffset = 40;
constexpr std::size_t kVolumeIdBytes = 32;
constexpr std::uint8_t kPrimaryType = 1;

}  // namespace

std::optional<std::string> ReadVolumeIdentifier(DiscImage& image) {
  if (image.sector_count() <= kPrimaryVolumeDescriptorLba) return std::nullopt;
  std::array<std::uint8_t, RawSectorLayout::kUserDataBytes> data{};
  if (!ReadUserData(image, kPrimaryVolumeDescriptorLba, 1, data).ok()) return std::nullopt;
  if (data[kTypeOffset] != kPrimaryType || std::memcmp(&data[kStandardIdOffset], "CD001", 5) != 0) {
    return std::nullopt;
  }
  std::string id(data.begin() + kVolumeIdOffset, data.begin() + kVolumeIdOffset + kVolumeIdBytes);
  id.erase(id.find_last_not_of(' ') + 1);
  return id;
}

}  // namespace disc
