#include "disc/placed_file.h"

#include <algorithm>
#include <limits>

namespace disc {

Result<PlacedFile> MakePlacedFile(std::span<const std::uint8_t> bytes, Lba lba) {
  // sizeOnDisc must fit 32 bits too: the largest size is the last whole sector below 4 GiB.
  constexpr std::uint64_t kLargestPlaced =
      std::numeric_limits<std::uint32_t>::max() / RawSectorLayout::kUserDataBytes * RawSectorLayout::kUserDataBytes;
  if (bytes.size() > kLargestPlaced) {
    return MakeError(ErrorCode::OutOfRange, "the file is too large: padded to whole sectors it reaches 4 GiB");
  }
  PlacedFile placed;
  placed.lba = lba;
  placed.size = static_cast<std::uint32_t>(bytes.size());
  placed.sectors = static_cast<std::uint32_t>(SectorsFor(placed.size));
  placed.sizeOnDisc = placed.sectors * static_cast<std::uint32_t>(RawSectorLayout::kUserDataBytes);
  if (std::uint64_t{lba} + placed.sectors > (std::uint64_t{1} << 32)) {
    return MakeError(ErrorCode::OutOfRange, "the file would end past the last addressable sector");
  }
  placed.data.assign(placed.sizeOnDisc, 0);
  std::copy(bytes.begin(), bytes.end(), placed.data.begin());
  return placed;
}

Result<PlacedFile> ReadPlacedFile(const std::filesystem::path& path, Lba lba) {
  auto bytes = toolkit::ReadWholeFile(path);
  if (!bytes) return bytes.error();
  return MakePlacedFile(*bytes, lba);
}

Result<bool> PlacementOverwritesData(DiscImage& image, const PlacedFile& file) {
  return AreaHasData(image, file.lba, file.sectors);
}

Status WritePlacedFile(DiscImage& image, const PlacedFile& file) {
  if (file.sectors == 0) return Ok();
  if (file.lba >= image.sector_count()) return AppendSectors(image, file.lba, file.sectors, file.data);
  return WriteUserData(image, file.lba, file.sectors, file.data);
}

}  // namespace disc
