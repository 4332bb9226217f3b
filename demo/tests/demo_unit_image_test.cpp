#include "demo/demo_unit_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "unitimage/display_bitmap.h"
#include "unitimage/unit_image_file.h"

namespace unitimage {
namespace {

// How many items equal an earlier one.
std::size_t CountRepeats(const std::vector<std::vector<std::uint8_t>>& items) {
  std::size_t repeats = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (items[i] == items[j]) {
        ++repeats;
        break;
      }
    }
  }
  return repeats;
}

// Every slot shows a picture of its own, and every palette it can show is its own too.
TEST(DemoUnitImageTest, EverySlotAndPaletteIsDistinct) {
  const auto bytes = demo::BuildDemoUnitImageFile();
  EXPECT_GE(bytes.size(), kMinimumFileBytes);
  const UnitImageFile file = UnitImageFile::FromBytes(bytes, "demo").value();

  std::vector<std::vector<std::uint8_t>> pictures;
  std::vector<std::vector<std::uint8_t>> palettes;  // colour tables
  for (std::size_t number = 0; number < kSlotCount; ++number) {
    for (PaletteChoice choice = 0; choice < kSlotTable[number].paletteCount; ++choice) {
      DisplayBitmap display;
      ASSERT_TRUE(ShowSlot(file, number, choice, display).ok());
      if (choice == 0) pictures.emplace_back(display.pixels().begin(), display.pixels().end());
      const auto table = std::span(display.block).subspan(DisplayBitmapLayout::kColorTableAt,
                                                           DisplayBitmapLayout::kColorTableBytes);
      palettes.emplace_back(table.begin(), table.end());
    }
  }
  EXPECT_EQ(CountRepeats(pictures), 0u);
  EXPECT_EQ(CountRepeats(palettes), 0u);
}

}  // namespace
}  // namespace unitimage
