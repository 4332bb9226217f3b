// What is read out of the volume's files: their bytes, and the sector list that Discpin
// shows beside its sector field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "disc/iso9660/iso9660_reader.h"

namespace disc::iso {

// Raw sector bodies from the subheader on: 2336 bytes a sector.
constexpr std::size_t kRawBodyAt = 16;
constexpr std::size_t kRawBodyBytes = RawSectorLayout::kSectorBytes - kRawBodyAt;
static_assert(kRawBodyBytes == 2336);

using PieceSink = std::function<Status(std::span<const std::uint8_t>)>;

// Reads the file's sectors in chunks and hands each piece to sink, in order: the user
// data up to the data length, or with raw every sector's 2336-byte body.
Status ReadFileData(DiscImage& image, const VolumeEntry& entry, bool raw, const PieceSink& sink);

struct SectorList {
  std::vector<std::u16string> lines;  // "SECTOR PATH", the sector at least six digits
  std::size_t files = 0;              // files on the volume, listed or not
};

// One line per file in sector order (paths in volume order where sectors tie), as many
// as fit max_lines and max_characters (each line counted with its CR LF). Six-digit
// sectors keep a sorted list box in sector order.
SectorList MakeSectorList(const Volume& volume, std::size_t max_lines, std::size_t max_characters);

}  // namespace disc::iso
