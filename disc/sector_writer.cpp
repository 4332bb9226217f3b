#include "disc/sector_writer.h"

namespace disc {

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
