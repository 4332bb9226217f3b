#include "disc/image/placed_file.h"

#include <algorithm>
#include <limits>

namespace disc {

Result<PlacedFile> MakePlacement(std::uint64_t size, Lba lba) {
  // sizeOnDisc must fit 32 bits too: the largest size is the last whole sector below 4 GiB.
  constexpr std::uint64_t kLargestPlaced =
      std::numeric_limits<std::uint32_t>::max() / RawSectorLayout::kUserDataBytes * RawSectorLayout::kUserDataBytes;
  if (size > kLargestPlaced) {
    return MakeError(ErrorCode::OutOfRange, "the file is too large: padded to whole sectors it reaches 4 GiB");
  }
  PlacedFile placed;
  placed.lba = lba;
  placed.size = static_cast<std::uint32_t>(size);
  placed.sectors = static_cast<std::uint32_t>(SectorsFor(placed.size));
  placed.sizeOnDisc = placed.sectors * static_cast<std::uint32_t>(RawSectorLayout::kUserDataBytes);
  if (std::uint64_t{lba} + placed.sectors > (std::uint64_t{1} << 32)) {
    return MakeError(ErrorCode::OutOfRange, "the file would end past the last addressable sector");
  }
  return placed;
}

Result<PlacedFile> MakePlacedFile(std::span<const std::uint8_t> bytes, Lba lba) {
  auto placed = MakePlacement(bytes.size(), lba);
  if (!placed) return placed.error();
  placed->data.assign(placed->sizeOnDisc, 0);
  std::copy(bytes.begin(), bytes.end(), placed->data.begin());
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

Status WriteFileStream(SectorWriter& writer, Lba lba, File& input, std::uint64_t size, const std::string& name) {
  const std::uint64_t sectors = SectorsFor(size);
  const UserDataSource read = [&](std::uint64_t first, std::span<std::uint8_t> data) -> Status {
    const std::uint64_t at = first * RawSectorLayout::kUserDataBytes;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), size - at));
    auto got = input.ReadAt(at, data.first(want));
    if (!got) return got.error();
    if (*got != want) {
      return MakeError(ErrorCode::ShortFile, name + " ended after " + std::to_string(at + *got) + " of its " +
                                                 std::to_string(size) + " bytes");
    }
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(want), data.end(), std::uint8_t{0});
    return Ok();
  };
  if (sectors > 0) {
    if (Status written = writer.WriteUserDataFrom(lba, static_cast<std::uint32_t>(sectors), read,
                                                  input.AllowsConcurrentAccess());
        !written) {
      return written;
    }
  }
  std::uint8_t more = 0;
  auto extra = input.ReadAt(size, std::span(&more, 1));
  if (!extra) return extra.error();
  if (*extra != 0) return MakeError(ErrorCode::Refused, name + " grew while it was read");
  return Ok();
}

Status WritePlacedFile(SectorWriter& writer, const PlacedFile& file) {
  if (file.sectors == 0) return Ok();
  return writer.WriteUserData(file.lba, file.sectors, file.data);
}

Status WritePlacedFile(DiscImage& image, const PlacedFile& file) {
  DirectWriter writer(image);
  return WritePlacedFile(writer, file);
}

}  // namespace disc
