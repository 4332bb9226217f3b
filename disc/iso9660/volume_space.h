// The volume space size every sized volume descriptor states must cover each extent of
// the volume; a file moved past it makes the volume grow with it.
#pragma once

#include <cstdint>
#include <optional>

#include "disc/image/sector_writer.h"
#include "disc/iso9660/iso9660_reader.h"

namespace disc::iso {

// The new volume space size when sectors up to end (exclusive) lie past the volume's;
// nothing when the volume already covers them.
std::optional<std::uint32_t> GrownVolumeSpace(const Volume& volume, std::uint64_t end);

// Sets the volume space size of the primary and every supplementary descriptor to
// sectors, in both halves; a descriptor that already states more keeps its own.
Status WriteVolumeSpace(SectorWriter& writer, const Volume& volume, std::uint32_t sectors);

// For a write that did not start from a read volume (a sprite moved by its own
// directory): reads the volume and grows its space to cover sectors up to end. Returns
// the new size, or nothing when the volume covers them or no volume can be read (an
// image without a readable ISO 9660 tree has no space size to keep in step).
Result<std::optional<std::uint32_t>> CoverWithVolumeSpace(SectorWriter& writer, std::uint64_t end);

}  // namespace disc::iso
