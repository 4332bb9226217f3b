#include "relocate/volume_structures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "toolkit/byte_order.h"

namespace relocate {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A primary volume descriptor laid out by ISO 9660 8.4: type 1, "CD001", version 1;
// path table size both-endian at 132, L tables at 140 and 144, M tables at 148 and 152.
Bytes Descriptor(std::uint32_t size_le, std::uint32_t size_be) {
  Bytes pvd(2048, 0);
  const std::uint8_t head[] = {1, 'C', 'D', '0', '0', '1', 1};
  std::copy(std::begin(head), std::end(head), pvd.begin());
  toolkit::write_le32(pvd, 132, size_le);
  toolkit::write_be32(pvd, 136, size_be);
  toolkit::write_le32(pvd, 140, 0x12);
  toolkit::write_le32(pvd, 144, 0x00010013);
  toolkit::write_be32(pvd, 148, 0x14);
  toolkit::write_be32(pvd, 152, 0x00020015);
  return pvd;
}

TEST(PathTablesTest, ReadsTheSizeAndTheFourLocationsInTheirByteOrders) {
  const auto tables = PathTablesOf(Descriptor(4097, 4097));
  ASSERT_TRUE(tables.has_value());
  EXPECT_EQ(tables->bytes, 4097u);
  EXPECT_EQ(tables->lbas, (std::array<disc::Lba, 4>{0x12, 0x00010013, 0x14, 0x00020015}));
}

TEST(PathTablesTest, HalvesOfTheSizeThatDisagreeGiveTheLarger) {
  EXPECT_EQ(PathTablesOf(Descriptor(10, 5000))->bytes, 5000u);
  EXPECT_EQ(PathTablesOf(Descriptor(5000, 10))->bytes, 5000u);
}

TEST(PathTablesTest, ASectorThatIsNoPrimaryDescriptorHasNone) {
  Bytes terminator = Descriptor(10, 10);
  terminator[0] = 255;
  Bytes other_standard = Descriptor(10, 10);
  other_standard[5] = '2';
  for (const Bytes& sector : {terminator, other_standard, Bytes(2048, 0), Bytes(100, 1)}) {
    EXPECT_FALSE(PathTablesOf(sector).has_value());
  }
}

TEST(FirstOverlapTest, TouchingIsNotOverlapping) {
  const ProtectedSpan spans[] = {{16, 2, "the volume descriptors"}, {23, 6, "the sprite directory"}};
  struct Case {
    disc::Lba lba;
    std::uint64_t sectors;
    std::string_view hit;  // empty: none
  };
  const Case cases[] = {
      {14, 2, ""}, {14, 3, "the volume descriptors"}, {17, 1, "the volume descriptors"}, {18, 5, ""},
      {18, 6, "the sprite directory"}, {28, 1, "the sprite directory"}, {29, 100, ""}, {16, 0, ""},
      {0, 1'000'000, "the volume descriptors"},
  };
  for (const Case& c : cases) {
    const auto hit = FirstOverlap(spans, c.lba, c.sectors);
    EXPECT_EQ(hit ? hit->what : std::string_view{}, c.hit) << c.lba << " +" << c.sectors;
  }
}

}  // namespace
}  // namespace relocate
