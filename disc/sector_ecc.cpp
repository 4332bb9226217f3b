#include "disc/sector_ecc.h"

#include <algorithm>

namespace disc {
namespace {

using L = Mode2Form1Layout;

constexpr std::array<std::uint8_t, L::kSyncBytes> kSyncPattern{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The EDC polynomial 0x1_8001_801B with its bits reversed, for the LSB-first CRC.
constexpr std::uint32_t kEdcPolynomialReversed = 0xD801'8001;

constexpr std::array<std::uint32_t, 256> MakeEdcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kEdcPolynomialReversed : 0);
    table[i] = crc;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kEdcTable = MakeEdcTable();

// GF(2^8) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1; alpha is x.
constexpr std::uint8_t MultiplyByAlpha(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 1) ^ ((v & 0x80) ? 0x1D : 0x00));
}

constexpr std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  for (; b != 0; b = static_cast<std::uint8_t>(b >> 1)) {
    if (b & 1) product ^= a;
    a = MultiplyByAlpha(a);
  }
  return product;
}

constexpr std::uint8_t Inverse(std::uint8_t v) {
  for (int x = 1; x < 256; ++x) {
    if (Multiply(v, static_cast<std::uint8_t>(x)) == 1) return static_cast<std::uint8_t>(x);
  }
  return 0;
}

// Both parity bytes p0, p1 solve  sum c_i = 0  and  sum c_i alpha^(n-1-i) = 0  over the
// codeword c = (data..., p0, p1) of length n; eliminating p1 leaves p0 = (S0 + S1) / (1 + alpha).
constexpr std::uint8_t kInverseOfOnePlusAlpha = Inverse(0x03);
static_assert(Multiply(0x03, kInverseOfOnePlusAlpha) == 1);

constexpr std::array<std::uint8_t, 256> MakeDivideByOnePlusAlphaTable() {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = Multiply(static_cast<std::uint8_t>(i), kInverseOfOnePlusAlpha);
  return table;
}
constexpr std::array<std::uint8_t, 256> kDivideByOnePlusAlpha = MakeDivideByOnePlusAlphaTable();

// One of the two Reed-Solomon product codes, over the area that starts at the header
// (byte 12). Codewords come in pairs (the two bytes of 16-bit words); codeword k starts at
// (k / 2) x pair_stride + k % 2 and steps by step bytes, wrapping at the end of the area.
struct ParityCode {
  std::size_t codewords;
  std::size_t data_bytes;  // per codeword, before its two parity bytes
  std::size_t pair_stride;
  std::size_t step;
  std::size_t area_bytes;
  std::size_t parity_at;   // sector offset of the parity bytes: all p0, then all p1
};

constexpr ParityCode kEccP{86, 24, 2, 86, 2064, L::kEccPAt};
constexpr ParityCode kEccQ{52, 43, 86, 88, 2236, L::kEccQAt};
static_assert(kEccP.codewords * 2 == L::kEccPBytes && kEccQ.codewords * 2 == L::kEccQBytes);
static_assert(kEccP.codewords * kEccP.data_bytes == kEccP.area_bytes);
static_assert(kEccQ.codewords * kEccQ.data_bytes == kEccQ.area_bytes);
static_assert(L::kHeaderAt + kEccP.area_bytes == L::kEccPAt);  // P covers header to EDC
static_assert(L::kHeaderAt + kEccQ.area_bytes == L::kEccQAt);  // Q covers P as well

// Computes one code's parities into the sector; the header bytes must already be zero.
void WriteParities(RawSectorSpan sector, const ParityCode& code) {
  const std::span<std::uint8_t> area = sector.subspan(L::kHeaderAt, code.area_bytes);
  for (std::size_t k = 0; k < code.codewords; ++k) {
    std::size_t index = (k / 2) * code.pair_stride + k % 2;
    std::uint8_t sum = 0;
    std::uint8_t weighted = 0;  // Horner: ends as sum d_i alpha^(data_bytes - i)
    for (std::size_t i = 0; i < code.data_bytes; ++i) {
      const std::uint8_t byte = area[index];
      sum ^= byte;
      weighted = MultiplyByAlpha(weighted ^ byte);
      index = (index + code.step) % code.area_bytes;
    }
    weighted = MultiplyByAlpha(weighted);  // weights alpha^(n-1-i), n = data_bytes + 2
    const std::uint8_t p0 = kDivideByOnePlusAlpha[sum ^ weighted];
    sector[code.parity_at + k] = p0;
    sector[code.parity_at + code.codewords + k] = p0 ^ sum;
  }
}

constexpr std::uint8_t ToBcd(std::uint64_t value) {
  return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

}  // namespace

std::uint32_t ComputeEdc(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0;
  for (const std::uint8_t byte : bytes) crc = (crc >> 8) ^ kEdcTable[(crc ^ byte) & 0xFF];
  return crc;
}

void WriteSectorAddress(RawSectorSpan sector, Lba lba) {
  const std::uint64_t address = std::uint64_t{lba} + kAddressLeadSectors;
  constexpr std::uint64_t kFramesPerSecond = 75;
  constexpr std::uint64_t kFramesPerMinute = 60 * kFramesPerSecond;
  sector[L::kHeaderAt] = ToBcd(address / kFramesPerMinute % 100);
  sector[L::kHeaderAt + 1] = ToBcd(address / kFramesPerSecond % 60);
  sector[L::kHeaderAt + 2] = ToBcd(address % kFramesPerSecond);
}

void WriteSectorHeader(RawSectorSpan sector, Lba lba, std::uint8_t submode) {
  std::copy(kSyncPattern.begin(), kSyncPattern.end(), sector.begin() + L::kSyncAt);
  WriteSectorAddress(sector, lba);
  sector[L::kHeaderAt + 3] = L::kMode;
  for (std::size_t copy = 0; copy < 2; ++copy) {
    const std::size_t at = L::kSubheaderAt + 4 * copy;
    sector[at] = 0;            // file number
    sector[at + 1] = 0;        // channel
    sector[at + 2] = submode;
    sector[at + 3] = 0;        // coding information
  }
}

void WriteSectorTail(RawSectorSpan sector) {
  const std::uint32_t edc = ComputeEdc(sector.subspan(L::kSubheaderAt, L::kEdcAt - L::kSubheaderAt));
  for (std::size_t i = 0; i < L::kEdcBytes; ++i) sector[L::kEdcAt + i] = static_cast<std::uint8_t>(edc >> (8 * i));

  // Form 1 parities leave the address out: they are computed as if the header were zero.
  std::array<std::uint8_t, L::kHeaderBytes> header{};
  std::copy_n(sector.begin() + L::kHeaderAt, L::kHeaderBytes, header.begin());
  std::fill_n(sector.begin() + L::kHeaderAt, L::kHeaderBytes, std::uint8_t{0});
  WriteParities(sector, kEccP);
  WriteParities(sector, kEccQ);
  std::copy(header.begin(), header.end(), sector.begin() + L::kHeaderAt);
}

RawSector BuildMode2Form1Sector(Lba lba, UserDataSpan user, std::uint8_t submode) {
  RawSector sector{};
  WriteSectorHeader(sector, lba, submode);
  std::copy(user.begin(), user.end(), sector.begin() + L::kUserDataAt);
  WriteSectorTail(sector);
  return sector;
}

}  // namespace disc
