// Explicit little-, big- and both-endian readers and writers for file bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace toolkit {

inline std::uint16_t read_le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t read_le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

inline std::uint64_t read_le64(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint64_t>(read_le32(b, at)) | static_cast<std::uint64_t>(read_le32(b, at + 4)) << 32;
}

inline std::uint16_t read_be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

inline std::uint32_t read_be32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

inline void write_le16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void write_le32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void write_le64(std::span<std::uint8_t> b, std::size_t at, std::uint64_t v) {
  for (std::size_t i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void write_be16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

inline void write_be32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// ISO 9660 both-endian forms: the little-endian half first, then the big-endian one.
inline void write_both_endian16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  write_le16(b, at, v);
  write_be16(b, at + 2, v);
}

inline void write_both_endian32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  write_le32(b, at, v);
  write_be32(b, at + 4, v);
}

// The value of a both-endian 32-bit field, or nothing when its two halves disagree.
inline std::optional<std::uint32_t> read_both_endian32(std::span<const std::uint8_t> b,
                                                       std::size_t at) {
  const std::uint32_t little = read_le32(b, at);
  if (little != read_be32(b, at + 4)) return std::nullopt;
  return little;
}

}  // namespace toolkit
