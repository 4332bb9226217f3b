// PPF files put together byte by byte from the published layout, for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace disc::testing {

using Bytes = std::vector<std::uint8_t>;

inline void Put(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

inline void PutLe(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Magic, method and the 50-byte description padded with spaces.
inline Bytes PpfStart(std::string_view magic, std::uint8_t method, std::string_view description) {
  Bytes out;
  Put(out, magic);
  out.push_back(method);
  Put(out, description);
  out.insert(out.end(), 50 - description.size(), ' ');
  return out;
}

// A 3.0 header: image type, block check, undo flag, the unused byte, then the block if any.
inline Bytes Ppf3Header(std::string_view description, std::uint8_t type, const Bytes* block, bool undo) {
  Bytes out = PpfStart("PPF30", 2, description);
  out.push_back(type);
  out.push_back(block ? 1 : 0);
  out.push_back(undo ? 1 : 0);
  out.push_back(0);
  if (block) out.insert(out.end(), block->begin(), block->end());
  return out;
}

inline void PutRecord(Bytes& out, std::uint64_t offset, int offset_bytes, const Bytes& bytes, const Bytes& undo = {}) {
  PutLe(out, offset, offset_bytes);
  out.push_back(static_cast<std::uint8_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), undo.begin(), undo.end());
}

inline void PutFileId(Bytes& out, std::string_view text, int length_bytes) {
  Put(out, "@BEGIN_FILE_ID.DIZ");
  Put(out, text);
  Put(out, "@END_FILE_ID.DIZ");
  PutLe(out, text.size(), length_bytes);
}

// The published example record: 01 02 03 at 0x15F9D0, undo 0A 0A 0A.
constexpr std::uint64_t kExampleOffset = 0x15F9D0;
inline const Bytes kExampleBytes{0x01, 0x02, 0x03};
inline const Bytes kExampleUndo{0x0A, 0x0A, 0x0A};

// A 1024-byte validation block with a recognisable pattern.
inline Bytes PatternBlock(std::uint8_t seed) {
  Bytes block(1024);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return block;
}

}  // namespace disc::testing
