#include "disc/sectors/sector_ecc.h"

#include <algorithm>
#include <cstring>

namespace disc {
namespace {

using L = Mode2Form1Layout;

constexpr SyncPattern kSyncPattern{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The EDC polynomial 0x1_8001_801B with its bits reversed, for the LSB-first CRC.
constexpr std::uint32_t kEdcPolynomialReversed = 0xD801'8001;

// Slice-by-8 tables: table k advances the CRC over a byte followed by k zero bytes.
using EdcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr EdcTables MakeEdcTables() {
  EdcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kEdcPolynomialReversed : 0);
    tables[0][i] = crc;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}
constexpr EdcTables kEdcTables = MakeEdcTables();

std::uint32_t LoadLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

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

// The area both codes cover, from the header (byte 12) to the end of P, and the codes' shapes.
// The P code's 86 codewords are the columns of 24 rows of 86 bytes. The Q code's 52
// codewords are diagonals: codeword 2d + b takes byte b of the 16-bit words at
// (43 d + 44 i) mod 1118 for i = 0 to 42.
constexpr std::size_t kAreaBytes = L::kEccQAt - L::kHeaderAt;
constexpr std::size_t kPCodewords = 86;
constexpr std::size_t kPDataBytes = 24;
constexpr std::size_t kQCodewords = 52;
constexpr std::size_t kQDataBytes = 43;
constexpr std::size_t kQWords = kQCodewords / 2;
static_assert(kPCodewords * 2 == L::kEccPBytes && kQCodewords * 2 == L::kEccQBytes);
static_assert(kPCodewords * kPDataBytes == L::kEccPAt - L::kHeaderAt);  // P covers header to EDC
static_assert(kQCodewords * kQDataBytes == kAreaBytes);                 // Q covers P as well

// Area offsets of the 16-bit words of the Q rows: word d of row i is at (86 d + 88 i) mod 2236.
using QRowOffsets = std::array<std::array<std::uint16_t, kQWords>, kQDataBytes>;
constexpr QRowOffsets MakeQRowOffsets() {
  QRowOffsets offsets{};
  for (std::size_t i = 0; i < kQDataBytes; ++i) {
    for (std::size_t d = 0; d < kQWords; ++d) offsets[i][d] = static_cast<std::uint16_t>((86 * d + 88 * i) % kAreaBytes);
  }
  return offsets;
}
constexpr QRowOffsets kQRowOffsets = MakeQRowOffsets();

// A copy of the area with the header as the code sees it.
using ParityArea = std::array<std::uint8_t, kAreaBytes>;

void LoadArea(ConstRawSectorSpan sector, HeaderInParity header, ParityArea& area) {
  std::memcpy(area.data(), sector.data() + L::kHeaderAt, kAreaBytes);
  if (header == HeaderInParity::kAsZero) std::fill_n(area.begin(), L::kHeaderBytes, std::uint8_t{0});
}

// Rounded up to whole 16-byte vectors; the lanes past the codewords are never used.
constexpr std::size_t Padded(std::size_t codewords) { return (codewords + 15) / 16 * 16; }
template <std::size_t kCodewords>
using CodewordBytes = std::array<std::uint8_t, Padded(kCodewords)>;
// The padded lanes of the last P row still read inside the area.
static_assert(kPCodewords * (kPDataBytes - 1) + Padded(kPCodewords) <= kAreaBytes);

// Advances every codeword of a row by one data byte: its plain sum, and its Horner sum,
// which ends as sum d_i alpha^(n-2-i). One plain loop over contiguous bytes, which the
// compiler turns into vector code.
template <std::size_t kCodewords>
void AddRow(const std::uint8_t* row, CodewordBytes<kCodewords>& sum, CodewordBytes<kCodewords>& weighted) {
  for (std::size_t k = 0; k < Padded(kCodewords); ++k) {
    sum[k] ^= row[k];
    const std::uint8_t v = weighted[k] ^ row[k];
    weighted[k] = static_cast<std::uint8_t>((v << 1) ^ ((v & 0x80) ? 0x1D : 0x00));
  }
}

// Stores p0 of every codeword, then p1 of every codeword.
template <std::size_t kCodewords>
void FinishParities(const CodewordBytes<kCodewords>& sum, const CodewordBytes<kCodewords>& weighted,
                    std::uint8_t* parity) {
  for (std::size_t k = 0; k < kCodewords; ++k) {
    const std::uint8_t p0 = kDivideByOnePlusAlpha[MultiplyByAlpha(weighted[k]) ^ sum[k]];
    parity[k] = p0;
    parity[kCodewords + k] = p0 ^ sum[k];
  }
}

// The 172 P parity bytes of the area's first 2064 bytes.
void ComputeP(const ParityArea& area, std::uint8_t* parity) {
  CodewordBytes<kPCodewords> sum{};
  CodewordBytes<kPCodewords> weighted{};
  for (std::size_t i = 0; i < kPDataBytes; ++i) AddRow<kPCodewords>(area.data() + kPCodewords * i, sum, weighted);
  FinishParities<kPCodewords>(sum, weighted, parity);
}

// The 104 Q parity bytes of the whole area, P included; each row of the diagonals is
// gathered into one contiguous row first.
void ComputeQ(const ParityArea& area, std::uint8_t* parity) {
  CodewordBytes<kQCodewords> sum{};
  CodewordBytes<kQCodewords> weighted{};
  CodewordBytes<kQCodewords> row{};
  for (std::size_t i = 0; i < kQDataBytes; ++i) {
    for (std::size_t d = 0; d < kQWords; ++d) std::memcpy(row.data() + 2 * d, area.data() + kQRowOffsets[i][d], 2);
    AddRow<kQCodewords>(row.data(), sum, weighted);
  }
  FinishParities<kQCodewords>(sum, weighted, parity);
}

void StoreEdc(RawSectorSpan sector, std::size_t from, std::size_t edc_at) {
  const std::uint32_t edc = ComputeEdc(std::span<const std::uint8_t>(sector).subspan(from, edc_at - from));
  for (std::size_t i = 0; i < L::kEdcBytes; ++i) sector[edc_at + i] = static_cast<std::uint8_t>(edc >> (8 * i));
}

constexpr std::uint8_t ToBcd(std::uint64_t value) {
  return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

}  // namespace

std::uint32_t ComputeEdc(std::span<const std::uint8_t> bytes) {
  const auto& t = kEdcTables;
  std::uint32_t crc = 0;
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 8; left -= 8, at += 8) {
    const std::uint32_t low = LoadLe32(at) ^ crc;
    const std::uint32_t high = LoadLe32(at + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; left > 0; --left, ++at) crc = (crc >> 8) ^ t[0][(crc ^ *at) & 0xFF];
  return crc;
}

const SyncPattern& SectorSyncPattern() { return kSyncPattern; }

SectorAddressBytes SectorAddress(Lba lba) {
  const std::uint64_t address = std::uint64_t{lba} + kAddressLeadSectors;
  constexpr std::uint64_t kFramesPerSecond = 75;
  constexpr std::uint64_t kFramesPerMinute = 60 * kFramesPerSecond;
  return {ToBcd(address / kFramesPerMinute % 100), ToBcd(address / kFramesPerSecond % 60),
          ToBcd(address % kFramesPerSecond)};
}

void WriteSectorAddress(RawSectorSpan sector, Lba lba) {
  const SectorAddressBytes address = SectorAddress(lba);
  std::copy(address.begin(), address.end(), sector.begin() + L::kHeaderAt);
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

void WriteSectorParities(RawSectorSpan sector, HeaderInParity header) {
  ParityArea area;
  LoadArea(sector, header, area);
  std::uint8_t* p = area.data() + (L::kEccPAt - L::kHeaderAt);
  ComputeP(area, p);
  ComputeQ(area, sector.data() + L::kEccQAt);
  std::memcpy(sector.data() + L::kEccPAt, p, L::kEccPBytes);
}

void WriteSectorEccQ(RawSectorSpan sector, HeaderInParity header) {
  ParityArea area;
  LoadArea(sector, header, area);
  ComputeQ(area, sector.data() + L::kEccQAt);
}

void WriteSectorTail(RawSectorSpan sector) {
  StoreEdc(sector, L::kSubheaderAt, L::kEdcAt);
  // Form 1 parities leave the address out: they are computed as if the header were zero.
  WriteSectorParities(sector, HeaderInParity::kAsZero);
}

void WriteMode1SectorTail(RawSectorSpan sector) {
  StoreEdc(sector, L::kSyncAt, Mode1Layout::kEdcAt);
  std::fill_n(sector.begin() + Mode1Layout::kReservedAt, Mode1Layout::kReservedBytes, std::uint8_t{0});
  WriteSectorParities(sector, HeaderInParity::kAsStored);
}

void WriteForm2SectorEdc(RawSectorSpan sector) { StoreEdc(sector, L::kSubheaderAt, Mode2Form2Layout::kEdcAt); }

ParityCheck CheckSectorParities(ConstRawSectorSpan sector, HeaderInParity header) {
  ParityArea area;
  LoadArea(sector, header, area);
  std::array<std::uint8_t, L::kEccPBytes> p{};
  std::array<std::uint8_t, L::kEccQBytes> q{};
  ComputeP(area, p.data());
  ComputeQ(area, q.data());
  return {std::memcmp(p.data(), sector.data() + L::kEccPAt, p.size()) == 0,
          std::memcmp(q.data(), sector.data() + L::kEccQAt, q.size()) == 0};
}

RawSector BuildMode2Form1Sector(Lba lba, UserDataSpan user, std::uint8_t submode) {
  RawSector sector{};
  WriteSectorHeader(sector, lba, submode);
  std::copy(user.begin(), user.end(), sector.begin() + L::kUserDataAt);
  WriteSectorTail(sector);
  return sector;
}

}  // namespace disc
