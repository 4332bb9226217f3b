// Bitmaps exchanged with an independent reader and writer, ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include "toolkit/bitmap16.h"
#include "toolkit/byte_order.h"
#include "toolkit/file.h"
#include "toolkit/testing/imagemagick.h"
#include "toolkit/testing/temp_dir.h"
#include "demo/bmp_writer.h"
#include "unit_image_fixture.h"
#include "demo/demo_unit_image.h"
#include "unitimage/display_bitmap.h"
#include "unitimage/slot_table.h"
#include "unitimage/unit_image_command.h"

namespace unitimage {
namespace {

using testing::Bytes;

using toolkit::testing::DecodeWithImageMagick;
using toolkit::testing::HaveImageMagick;
using toolkit::testing::RunCommand;

std::string Quoted(const std::filesystem::path& path) { return toolkit::testing::ShellQuoted(path); }

int RunKessaUnitImage(const toolkit::cli::Arguments& args, std::string& err) {
  std::ostringstream out, errors;
  const int code = cli::RunUnitImageCommand(args, {out, errors});
  err = errors.str();
  return code;
}

class ImageMagickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's identify and convert are not available";
    ASSERT_TRUE(toolkit::WriteWholeFile(bin_, demo::BuildDemoUnitImageFile()).ok());
  }

  toolkit::testing::TempDir dir_;
  std::filesystem::path bin_ = dir_ / "unit.bin";
};

// Each exported pixel has the colour of its index in the unit image file, read straight
// from the sheet (low nibble = left pixel) and the palette of the choice.
TEST_F(ImageMagickTest, ExportedPicturesOpenAsFourBitPicturesWithTheSlotsColours) {
  for (const std::string format : {"bmp", "png"}) {
  SCOPED_TRACE(format);
  std::string err;
  ASSERT_EQ(RunKessaUnitImage({"export", bin_.string(), (dir_ / format).string(), "--palette", "3", "--format", format}, err), 0)
      << err;
  const Bytes sheet = toolkit::ReadWholeFile(bin_).value();

  const struct {
    std::size_t number;
    std::uint32_t paletteOffset;
  } cases[] = {{0, 0xF000}, {61, 0xF7A0}, {62, 0xFA40}, {71, 0xF9E0}, {78, 0xFDC0}, {81, 0xFEE0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const UnitSlot& slot = kSlotTable[c.number];
    std::string name = testing::ExportedName(c.number);
    name.replace(name.size() - 3, 3, format);
    const auto path = dir_ / format / name;
    // A PNG's depth and colour type as stored: 4-bit indexed.
    const std::string depth = format == "bmp" ? "%z" : "%[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig]";
    const auto shape = RunCommand("identify -format '%m %w %h " + depth + "' " + Quoted(path));
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(*shape, (format == "bmp" ? "BMP3 " : "PNG ") + std::to_string(slot.width) + " " + std::to_string(slot.height) +
                          (format == "bmp" ? " 4" : " 4 3"));

    const Bytes rgb = DecodeWithImageMagick(path);
    ASSERT_EQ(rgb.size(), 3u * slot.width * slot.height);
    for (std::uint32_t y = 0; y < slot.height; ++y) {
      for (std::uint32_t x = 0; x < slot.width; ++x) {
        const std::uint8_t pair = sheet[slot.RowOffset(y) + x / 2];
        const unsigned index = x % 2 == 0 ? pair & 15 : pair >> 4;
        const toolkit::Rgb expected = toolkit::FromGameColor(toolkit::read_le16(sheet, c.paletteOffset + 2 * index));
        const std::size_t at = 3 * (y * slot.width + x);
        ASSERT_EQ((toolkit::Rgb{rgb[at], rgb[at + 1], rgb[at + 2]}), expected) << "pixel " << x << ", " << y;
      }
    }
  }
  }
}

// A unit image file whose pixels follow the offsets and whose every palette holds 16
// different game colours (none with bit 15), so true-colour pictures index back exactly.
Bytes DistinctPaletteFile() {
  Bytes bytes = testing::PatternedFileBytes();
  for (std::size_t k = 0; k < (0xFF00 - 0xF000) / kPaletteBytes; ++k) {
    for (std::size_t i = 0; i < 16; ++i) {
      const auto word = static_cast<toolkit::GameColor>((i * 2 + k) % 32 | ((k * 3 + i) % 32) << 5 | (i * 7 % 16 + k % 16) << 10);
      toolkit::write_le16(bytes, 0xF000 + k * kPaletteBytes + 2 * i, word);
    }
  }
  return bytes;
}

// The file with the rectangles of some slots zeroed, and their palettes too when asked.
Bytes Cleared(Bytes bytes, std::span<const std::size_t> slots, bool palettes) {
  for (std::size_t number : slots) {
    const UnitSlot& slot = kSlotTable[number];
    for (std::uint32_t r = 0; r < slot.height; ++r) std::fill_n(bytes.begin() + slot.RowOffset(r), slot.rowBytes(), 0);
    if (palettes) std::fill_n(bytes.begin() + slot.paletteOffset, kPaletteBytes * slot.paletteCount, 0);
  }
  return bytes;
}

std::vector<std::size_t> AllSlots() {
  std::vector<std::size_t> all(kSlotCount);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

TEST_F(ImageMagickTest, PngExportThenImportGivesTheFileBackByteForByte) {
  const Bytes original = DistinctPaletteFile();
  ASSERT_TRUE(toolkit::WriteWholeFile(bin_, original).ok());
  for (const char* choice : {"1", "2", "3"}) {
    std::string err;
    ASSERT_EQ(RunKessaUnitImage({"export", bin_.string(), (dir_ / choice).string(), "--palette", choice, "--format", "png"}, err), 0)
        << err;
  }
  const auto target = dir_ / "cleared.bin";
  ASSERT_TRUE(toolkit::WriteWholeFile(target, Cleared(original, AllSlots(), true)).ok());
  for (const char* choice : {"1", "2", "3"}) {
    std::string err;
    ASSERT_EQ(RunKessaUnitImage({"import", target.string(), (dir_ / choice).string(), "--palette", choice}, err), 0) << err;
  }
  EXPECT_EQ(toolkit::ReadWholeFile(target).value(), original);
}

// Slots of each size and palette count.
constexpr std::size_t kSampleSlots[] = {0, 9, 59, 61, 62, 63, 78, 79, 81};

TEST_F(ImageMagickTest, TrueColourPicturesImageMagickWritesAreIndexedByTheSlotsPalette) {
  const Bytes original = DistinctPaletteFile();
  ASSERT_TRUE(toolkit::WriteWholeFile(bin_, original).ok());
  std::string err;
  ASSERT_EQ(RunKessaUnitImage({"export", bin_.string(), (dir_ / "png").string(), "--format", "png"}, err), 0) << err;
  const struct {
    const char* name;
    const char* prefix;
    const char* extension;
  } forms[] = {{"RGB PNG", "PNG24:", ".png"}, {"RGBA PNG", "PNG32:", ".png"}, {"24-bit BMP", "-type TrueColor BMP3:", ".bmp"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const auto target = dir_ / "target.bin";
    ASSERT_TRUE(toolkit::WriteWholeFile(target, Cleared(original, kSampleSlots, false)).ok());
    for (std::size_t number : kSampleSlots) {
      std::string name = testing::ExportedName(number);
      const auto made = dir_ / ("true" + std::string(form.extension));
      ASSERT_TRUE(toolkit::testing::Convert(Quoted(dir_ / "png" / name.replace(name.size() - 4, 4, ".png")) + " " + form.prefix +
                                            Quoted(made)));
      ASSERT_EQ(RunKessaUnitImage({"import", target.string(), std::to_string(number), made.string()}, err), 0) << err;
    }
    EXPECT_EQ(toolkit::ReadWholeFile(target).value(), original);
  }
}

TEST_F(ImageMagickTest, EightBitBitmapsUsingSixteenEntriesImportLikeFourBitOnes) {
  const Bytes original = DistinctPaletteFile();
  const auto target = dir_ / "target.bin";
  ASSERT_TRUE(toolkit::WriteWholeFile(target, Cleared(original, kSampleSlots, true)).ok());
  const UnitImageFile source = UnitImageFile::FromBytes(original, "original").value();
  for (std::size_t number : kSampleSlots) {
    const UnitSlot& slot = kSlotTable[number];
    DisplayBitmap display;
    ASSERT_TRUE(ShowSlot(source, number, 0, display).ok());
    const toolkit::Colors16 colors = display.colors();
    std::vector<toolkit::Rgb> table(colors.begin(), colors.end());
    table.resize(256, toolkit::Rgb{3, 2, 1});
    demo::IndexedPicture picture(static_cast<int>(slot.width), static_cast<int>(slot.height), 8, table);
    for (std::uint32_t y = 0; y < slot.height; ++y) {
      for (std::uint32_t x = 0; x < slot.width; ++x) {
        const std::uint8_t pair = original[slot.RowOffset(y) + x / 2];
        picture.Set(static_cast<int>(x), static_cast<int>(y), static_cast<std::uint8_t>(x % 2 == 0 ? pair & 15 : pair >> 4));
      }
    }
    const auto bmp = dir_ / "eight.bmp";
    ASSERT_TRUE(toolkit::WriteWholeFile(bmp, demo::EncodeBmp(picture)).ok());
    std::string err;
    ASSERT_EQ(RunKessaUnitImage({"import", target.string(), std::to_string(number), bmp.string()}, err), 0) << err;
  }
  // Only palette 1 of each sample slot was given back; the others stay cleared.
  Bytes expected = original;
  for (std::size_t number : kSampleSlots) {
    const UnitSlot& slot = kSlotTable[number];
    std::fill_n(expected.begin() + slot.paletteOffset + kPaletteBytes, kPaletteBytes * (slot.paletteCount - 1), 0);
  }
  Bytes got = toolkit::ReadWholeFile(target).value();
  EXPECT_EQ(got, expected);
}

// A picture in PPM form, which ImageMagick turns into a 16-colour bitmap.
Bytes PpmOf(const toolkit::testing::PixelPicture& picture, const toolkit::Colors16& colors) {
  const std::string header = "P6 " + std::to_string(picture.width) + " " + std::to_string(picture.height) + " 255\n";
  Bytes bytes(header.begin(), header.end());
  for (std::uint8_t index : picture.pixels) {
    bytes.insert(bytes.end(), {colors[index].red, colors[index].green, colors[index].blue});
  }
  return bytes;
}

TEST_F(ImageMagickTest, ImportsSixteenColourBitmapsMadeByImageMagick) {
  const struct {
    std::size_t number;
    const char* palette;
  } cases[] = {{0, "1"}, {62, "2"}, {80, "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const UnitSlot& slot = kSlotTable[c.number];
    const auto picture = toolkit::testing::AsymmetricPicture(static_cast<int>(slot.width), static_cast<int>(slot.height));
    const auto ppm = dir_ / "picture.ppm";
    const auto bmp = dir_ / "picture.bmp";
    ASSERT_TRUE(toolkit::WriteWholeFile(ppm, PpmOf(picture, toolkit::testing::DistinctColors())).ok());
    ASSERT_TRUE(RunCommand("convert " + Quoted(ppm) +
                           " -colors 16 -type Palette -depth 4 -define bmp:format=bmp3 BMP3:" + Quoted(bmp))
                    .has_value());
    const Bytes made = toolkit::ReadWholeFile(bmp).value();
    ASSERT_EQ(toolkit::ReadBitmap16Header(made).value().bits_per_pixel, 4u);

    std::string err;
    ASSERT_EQ(RunKessaUnitImage({"import", bin_.string(), std::to_string(c.number), bmp.string(), "--palette", c.palette}, err), 0)
        << err;

    // Every pixel shows ImageMagick's own colour of it, in the game's 5-bit channels.
    const Bytes rgb = DecodeWithImageMagick(bmp);
    ASSERT_EQ(rgb.size(), 3u * slot.width * slot.height);
    DisplayBitmap display;
    ASSERT_TRUE(ShowSlot(OpenUnitImageFile(bin_).value(), c.number, static_cast<PaletteChoice>(c.palette[0] - '1'), display).ok());
    const toolkit::Colors16 colors = display.colors();
    const auto pixels = display.pixels();
    for (std::uint32_t y = 0; y < slot.height; ++y) {
      for (std::uint32_t x = 0; x < slot.width; ++x) {
        const std::uint8_t pair = pixels[(slot.height - 1 - y) * slot.rowBytes() + x / 2];
        const unsigned index = x % 2 == 0 ? pair >> 4 : pair & 15;
        const std::size_t at = 3 * (y * slot.width + x);
        const toolkit::Rgb expected = toolkit::FromGameColor(toolkit::ToGameColor({rgb[at], rgb[at + 1], rgb[at + 2]}));
        ASSERT_EQ(colors[index], expected) << "pixel " << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace unitimage
