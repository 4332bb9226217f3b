#include "disc/journal/journal_checksum.h"

#include <array>

namespace disc {
namespace {

// Slice-by-8 tables: table 0 is the byte-wise CRC-32 table, table k the CRC of a byte
// followed by k zero bytes, so eight bytes are folded in with eight lookups.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB8'8320u : 0);
    tables[0][i] = crc;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    }
  }
  return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

}  // namespace

std::uint32_t UpdateCrc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const std::uint32_t low = crc ^ (std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                                     std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24);
    crc = kCrcTables[7][low & 0xFF] ^ kCrcTables[6][(low >> 8) & 0xFF] ^ kCrcTables[5][(low >> 16) & 0xFF] ^
          kCrcTables[4][low >> 24] ^ kCrcTables[3][bytes[at + 4]] ^ kCrcTables[2][bytes[at + 5]] ^
          kCrcTables[1][bytes[at + 6]] ^ kCrcTables[0][bytes[at + 7]];
  }
  for (; at < bytes.size(); ++at) crc = kCrcTables[0][(crc ^ bytes[at]) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace disc
