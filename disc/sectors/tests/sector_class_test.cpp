// Classes and faults of small hand-made sectors: a valid one of each kind, then one
// change at a time, with the tail recomputed where the change would otherwise break it too.
#include "disc/sectors/sector_class.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace disc {
namespace {

constexpr std::size_t kUser = RawSectorLayout::kUserDataBytes;
constexpr Lba kLba = 1000;  // header address 00:15:25 (1150 frames)

// A linear congruential generator, so a seed gives the same bytes on every run. Bits 16 to 23 of
// the state are used because the low bits of such a generator repeat after short periods.
std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

// Seeding the user data with lba makes sectors of different addresses differ in content and tail
// too, not just in the header.
RawSector Form1(Lba lba, std::uint8_t submode = kSubmodeData) {
  const auto user = Noise(kUser, lba);
  return BuildMode2Form1Sector(lba, UserDataSpan(user.data(), kUser), submode);
}

// Submode 0x20 is the Form 2 bit. Without with_edc the four EDC bytes keep the zeros of the fresh
// sector, which in this form stand for "no EDC".
RawSector Form2(Lba lba, bool with_edc) {
  RawSector sector{};
  WriteSectorHeader(sector, lba, 0x20);
  const auto user = Noise(Mode2Form2Layout::kUserDataBytes, lba + 7);
  std::copy(user.begin(), user.end(), sector.begin() + Mode2Form2Layout::kUserDataAt);
  if (with_edc) WriteForm2SectorEdc(sector);
  return sector;
}

// The header writer leaves a Mode 2 header, so the mode byte is overwritten and the user data then
// covers the place of the subheader. The tail comes last because its EDC and parities count the
// header and mode byte as they stand.
RawSector Mode1(Lba lba) {
  RawSector sector{};
  WriteSectorHeader(sector, lba, 0);
  sector[15] = 0x01;
  const auto user = Noise(kUser, lba + 3);
  std::copy(user.begin(), user.end(), sector.begin() + Mode1Layout::kUserDataAt);
  WriteMode1SectorTail(sector);
  return sector;
}

struct ClassCase {
  std::string name;
  // The position handed to ClassifySector; make may build the sector for another one to provoke an
  // address fault.
  Lba lba;
  std::function<RawSector()> make;
  SectorClass kind;
  SectorFaults faults;
};

std::vector<ClassCase> Cases() {
  // Works on its own copy, and flipping bits with a nonzero mask is sure to change the byte
  // whatever it held. The cases capture this lambda by value because they run after Cases has
  // returned.
  auto changed = [](RawSector sector, std::size_t at, std::uint8_t mask) {
    sector[at] ^= mask;
    return sector;
  };
  return {
      {"Form1Valid", kLba, [] { return Form1(kLba); }, SectorClass::kMode2Form1, 0},
      {"Form1SyncByte", kLba, [=] { return changed(Form1(kLba), 3, 0x10); }, SectorClass::kNotASector, kFaultSync},
      {"Form1ModeByte", kLba, [=] { return changed(Form1(kLba), 15, 0x01); }, SectorClass::kNotASector, kFaultMode},
      // Form 1 parities see the header as zero, so a wrong address is the only fault.
      {"Form1Minute", kLba, [=] { return changed(Form1(kLba), 12, 0x01); }, SectorClass::kMode2Form1, kFaultAddress},
      {"Form1Frame", kLba, [=] { return changed(Form1(kLba), 14, 0x01); }, SectorClass::kMode2Form1, kFaultAddress},
      {"Form1AddressOfAnotherSector", kLba, [] { return Form1(kLba + 1); }, SectorClass::kMode2Form1, kFaultAddress},
      {"Form1SubheaderCopies", kLba,
       [=] {
         // Byte 22 is the submode in the second subheader copy, whose first copy is at 18. The
         // recomputed tail agrees with the edited bytes, so only the mismatch between the copies
         // is left.
         RawSector s = changed(Form1(kLba), 22, 0x01);
         WriteSectorTail(s);
         return s;
       },
       SectorClass::kMode2Form1, kFaultSubheader},
      {"Form1Edc", kLba,
       [=] {
         // Byte 2073 lies in the EDC (2072 to 2075), which the parities cover. Recomputing them
         // over the wrong EDC leaves that as the only fault.
         RawSector s = changed(Form1(kLba), 2073, 0x04);
         WriteSectorParities(s, HeaderInParity::kAsZero);
         return s;
       },
       SectorClass::kMode2Form1, kFaultEdc},
      {"Form1EccP", kLba,
       [=] {
         // Byte 2100 is P parity, and Q covers P. Q is rewritten over the changed byte, or the
         // case would report both; the Q byte at 2300 in the next case needs no such repair, as P
         // does not cover it.
         RawSector s = changed(Form1(kLba), 2100, 0x80);
         WriteSectorEccQ(s, HeaderInParity::kAsZero);
         return s;
       },
       SectorClass::kMode2Form1, kFaultEccP},
      {"Form1EccQ", kLba, [=] { return changed(Form1(kLba), 2300, 0x02); }, SectorClass::kMode2Form1, kFaultEccQ},
      {"Form1UserDataEdited", kLba, [=] { return changed(Form1(kLba), 1000, 0x20); }, SectorClass::kMode2Form1,
       kFaultEdc | kFaultEccP | kFaultEccQ},
      {"Form2WithEdc", kLba, [] { return Form2(kLba, true); }, SectorClass::kMode2Form2, 0},
      {"Form2ZeroEdcMeansNone", kLba, [] { return Form2(kLba, false); }, SectorClass::kMode2Form2, 0},
      {"Form2WrongEdc", kLba, [=] { return changed(Form2(kLba, true), 2000, 0x01); }, SectorClass::kMode2Form2,
       kFaultEdc},
      {"Mode1Valid", kLba, [] { return Mode1(kLba); }, SectorClass::kMode1, 0},
      // Mode 1 covers its header with EDC and parities: recomputed, the address alone is wrong.
      {"Mode1Address", kLba,
       [=] {
         // Changes the seconds from 0x15 to 0x14.
         RawSector s = changed(Mode1(kLba), 13, 0x01);
         WriteMode1SectorTail(s);
         return s;
       },
       SectorClass::kMode1, kFaultAddress},
      {"Mode1AddressWithStaleTail", kLba, [=] { return changed(Mode1(kLba), 13, 0x01); }, SectorClass::kMode1,
       kFaultAddress | kFaultEdc | kFaultEccP | kFaultEccQ},
      {"Mode1ReservedByte", kLba, [=] { return changed(Mode1(kLba), 2070, 0x01); }, SectorClass::kMode1,
       kFaultEccP | kFaultEccQ},
      {"ZeroEdcAtSector12", 12,
       [] {
         // Clears the EDC and leaves the parities stale, yet no fault is expected: in sectors 12
         // to 15 a zero EDC makes a class of its own. The same edit at sector 16 below yields
         // three faults, which pins the upper end of that range.
         RawSector s = Form1(12);
         std::fill_n(s.begin() + 2072, 4, std::uint8_t{0});
         return s;
       },
       SectorClass::kZeroEdcSystemArea, 0},
      {"ZeroEdcForm2AtSector15", 15, [] { return Form2(15, false); }, SectorClass::kZeroEdcSystemArea, 0},
      {"ZeroEdcAtSector15WrongAddress", 15, [] { return Form2(14, false); }, SectorClass::kZeroEdcSystemArea,
       kFaultAddress},
      {"ZeroEdcAtSector16IsAFault", 16,
       [] {
         RawSector s = Form1(16);
         std::fill_n(s.begin() + 2072, 4, std::uint8_t{0});
         return s;
       },
       SectorClass::kMode2Form1, kFaultEdc | kFaultEccP | kFaultEccQ},
      {"ValidSectorAt12", 12, [] { return Form1(12); }, SectorClass::kMode2Form1, 0},
      {"Empty", kLba, [] { return RawSector{}; }, SectorClass::kEmpty, 0},
      {"AppendedWithZeroHeaderAndTail", kLba,
       [] {
         // One nonzero user data byte is enough to stop the sector counting as empty, and the
         // missing sync pattern then decides the class.
         RawSector s{};
         s[24 + 5] = 0x41;
         return s;
       },
       SectorClass::kNotASector, kFaultSync},
      {"OneByteInAHole", kLba,
       [] {
         // The very last byte of the sector, so a test for emptiness that stopped short of the end
         // would fail here.
         RawSector s{};
         s[2351] = 0x01;
         return s;
       },
       SectorClass::kNotASector, kFaultSync},
  };
}

class SectorClassTest : public ::testing::TestWithParam<ClassCase> {};

// Class names are compared rather than enum values, and faults as int, so that a failure prints
// something readable.
TEST_P(SectorClassTest, ClassAndFaults) {
  const ClassCase& c = GetParam();
  const RawSector sector = c.make();
  const SectorVerdict verdict = ClassifySector(sector, c.lba);
  EXPECT_EQ(SectorClassName(verdict.kind), SectorClassName(c.kind));
  EXPECT_EQ(static_cast<int>(verdict.faults), static_cast<int>(c.faults));
  EXPECT_EQ(verdict.faulty(), c.faults != 0);
}

// The case name becomes part of the test name, so each must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sectors, SectorClassTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ClassCase>& param_info) { return param_info.param.name; });

// The sectors that a rebuilt sector may copy its subheader from.
TEST(SectorClass, Form1DataSectorsWithAgreeingCopies) {
  EXPECT_TRUE(ClassifySector(Form1(kLba), kLba).form1_data);
  // The end-of-file submode, 0x89, still contains the data bit 0x08.
  EXPECT_TRUE(ClassifySector(Form1(kLba, kSubmodeEndOfFile), kLba).form1_data);
  EXPECT_TRUE(ClassifySector(Form1(kLba + 1), kLba).form1_data);  // a wrong address does not matter
  // Submode zero lacks the data bit, though the sector is otherwise well formed.
  EXPECT_FALSE(ClassifySector(Form1(kLba, 0x00), kLba).form1_data);
  RawSector copies = Form1(kLba);
  // Byte 20 opens the second subheader copy and no longer matches byte 16.
  copies[20] ^= 0x01;
  EXPECT_FALSE(ClassifySector(copies, kLba).form1_data);
  EXPECT_FALSE(ClassifySector(Form2(kLba, true), kLba).form1_data);
  EXPECT_FALSE(ClassifySector(Mode1(kLba), kLba).form1_data);
}

// Addresses run 150 sectors ahead in BCD and wrap after 99:59:74.
TEST(SectorClass, AddressIsTheLbaPlus150InBcd) {
  // Worked out by hand: 230150 + 150 = 230300 frames, which is 3070 seconds and 50 frames, or
  // 51:10:50. 449849 gives frame 449999, the last one before 100 minutes, and the next sector
  // starts again at zero.
  const struct {
    Lba lba;
    SectorAddressBytes address;
  } cases[] = {{0, {0x00, 0x02, 0x00}},          {74, {0x00, 0x02, 0x74}},      {75, {0x00, 0x03, 0x00}},
               {60353, {0x13, 0x26, 0x53}},     {230150, {0x51, 0x10, 0x50}}, {449849, {0x99, 0x59, 0x74}},
               {449850, {0x00, 0x00, 0x00}}};
  for (const auto& c : cases) {
    EXPECT_EQ(SectorAddress(c.lba), c.address) << c.lba;
    // One sector serves for every address, since the Form 1 tail does not depend on it. Patching
    // in the bytes from the table checks the classifier against them and not against
    // SectorAddress.
    RawSector sector = Form1(0);
    std::copy(c.address.begin(), c.address.end(), sector.begin() + 12);
    EXPECT_FALSE(ClassifySector(sector, c.lba).faulty()) << c.lba;
  }
}

}  // namespace
}  // namespace disc
