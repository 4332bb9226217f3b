// The journal's checksum: CRC-32 of ISO 3309 (polynomial 0x04C11DB7, reflected, initial
// and final value 0xFFFFFFFF), zlib's crc32, kept as a running register so that a record's
// checksum can start from the journal's id.
#pragma once

#include <cstdint>
#include <span>

namespace disc {

// A running CRC-32: start from kCrcStart, finish with FinishCrc.
constexpr std::uint32_t kCrcStart = 0xFFFF'FFFFu;
std::uint32_t UpdateCrc(std::uint32_t crc, std::span<const std::uint8_t> bytes);
constexpr std::uint32_t FinishCrc(std::uint32_t crc) { return ~crc; }

// The CRC-32 of bytes.
inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes) { return FinishCrc(UpdateCrc(kCrcStart, bytes)); }

}  // namespace disc
