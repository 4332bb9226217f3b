// Showing slots as bitmaps and storing bitmaps and palettes into them.
#include <gtest/gtest.h>

#include <algorithm>

#include "toolkit/bitmap16.h"
#include "toolkit/byte_order.h"
#include "toolkit/file.h"
#include "toolkit/palette_file.h"
#include "toolkit/shared_texts.h"
#include "toolkit/testing/temp_dir.h"
#include "unit_image_fixture.h"
#include "unitimage/display_bitmap.h"
#include "unitimage/slot_store.h"

namespace unitimage {
namespace {

using testing::Bytes;
using testing::ToBytes;
using toolkit::testing::AsymmetricPicture;
using toolkit::testing::PixelPicture;

// A store into a slot: where its rows and the palette of the choice lie in the file.
struct StoreCase {
  std::size_t number;
  PaletteChoice choice;
  int width, height;
  std::uint32_t pixelOffset;
  std::uint32_t paletteOffset;
};

constexpr StoreCase kStoreCases[] = {
    {0, 0, 24, 40, 0x0000, 0xF000},  {9, 1, 24, 40, 0x006C, 0xF120},  {59, 0, 24, 40, 0x646C, 0xF760},
    {62, 2, 48, 48, 0x9400, 0xFA40}, {63, 1, 24, 40, 0x8018, 0xF7E0}, {72, 0, 48, 48, 0x9460, 0xFB80},
    {78, 1, 48, 48, 0xC400, 0xFDE0}, {79, 2, 48, 48, 0xC418, 0xFE20}, {81, 1, 48, 48, 0xC448, 0xFEE0},
};

std::string Describe(const StoreCase& c) {
  return "slot " + std::to_string(c.number) + " choice " + std::to_string(c.choice);
}

// The file bytes after storing the picture and colours: its rows at 128-byte steps and
// the 16 colour words at the palette offset, every other byte as before.
Bytes ExpectedAfterStore(Bytes bytes, const StoreCase& c, const PixelPicture& picture,
                         const toolkit::Colors16& colors) {
  const Bytes rows = picture.GameOrder();
  const std::size_t rowBytes = static_cast<std::size_t>(c.width / 2);
  for (int r = 0; r < c.height; ++r) {
    std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(r * rowBytes), rowBytes,
                bytes.begin() + c.pixelOffset + 128 * r);
  }
  for (std::size_t k = 0; k < colors.size(); ++k) {
    toolkit::write_le16(bytes, c.paletteOffset + 2 * k, toolkit::ToGameColor(colors[k]));
  }
  return bytes;
}

TEST(StoreBitmapInSlotTest, ChangesExactlyTheSlotsRowsAndItsCurrentPalette) {
  for (const StoreCase& c : kStoreCases) {
    SCOPED_TRACE(Describe(c));
    UnitImageFile file = testing::PatternedFile();
    const Bytes before = ToBytes(file.bytes());
    const PixelPicture picture = AsymmetricPicture(c.width, c.height);
    const toolkit::Colors16 colors = testing::ExactColors();

    ASSERT_TRUE(StoreBitmapInSlot(file, c.number, c.choice, testing::BitmapFile(picture, colors)).ok());
    EXPECT_EQ(ToBytes(file.bytes()), ExpectedAfterStore(before, c, picture, colors));
  }
}

// The store and the display meet: the display shows the stored picture in bitmap order
// with the stored colours, under a header of the slot's size.
TEST(ShowSlotTest, ShowsAStoredPictureWithItsColours) {
  for (const StoreCase& c : kStoreCases) {
    SCOPED_TRACE(Describe(c));
    UnitImageFile file = testing::PatternedFile();
    const PixelPicture picture = AsymmetricPicture(c.width, c.height);
    ASSERT_TRUE(StoreBitmapInSlot(file, c.number, c.choice, testing::BitmapFile(picture, testing::ExactColors())).ok());

    DisplayBitmap display;
    ASSERT_TRUE(ShowSlot(file, c.number, c.choice, display).ok());
    EXPECT_EQ(display.width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(display.height, static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(ToBytes(display.pixels()), picture.BitmapOrder());
    EXPECT_EQ(display.colors(), testing::ExactColors());

    const std::span<const std::uint8_t> block(display.block);
    EXPECT_EQ(toolkit::read_le32(block, 0), 40u);
    EXPECT_EQ(toolkit::read_le32(block, 4), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(toolkit::read_le32(block, 8), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(toolkit::read_le16(block, 12), 1u);
    EXPECT_EQ(toolkit::read_le16(block, 14), 4u);
    EXPECT_TRUE(std::all_of(block.begin() + 16, block.begin() + 40, [](std::uint8_t b) { return b == 0; }));
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(block[40 + 4 * k + 3], 0) << "reserved byte " << k;
  }
}

// Rows of 0x10: the left pixel of each pair (low nibble) is colour 0, the right one 1.
TEST(ShowSlotTest, SplitsEachByteIntoTwoPixelsLeftFromTheLowNibble) {
  Bytes bytes = testing::PatternedFileBytes();
  for (std::uint32_t r = 0; r < 40; ++r) std::fill_n(bytes.begin() + 128 * r, 12, std::uint8_t{0x10});
  const UnitImageFile file = UnitImageFile::FromBytes(bytes, "rows").value();

  DisplayBitmap display;
  ASSERT_TRUE(ShowSlot(file, 0, 0, display).ok());
  ASSERT_EQ(display.pixels().size(), 480u);
  EXPECT_TRUE(std::all_of(display.pixels().begin(), display.pixels().end(), [](std::uint8_t b) { return b == 0x01; }));
  const toolkit::Colors16 colors = display.colors();
  for (std::size_t k = 0; k < 16; ++k) {
    EXPECT_EQ(colors[k], toolkit::FromGameColor(toolkit::read_le16(bytes, 0xF000 + 2 * k))) << "colour " << k;
  }
}

TEST(ShowSlotTest, KeepsTheDisplayForASlotOrChoiceThatDoesNotExist) {
  const UnitImageFile file = testing::PatternedFile();
  DisplayBitmap display;
  ASSERT_TRUE(ShowSlot(file, 62, 1, display).ok());
  const DisplayBitmap shown = display;

  EXPECT_FALSE(ShowSlot(file, 82, 0, display).ok());
  EXPECT_FALSE(ShowSlot(file, 78, 2, display).ok());
  EXPECT_EQ(display.block, shown.block);
  EXPECT_EQ(display.width, 48u);
  EXPECT_EQ(display.height, 48u);
}

struct RefusalCase {
  const char* what;
  std::size_t number;
  Bytes bitmap;
  std::string_view message;
};

TEST(StoreBitmapInSlotTest, RefusesBitmapsOfTheWrongShapeAndChangesNothing) {
  Bytes cutShort = testing::BitmapFile(AsymmetricPicture(24, 40), testing::ExactColors());
  cutShort.pop_back();
  const RefusalCase cases[] = {
      {"24 x 40 on a 48 x 48 slot", 62, testing::BitmapFileWithHeader(24, 40, 4), "幅48ピクセルのBMPを読み込んでください。"},
      {"48 x 48 on a 24 x 40 slot", 0, testing::BitmapFileWithHeader(48, 48, 4), "幅24ピクセルのBMPを読み込んでください。"},
      {"one row too many", 0, testing::BitmapFileWithHeader(24, 41, 4), "高さ40ピクセルのBMPを読み込んでください。"},
      {"stored top-down", 81, testing::BitmapFileWithHeader(48, -48, 4), "高さ48ピクセルのBMPを読み込んでください。"},
      {"8 bits per pixel", 62, testing::BitmapFileWithHeader(48, 48, 8), "16色のBMPをお願いします。"},
      {"one pixel byte missing", 0, cutShort, toolkit::kBrokenBitmapMessage},
      {"header cut off", 0, Bytes{0x42, 0x4D, 0, 0}, toolkit::kBrokenBitmapMessage},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    UnitImageFile file = testing::PatternedFile();
    const toolkit::PictureStatus stored = StoreBitmapInSlot(file, c.number, 0, c.bitmap);
    ASSERT_NE(stored.refused(), nullptr);
    EXPECT_EQ(RefusalMessage(*stored.refused(), &BitmapForSlot(kSlotTable[c.number])), c.message);
    EXPECT_EQ(RefusalCaption(*stored.refused()), "error");
    EXPECT_EQ(ToBytes(file.bytes()), testing::PatternedFileBytes());
  }
}

TEST(StorePaletteInSlotTest, WritesTheColoursIntoTheCurrentPaletteOnly) {
  for (const StoreCase& c : kStoreCases) {
    SCOPED_TRACE(Describe(c));
    UnitImageFile file = testing::PatternedFile();
    Bytes expected = testing::PatternedFileBytes();
    const toolkit::Colors16 colors = toolkit::testing::DistinctColors();  // low bits dropped on the way
    for (std::size_t k = 0; k < colors.size(); ++k) {
      toolkit::write_le16(expected, c.paletteOffset + 2 * k, toolkit::ToGameColor(colors[k]));
    }
    ASSERT_TRUE(StorePaletteInSlot(file, c.number, c.choice, testing::PaletteFile(colors)).ok());
    EXPECT_EQ(ToBytes(file.bytes()), expected);
  }
}

TEST(StorePaletteInSlotTest, RefusesFilesThatAreNotPalettesAndChangesNothing) {
  Bytes cutShort = testing::PaletteFile(testing::ExactColors());
  cutShort.pop_back();
  const struct {
    const char* what;
    Bytes palette;
    std::string_view message;
  } cases[] = {
      {"lower-case signature", testing::PaletteFile(testing::ExactColors(), "edge"), "未対応のパレットです。"},
      {"other signature", testing::PaletteFile(testing::ExactColors(), "RIFF"), "未対応のパレットです。"},
      {"last colour cut off", cutShort, toolkit::kBrokenPaletteMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UnitImageFile file = testing::PatternedFile();
    const toolkit::PictureStatus stored = StorePaletteInSlot(file, 62, 1, c.palette);
    ASSERT_NE(stored.refused(), nullptr);
    EXPECT_EQ(RefusalMessage(*stored.refused(), nullptr), c.message);
    EXPECT_EQ(RefusalCaption(*stored.refused()), "エラー");
    EXPECT_EQ(ToBytes(file.bytes()), testing::PatternedFileBytes());
  }
}

TEST(StoreInSlotTest, RefusesSlotsAndChoicesThatDoNotExist) {
  UnitImageFile file = testing::PatternedFile();
  const Bytes bitmap = testing::BitmapFile(AsymmetricPicture(48, 48), testing::ExactColors());
  const Bytes palette = testing::PaletteFile(testing::ExactColors());
  EXPECT_EQ(StoreBitmapInSlot(file, 82, 0, bitmap).error().code, toolkit::ErrorCode::OutOfRange);
  EXPECT_EQ(StoreBitmapInSlot(file, 80, 2, bitmap).error().code, toolkit::ErrorCode::OutOfRange);
  EXPECT_EQ(StorePaletteInSlot(file, 82, 0, palette).error().code, toolkit::ErrorCode::OutOfRange);
  EXPECT_EQ(StorePaletteInSlot(file, 78, 2, palette).error().code, toolkit::ErrorCode::OutOfRange);
  EXPECT_EQ(ToBytes(file.bytes()), testing::PatternedFileBytes());
}

class SaveSlotBitmapTest : public ::testing::Test {
 protected:
  toolkit::testing::TempDir dir_;
};

// A saved slot stored back into an untouched copy changes nothing but bit 15 of its
// colours: the bitmap holds exactly the slot's pixels and the palette of the choice.
TEST_F(SaveSlotBitmapTest, WritesBitmapsThatStoreBackUnchanged) {
  for (const StoreCase& c : kStoreCases) {
    SCOPED_TRACE(Describe(c));
    const UnitImageFile file = testing::PatternedFile();
    DisplayBitmap display;
    ASSERT_TRUE(ShowSlot(file, c.number, c.choice, display).ok());
    const auto path = dir_ / "slot.bmp";
    ASSERT_TRUE(SaveSlotBitmap(display, path).ok());

    const Bytes saved = toolkit::ReadWholeFile(path).value();
    EXPECT_EQ(saved.size(), c.width == 24 ? 598u : 1270u);
    EXPECT_EQ(saved, EncodeSlotBitmap(display).value());
    UnitImageFile copy = testing::PatternedFile();
    ASSERT_TRUE(StoreBitmapInSlot(copy, c.number, c.choice, saved).ok());
    Bytes expected = ToBytes(file.bytes());
    for (std::size_t k = 0; k < 16; ++k) expected[c.paletteOffset + 2 * k + 1] &= 0x7F;  // bit 15 is written as 0
    EXPECT_EQ(ToBytes(copy.bytes()), expected);
  }
}

TEST_F(SaveSlotBitmapTest, WritesTheColoursOfTheLatestChoice) {
  const UnitImageFile file = testing::PatternedFile();
  DisplayBitmap display;
  ASSERT_TRUE(ShowSlot(file, 62, 0, display).ok());
  ASSERT_TRUE(ShowSlot(file, 62, 1, display).ok());
  const auto path = dir_ / "slot62.bmp";
  ASSERT_TRUE(SaveSlotBitmap(display, path).ok());

  auto colors = toolkit::ReadBitmap16Colors(toolkit::ReadWholeFile(path).value());
  ASSERT_TRUE(colors.ok());
  const Bytes bytes = testing::PatternedFileBytes();
  for (std::size_t k = 0; k < 16; ++k) {
    EXPECT_EQ((*colors)[k], toolkit::FromGameColor(toolkit::read_le16(bytes, 0xFA20 + 2 * k))) << "colour " << k;
  }
}

TEST_F(SaveSlotBitmapTest, RefusesBeforeAnySlotIsShownAndReportsUnwritablePaths) {
  const auto path = dir_ / "none.bmp";
  EXPECT_FALSE(SaveSlotBitmap(DisplayBitmap{}, path).ok());
  EXPECT_FALSE(std::filesystem::exists(path));

  DisplayBitmap display;
  ASSERT_TRUE(ShowSlot(testing::PatternedFile(), 0, 0, display).ok());
  EXPECT_EQ(SaveSlotBitmap(display, dir_ / "missing" / "slot.bmp").error().code, toolkit::ErrorCode::OpenFailed);
}

}  // namespace
}  // namespace unitimage
