#include "corvane/entd_store.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

struct AddressCase {
  std::int64_t event;
  std::int64_t slot;
  std::size_t offset;
  std::size_t file;
};

class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, EventAndSlotGiveTheStoreOffsetAndTheFile) {
  const AddressCase c = GetParam();
  EXPECT_EQ(SelectedUnitOffset(c.event, c.slot), c.offset);
  const auto unit = SelectedUnit(c.event, c.slot);
  ASSERT_TRUE(unit.has_value());
  EXPECT_EQ(EntityFileOf(unit->event), c.file);
  // The offset inside the entity file the event lives in.
  EXPECT_EQ(c.offset - kEntityFiles[c.file].store_offset, static_cast<std::size_t>(c.event % 128) * 640 + c.slot * 40);
}

INSTANTIATE_TEST_SUITE_P(Units, AddressTest,
                         ::testing::Values(AddressCase{0, 0, 0, 0}, AddressCase{0, 9, 360, 0},
                                           AddressCase{20, 3, 12'920, 0}, AddressCase{127, 0, 81'280, 0},
                                           AddressCase{128, 0, 81'920, 1}, AddressCase{256, 1, 163'880, 2},
                                           AddressCase{384, 0, 245'760, 3}, AddressCase{511, 15, 327'640, 3}));

TEST(SelectedUnitOffsetTest, IndicesOutsideTheListsGiveNoOffset) {
  const std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
  for (const auto& [event, slot] : std::initializer_list<std::pair<std::int64_t, std::int64_t>>{
           {-1, 0}, {512, 0}, {0, -1}, {0, 16}, {kFar, 0}, {0, kFar}, {-kFar, -kFar}}) {
    EXPECT_FALSE(SelectedUnitOffset(event, slot).has_value()) << event << ", " << slot;
  }
}

TEST(EntdStoreTest, StartsZeroAndHoldsTheFourFilesBackToBack) {
  EntdStore store;
  EXPECT_EQ(store.bytes().size(), 327'680u);
  EXPECT_TRUE(std::all_of(store.bytes().begin(), store.bytes().end(), [](std::uint8_t b) { return b == 0; }));
  store.file_bytes(1)[0] = 0x42;
  store.file_bytes(3)[kEntityFileBytes - 1] = 0x24;
  EXPECT_EQ(store.bytes()[0x14000], 0x42);
  EXPECT_EQ(store.bytes()[kStoreBytes - 1], 0x24);
}

TEST(EntdStoreTest, ReadsAndWritesOneRecordOnly) {
  EntdStore store;
  const UnitLocation unit = *SelectedUnit(511, 15);
  EntdUnit record{};
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i + 1);
  WriteUnit(store, unit, record);
  EXPECT_EQ(ReadUnit(store, unit), record);
  EXPECT_EQ(store.bytes()[327'640], 1);
  EXPECT_EQ(store.bytes()[327'639], 0);
}

}  // namespace
}  // namespace corvane
