// Checks built sectors against the ECMA-130 equations, evaluated here in their own form
// (16-bit words, the P columns and Q diagonals of the matrix) rather than the encoder's.
#include "disc/sectors/sector_ecc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace disc {
namespace {

constexpr std::size_t kUser = RawSectorLayout::kUserDataBytes;

// Plain shift-and-add multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b) {
  unsigned product = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (b & (1u << bit)) product ^= static_cast<unsigned>(a) << bit;
  }
  for (int bit = 15; bit >= 8; --bit) {
    if (product & (1u << bit)) product ^= 0x11Du << (bit - 8);
  }
  return static_cast<std::uint8_t>(product);
}

std::uint8_t GfPower(std::uint8_t base, std::size_t exponent) {
  std::uint8_t result = 1;
  for (std::size_t i = 0; i < exponent; ++i) result = GfMultiply(result, base);
  return result;
}

// Syndromes S0 and S1 of a codeword: sum c_i alpha^(k (n - 1 - i)) for k = 0 and 1.
bool SyndromesVanish(const std::vector<std::uint8_t>& codeword) {
  const std::size_t n = codeword.size();
  std::uint8_t s0 = 0;
  std::uint8_t s1 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    s0 ^= codeword[i];
    s1 ^= GfMultiply(codeword[i], GfPower(2, n - 1 - i));
  }
  return s0 == 0 && s1 == 0;
}

// Byte `plane` (0 = first byte) of word w of the sector counted from the header, with the
// header taken as zero as Form 1 requires (Mode 1 counts it as stored).
std::uint8_t WordByte(const RawSector& sector, std::size_t word, std::size_t plane, bool header_as_zero) {
  const std::size_t at = 12 + 2 * word + plane;
  return at < 16 && header_as_zero ? 0 : sector[at];
}

// Counts the P and Q codewords whose syndromes do not vanish.
int FailingCodewords(const RawSector& sector, bool header_as_zero = true) {
  int failing = 0;
  for (std::size_t plane = 0; plane < 2; ++plane) {
    for (std::size_t column = 0; column < 43; ++column) {  // P: 24 data words + 2 parity
      std::vector<std::uint8_t> codeword;
      for (std::size_t row = 0; row < 26; ++row) codeword.push_back(WordByte(sector, 43 * row + column, plane, header_as_zero));
      if (!SyndromesVanish(codeword)) ++failing;
    }
    for (std::size_t diagonal = 0; diagonal < 26; ++diagonal) {  // Q: 43 words + 2 parity
      std::vector<std::uint8_t> codeword;
      for (std::size_t i = 0; i < 43; ++i) {
        codeword.push_back(WordByte(sector, (44 * i + 43 * diagonal) % 1118, plane, header_as_zero));
      }
      codeword.push_back(WordByte(sector, 1118 + diagonal, plane, header_as_zero));
      codeword.push_back(WordByte(sector, 1144 + diagonal, plane, header_as_zero));
      if (!SyndromesVanish(codeword)) ++failing;
    }
  }
  return failing;
}

// The EDC polynomial multiplied out from its two factors, carry-less.
std::uint64_t EdcPolynomial() {
  const std::uint64_t a = (1ull << 16) | (1ull << 15) | (1ull << 2) | 1;
  const std::uint64_t b = (1ull << 16) | (1ull << 2) | (1ull << 1) | 1;
  std::uint64_t product = 0;
  for (int bit = 0; bit <= 16; ++bit) {
    if (b & (1ull << bit)) product ^= a << bit;
  }
  return product;
}

// Bit-at-a-time CRC, least significant bit of each byte first.
std::uint32_t BitwiseEdc(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t reversed = 0;
  const std::uint64_t polynomial = EdcPolynomial();
  for (int bit = 0; bit < 32; ++bit) {
    if (polynomial & (1ull << bit)) reversed |= 1u << (31 - bit);
  }
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ reversed : crc >> 1;
  }
  return crc;
}

// The EDC stored at edc_at against bytes [from, edc_at); Form 1 by default.
bool EdcMatches(const RawSector& sector, std::size_t from = 16, std::size_t edc_at = 2072) {
  const std::uint32_t stored = static_cast<std::uint32_t>(sector[edc_at]) | sector[edc_at + 1] << 8 |
                               sector[edc_at + 2] << 16 | static_cast<std::uint32_t>(sector[edc_at + 3]) << 24;
  return stored == BitwiseEdc(sector.data() + from, edc_at - from);
}

struct UserDataCase {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

std::vector<UserDataCase> UserDataCases() {
  std::vector<std::uint8_t> zeros(kUser, 0);
  std::vector<std::uint8_t> ones(kUser, 0xFF);
  std::vector<std::uint8_t> noise(kUser);
  std::uint32_t state = 12345;
  for (auto& byte : noise) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  std::vector<std::uint8_t> single(kUser, 0);
  single[777] = 0x5A;
  return {{"zeros", zeros}, {"ones", ones}, {"noise", noise}, {"single", single}};
}

class SectorEccTest : public ::testing::TestWithParam<UserDataCase> {};

TEST_P(SectorEccTest, TailSatisfiesEdcAndParityEquations) {
  const auto& user = GetParam().bytes;
  for (const Lba lba : {Lba{0}, Lba{16}, Lba{60353}, Lba{230150}}) {
    const RawSector sector =
        BuildMode2Form1Sector(lba, UserDataSpan(user.data(), kUser), kSubmodeData);
    EXPECT_TRUE(EdcMatches(sector)) << "lba " << lba;
    EXPECT_EQ(FailingCodewords(sector), 0) << "lba " << lba;
    EXPECT_TRUE(std::equal(user.begin(), user.end(), sector.begin() + 24));
  }
}

TEST_P(SectorEccTest, ChangedByteOutsideHeaderIsDetected) {
  const auto& user = GetParam().bytes;
  const RawSector good = BuildMode2Form1Sector(1000, UserDataSpan(user.data(), kUser), kSubmodeData);
  // Subheader, user data (first, middle, last), EDC, first and last P byte, first and last Q byte.
  for (const std::size_t at : {16u, 22u, 24u, 1300u, 2071u, 2072u, 2076u, 2247u, 2248u, 2351u}) {
    RawSector bad = good;
    bad[at] ^= 0x01;
    EXPECT_GT(FailingCodewords(bad), 0) << "byte " << at;
    if (at < 2072) {
      EXPECT_FALSE(EdcMatches(bad)) << "byte " << at;
    }
  }
}

// Mode 1: the EDC covers sync and header, eight zero bytes follow, the parities count the
// header as stored. Form 2: one EDC over subheader and 2324 bytes of user data.
TEST_P(SectorEccTest, Mode1TailAndForm2EdcSatisfyTheirEquations) {
  const auto& user = GetParam().bytes;
  RawSector mode1{};
  WriteSectorHeader(mode1, 4321, kSubmodeData);
  mode1[15] = 1;
  std::copy(user.begin(), user.end(), mode1.begin() + 16);
  std::fill(mode1.begin() + 2064, mode1.end(), std::uint8_t{0xEE});
  WriteMode1SectorTail(mode1);
  EXPECT_TRUE(std::equal(user.begin(), user.end(), mode1.begin() + 16));
  EXPECT_TRUE(EdcMatches(mode1, 0, 2064));
  EXPECT_TRUE(std::all_of(mode1.begin() + 2068, mode1.begin() + 2076, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(FailingCodewords(mode1, /*header_as_zero=*/false), 0);
  EXPECT_GT(FailingCodewords(mode1, /*header_as_zero=*/true), 0);

  RawSector form2{};
  WriteSectorHeader(form2, 4321, 0x20);
  for (std::size_t i = 24; i < 2348; ++i) form2[i] = user[i % kUser] ^ static_cast<std::uint8_t>(i);
  WriteForm2SectorEdc(form2);
  EXPECT_TRUE(EdcMatches(form2, 16, 2348));
}

// The check recomputes without writing and tells P from Q: Q covers P, so a changed P byte
// fails both, a changed Q byte only Q.
TEST_P(SectorEccTest, ParityCheckTellsWhichParityFails) {
  const auto& user = GetParam().bytes;
  const RawSector good = BuildMode2Form1Sector(777, UserDataSpan(user.data(), kUser), kSubmodeData);
  const struct {
    std::size_t at;  // byte changed, or past the sector for none
    bool p, q;
  } cases[] = {{2352, true, true}, {12, true, true}, {15, true, true},  {16, false, false},
               {1000, false, false}, {2076, false, false}, {2247, false, false}, {2248, true, false},
               {2351, true, false}};
  for (const auto& c : cases) {
    RawSector sector = good;
    if (c.at < sector.size()) sector[c.at] ^= 0x40;
    const RawSector before = sector;
    const ParityCheck check = CheckSectorParities(sector, HeaderInParity::kAsZero);
    EXPECT_EQ(check.p_matches, c.p) << "byte " << c.at;
    EXPECT_EQ(check.q_matches, c.q) << "byte " << c.at;
    EXPECT_EQ(check.p_matches && check.q_matches, FailingCodewords(sector) == 0) << "byte " << c.at;
    EXPECT_EQ(sector, before);
  }
  RawSector mode1 = good;
  mode1[15] = 1;
  WriteMode1SectorTail(mode1);
  const ParityCheck as_stored = CheckSectorParities(mode1, HeaderInParity::kAsStored);
  EXPECT_TRUE(as_stored.p_matches && as_stored.q_matches);
  const ParityCheck as_zero = CheckSectorParities(mode1, HeaderInParity::kAsZero);
  EXPECT_FALSE(as_zero.p_matches || as_zero.q_matches);
}

INSTANTIATE_TEST_SUITE_P(UserData, SectorEccTest, ::testing::ValuesIn(UserDataCases()),
                         [](const ::testing::TestParamInfo<UserDataCase>& param_info) {
                           return param_info.param.name;
                         });

TEST(SectorEcc, EdcPolynomialAndCrcProperty) {
  EXPECT_EQ(EdcPolynomial(), 0x1'8001'801Bull);
  const std::vector<std::uint8_t> text{'K', 'E', 'S', 'S', 'A', 0x00, 0xFF, 0x80};
  const std::uint32_t edc = ComputeEdc(text);
  EXPECT_EQ(edc, BitwiseEdc(text.data(), text.size()));
  std::vector<std::uint8_t> with_edc = text;
  for (int i = 0; i < 4; ++i) with_edc.push_back(static_cast<std::uint8_t>(edc >> (8 * i)));
  EXPECT_EQ(ComputeEdc(with_edc), 0u);  // a message followed by its CRC leaves no remainder
  EXPECT_EQ(ComputeEdc({}), 0u);
}

TEST(SectorEcc, HeaderCarriesSyncAddressModeAndSubheader) {
  struct AddressCase {
    Lba lba;
    std::uint8_t minute, second, frame;
  };
  const AddressCase cases[] = {{0, 0x00, 0x02, 0x00},      {16, 0x00, 0x02, 0x16},
                               {74, 0x00, 0x02, 0x74},     {75, 0x00, 0x03, 0x00},
                               {60353, 0x13, 0x26, 0x53}, {230150, 0x51, 0x10, 0x50}};
  const std::vector<std::uint8_t> user(kUser, 0);
  for (const auto& c : cases) {
    const RawSector sector = BuildMode2Form1Sector(c.lba, UserDataSpan(user.data(), kUser), kSubmodeEndOfFile);
    const std::vector<std::uint8_t> head(sector.begin(), sector.begin() + 24);
    const std::vector<std::uint8_t> expected{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0x00, c.minute, c.second, c.frame, 0x02,
                                             0x00, 0x00, 0x89, 0x00, 0x00, 0x00, 0x89, 0x00};
    EXPECT_EQ(head, expected) << "lba " << c.lba;
  }
}

TEST(SectorEcc, TailDoesNotDependOnTheAddress) {
  std::vector<std::uint8_t> user(kUser);
  for (std::size_t i = 0; i < kUser; ++i) user[i] = static_cast<std::uint8_t>(i * 7);
  const RawSector at_20 = BuildMode2Form1Sector(20, UserDataSpan(user.data(), kUser), kSubmodeData);
  RawSector moved = at_20;
  WriteSectorAddress(moved, 123456);
  EXPECT_EQ(FailingCodewords(moved), 0);
  EXPECT_TRUE(EdcMatches(moved));
  EXPECT_EQ(moved, BuildMode2Form1Sector(123456, UserDataSpan(user.data(), kUser), kSubmodeData));
  EXPECT_NE(moved, at_20);
}

TEST(SectorEcc, SubmodeIsCoveredByTheTail) {
  const std::vector<std::uint8_t> user(kUser, 0x11);
  const RawSector data = BuildMode2Form1Sector(30, UserDataSpan(user.data(), kUser), kSubmodeData);
  const RawSector last = BuildMode2Form1Sector(30, UserDataSpan(user.data(), kUser), kSubmodeEndOfFile);
  EXPECT_FALSE(std::equal(data.begin() + 2072, data.end(), last.begin() + 2072));
  EXPECT_EQ(FailingCodewords(last), 0);
  EXPECT_TRUE(EdcMatches(last));
}

}  // namespace
}  // namespace disc
