#include "disc/journal/journal_checksum.h"

#include "toolkit/checksums.h"

namespace disc {

// zlib's CRC-32 takes and gives the finished value; the running register is its inverse.
std::uint32_t UpdateCrc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return ~toolkit::Crc32Update(~crc, bytes);
}

}  // namespace disc
