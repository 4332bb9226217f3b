// A file made ready to be written into a disc image at a sector address: its bytes
// padded with zeros to whole sectors of user data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "disc/image/disc_image.h"
#include "disc/image/sector_writer.h"
#include "toolkit/result.h"

namespace disc {

struct PlacedFile {
  std::vector<std::uint8_t> data;  // the file, then zeros up to the sector boundary
  Lba lba = 0;                     // first sector the file is written to
  std::uint32_t size = 0;          // bytes of the file
  std::uint32_t sizeOnDisc = 0;    // size rounded up to whole sectors (0 for an empty file)
  std::uint32_t sectors = 0;       // sizeOnDisc / 2048
};

// The placement of a file of size bytes at lba without its data; refuses files whose
// padded size does not fit 32 bits.
Result<PlacedFile> MakePlacement(std::uint64_t size, Lba lba = 0);

// The placement of bytes at lba; refuses files whose padded size does not fit 32 bits.
Result<PlacedFile> MakePlacedFile(std::span<const std::uint8_t> bytes, Lba lba = 0);

// The placement of the file at path.
Result<PlacedFile> ReadPlacedFile(const std::filesystem::path& path, Lba lba = 0);

// True when the user data the placement would overwrite holds any non-zero byte.
Result<bool> PlacementOverwritesData(DiscImage& image, const PlacedFile& file);

// Writes size bytes of input (read from its start, once, a chunk of sectors at a time,
// the last padded with zeros) at lba through writer; input must hold exactly size bytes.
// name is the input's name for messages.
Status WriteFileStream(SectorWriter& writer, Lba lba, File& input, std::uint64_t size, const std::string& name);

// Writes the placement: sectors inside the image keep their headers and tails, sectors
// past its end are appended whole (zero header and tail, zero gap before them).
Status WritePlacedFile(SectorWriter& writer, const PlacedFile& file);
Status WritePlacedFile(DiscImage& image, const PlacedFile& file);

}  // namespace disc
