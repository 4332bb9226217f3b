// The demo battle units: valid for the editor, varied, and placed on distinct squares.
#include "demo/entd_fixture.h"

#include <gtest/gtest.h>

#include <set>

#include "toolkit/byte_order.h"

namespace demo {
namespace {

std::uint16_t Ability(const UnitRecord& r, std::size_t at) { return toolkit::read_le16(r, at); }

bool IsAbility(std::uint16_t v) { return v == 0 || (v >= 0x1A1 && v <= 0x1FF); }

TEST(DemoUnits, EveryEventHasFriendsAndEnemiesOnDistinctSquares) {
  for (std::uint32_t e = 0; e < kEventCount; ++e) {
    SCOPED_TRACE("event " + std::to_string(e));
    std::set<std::pair<int, int>> squares;
    int friends = 0;
    int enemies = 0;
    for (std::uint32_t n = 0; n < kSlotsPerEvent; ++n) {
      const UnitRecord r = DemoUnitRecord(e, n);
      if (!DemoSlotUsed(e, n)) {
        EXPECT_EQ(r, UnitRecord{}) << "slot " << n;
        continue;
      }
      EXPECT_NE(r[0x00], 0) << "slot " << n;
      EXPECT_LT(r[0x19], 18);
      EXPECT_LT(r[0x1A], 18);
      EXPECT_TRUE(squares.insert({r[0x19], r[0x1A]}).second) << "slot " << n << " shares a square";
      const bool enemy = (r[0x18] & 0x10) != 0;
      EXPECT_EQ(enemy, DemoSlotIsEnemy(e, n));
      (enemy ? enemies : friends) += 1;
      EXPECT_EQ(r[0x20] | r[0x21] << 8, static_cast<int>(e));
      EXPECT_EQ(r[0x22], n);
    }
    EXPECT_GE(friends, 1);
    EXPECT_GE(enemies, 1);
  }
}

TEST(DemoUnits, FieldsStayInTheEditorsDomains) {
  for (std::uint32_t e = 0; e < kEventCount; ++e) {
    for (std::uint32_t n = 0; n < kSlotsPerEvent; ++n) {
      if (!DemoSlotUsed(e, n)) continue;
      const UnitRecord r = DemoUnitRecord(e, n);
      SCOPED_TRACE("event " + std::to_string(e) + " slot " + std::to_string(n));
      const int sex = r[0x01] & 0xE0;
      EXPECT_TRUE(sex == 0x80 || sex == 0x40 || sex == 0x20);
      EXPECT_TRUE((r[0x04] >= 1 && r[0x04] <= 12) || r[0x04] == 0xFE);
      EXPECT_TRUE((r[0x05] >= 1 && r[0x05] <= 31) || r[0x05] == 0xFE);
      EXPECT_TRUE(r[0x06] <= 100 || r[0x06] == 0xFE);
      EXPECT_TRUE(r[0x07] <= 100 || r[0x07] == 0xFE);
      EXPECT_LE(r[0x08], 19);
      EXPECT_LE(r[0x09], 8);
      for (const std::size_t at : {0x0Cu, 0x0Eu, 0x10u}) EXPECT_TRUE(IsAbility(Ability(r, at))) << at;
      EXPECT_LE(r[0x17], 8);
      EXPECT_TRUE((r[0x1B] & 0x7F) <= 3);
    }
  }
}

TEST(DemoUnits, FilesHoldTheirEventsInOrder) {
  struct Case {
    std::uint32_t event, slot;
  };
  for (const Case c : {Case{0, 0}, Case{127, 15}, Case{128, 0}, Case{300, 4}, Case{511, 15}}) {
    const std::vector<std::uint8_t> file = BuildEntdFile(c.event / 128);
    ASSERT_EQ(file.size(), 81'920u);
    const std::size_t at = (c.event % 128) * 640 + c.slot * 40;
    const UnitRecord expected = DemoUnitRecord(c.event, c.slot);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + static_cast<std::ptrdiff_t>(at)))
        << c.event << "/" << c.slot;
  }
  EXPECT_EQ(DemoUnitCount(511), 16u);  // the last record of the store is in use
  EXPECT_NE(DemoUnitRecord(511, 15)[0], 0);
  EXPECT_FALSE(DemoSlotUsed(3, 1));     // a gap among used slots
  EXPECT_TRUE(DemoSlotUsed(3, 2));
}

}  // namespace
}  // namespace demo
