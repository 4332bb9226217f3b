/*
 * Keeps the stated volume space large enough for data written past it: the new size is worked out
 * from the end sector, then written to the sized descriptors that fall short of it.
 */
#include "disc/iso9660/volume_space.h"

#include <array>

#include "disc/iso9660/iso9660_layout.h"
#include "toolkit/byte_order.h"

namespace disc::iso {

std::optional<std::uint32_t> GrownVolumeSpace(const Volume& volume, std::uint64_t end) {
  // With 100 sectors stated, an end of 100 gives nothing and an end of 101 gives 101.
  if (end <= volume.space_sectors || end > 0xFFFF'FFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(end);
}

Status WriteVolumeSpace(SectorWriter& writer, const Volume& volume, std::uint32_t sectors) {
  std::array<std::uint8_t, RawSectorLayout::kUserDataBytes> block{};
  for (const Lba lba : volume.sized_descriptors) {
    // The whole sector is read first, so that writing it back changes only the size field.
    if (Status read = ReadUserData(writer.image(), lba, 1, block); !read) return read;
    // Only the primary descriptor's halves were checked; one whose halves disagree gets
    // the one value in both.
    const auto stated = toolkit::read_both_endian32(block, PvdLayout::kSpaceSizeAt);
    if (stated && *stated >= sectors) continue;
    toolkit::write_both_endian32(block, PvdLayout::kSpaceSizeAt, sectors);
    if (Status written = writer.WriteUserData(lba, 1, block); !written) return written;
  }
  return Ok();
}

Result<std::optional<std::uint32_t>> CoverWithVolumeSpace(SectorWriter& writer, std::uint64_t end) {
  auto volume = ReadVolume(writer.image());
  if (!volume) return std::optional<std::uint32_t>{};
  const auto grown = GrownVolumeSpace(*volume, end);
  if (!grown) return grown;
  if (Status written = WriteVolumeSpace(writer, *volume, *grown); !written) return written.error();
  return grown;
}

}  // namespace disc::iso
