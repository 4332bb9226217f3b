#include "disc/image/sector_writer.h"

#include <algorithm>
#include <vector>

namespace disc {

Status SectorWriter::WriteUserDataFrom(Lba lba, std::uint32_t count, const UserDataSource& source,
                                       bool /*concurrent_source*/) {
  std::vector<std::uint8_t> chunk(std::size_t{kSectorsPerChunk} * RawSectorLayout::kUserDataBytes);
  for (std::uint32_t first = 0; first < count; first += kSectorsPerChunk) {
    const std::uint32_t run = std::min(kSectorsPerChunk, count - first);
    const auto data = std::span(chunk).first(std::size_t{run} * RawSectorLayout::kUserDataBytes);
    if (Status read = source(first, data); !read) return read;
    if (Status written = WriteUserData(lba + first, run, data); !written) return written;
  }
  return Ok();
}

Status DirectWriter::WriteUserData(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) {
  if (lba >= image_.sector_count()) return AppendSectors(image_, lba, count, from);
  return disc::WriteUserData(image_, lba, count, from);
}

Status DirectWriter::WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) {
  if (Status written = image_.file().WriteAt(offset, from); !written) return written;
  image_.NoteWrittenUpTo(offset + from.size());
  return image_.file().Flush();
}

}  // namespace disc
