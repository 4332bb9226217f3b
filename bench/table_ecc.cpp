#include "bench/table_ecc.h"

#include <algorithm>
#include <array>

namespace bench {
namespace {

constexpr std::size_t kEdcFrom = 16;
constexpr std::size_t kEdcAt = 2072;
constexpr std::size_t kParityAreaFrom = 12;
constexpr std::size_t kPAt = 2076;
constexpr std::size_t kQAt = 2248;

struct Tables {
  std::array<std::uint32_t, 256> edc{};
  std::array<std::uint8_t, 256> times_alpha{};       // x * alpha in GF(2^8), x^8+x^4+x^3+x^2+1
  std::array<std::uint8_t, 256> over_one_plus_alpha{};  // x / (1 + alpha)
};

Tables MakeTables() {
  Tables t;
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xD8018001u : 0u);
    t.edc[i] = crc;
    t.times_alpha[i] = static_cast<std::uint8_t>((i << 1) ^ ((i & 0x80) ? 0x11D : 0));
  }
  // y / (1 + alpha) = x  where  x * (1 + alpha) = x ^ (x * alpha) = y.
  for (std::uint32_t x = 0; x < 256; ++x) t.over_one_plus_alpha[x ^ t.times_alpha[x]] = static_cast<std::uint8_t>(x);
  return t;
}

const Tables kTables = MakeTables();

// One Reed-Solomon product code: `vectors` codewords of `length` data bytes; vector v
// starts at byte (v / 2) * start_stride + v % 2 of the area and steps by `step` bytes,
// wrapping at the end of the area. Its two parity bytes go to p_at + v and p_at + vectors + v.
void EncodeCode(std::array<std::uint8_t, 2340>& area, std::size_t area_bytes, std::size_t vectors, std::size_t length,
                std::size_t start_stride, std::size_t step, std::size_t parity_offset) {
  for (std::size_t v = 0; v < vectors; ++v) {
    std::size_t at = (v / 2) * start_stride + (v & 1);
    std::uint8_t plain = 0;     // sum of the data bytes
    std::uint8_t weighted = 0;  // Horner sum of byte i times alpha^(length - i)
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t byte = area[at];
      plain ^= byte;
      weighted = kTables.times_alpha[weighted ^ byte];
      at += step;
      if (at >= area_bytes) at -= area_bytes;
    }
    const std::uint8_t p0 = kTables.over_one_plus_alpha[kTables.times_alpha[weighted] ^ plain];
    area[parity_offset + v] = p0;
    area[parity_offset + vectors + v] = static_cast<std::uint8_t>(p0 ^ plain);
  }
}

}  // namespace

void EncodeTail(std::span<const std::uint8_t, kSectorBytes> sector, std::span<std::uint8_t, 280> out_tail) {
  std::uint32_t edc = 0;
  for (std::size_t i = kEdcFrom; i < kEdcAt; ++i) edc = (edc >> 8) ^ kTables.edc[(edc ^ sector[i]) & 0xFF];

  // The parity area from the header on, header zeroed, EDC in place, parities to come.
  std::array<std::uint8_t, 2340> area{};
  std::copy(sector.begin() + kParityAreaFrom + 4, sector.begin() + kEdcAt, area.begin() + 4);
  for (std::size_t i = 0; i < 4; ++i) area[kEdcAt - kParityAreaFrom + i] = static_cast<std::uint8_t>(edc >> (8 * i));
  EncodeCode(area, 2064, 86, 24, 2, 86, kPAt - kParityAreaFrom);  // P: columns of 24
  EncodeCode(area, 2236, 52, 43, 86, 88, kQAt - kParityAreaFrom);  // Q: diagonals of 43
  std::copy(area.begin() + (kEdcAt - kParityAreaFrom), area.end(), out_tail.begin());
}

}  // namespace bench
