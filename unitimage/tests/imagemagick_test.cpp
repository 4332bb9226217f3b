// Bitmaps exchanged with an independent reader and writer, ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "toolkit/bitmap16.h"
#include "toolkit/byte_order.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"
#include "unit_image_fixture.h"
#include "demo/demo_unit_image.h"
#include "unitimage/display_bitmap.h"
#include "unitimage/slot_table.h"
#include "unitimage/unit_image_command.h"

namespace unitimage {
namespace {

using testing::Bytes;

// The standard output of a shell command that succeeded, or nothing.
std::optional<std::string> RunCommand(const std::string& command) {
#ifdef _WIN32
  (void)command;
  return std::nullopt;
#else
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  if (::pclose(pipe) != 0) return std::nullopt;
  return output;
#endif
}

std::string Quoted(const std::filesystem::path& path) {
  std::string quoted(1, '\'');
  quoted += path.string();
  quoted += '\'';
  return quoted;
}

// True when identify and convert are ImageMagick's, not a stand-in of the same name.
bool HaveImageMagick() {
  for (const char* tool : {"identify", "convert"}) {
    const auto version = RunCommand(std::string(tool) + " -version 2>/dev/null");
    if (!version || version->find("ImageMagick") == std::string::npos) return false;
  }
  return true;
}

// The picture as ImageMagick decodes it: 8-bit red, green, blue, top row first.
Bytes DecodeWithImageMagick(const std::filesystem::path& path) {
  const auto rgb = RunCommand("convert " + Quoted(path) + " -depth 8 rgb:-");
  EXPECT_TRUE(rgb.has_value()) << path;
  return rgb ? Bytes(rgb->begin(), rgb->end()) : Bytes{};
}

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
TEST_F(ImageMagickTest, ExportedBitmapsOpenAsFourBitPicturesWithTheSlotsColours) {
  std::string err;
  ASSERT_EQ(RunKessaUnitImage({"export", bin_.string(), (dir_ / "out").string(), "--palette", "3"}, err), 0) << err;
  const Bytes sheet = toolkit::ReadWholeFile(bin_).value();

  const struct {
    std::size_t number;
    std::uint32_t paletteOffset;
  } cases[] = {{0, 0xF000}, {61, 0xF7A0}, {62, 0xFA40}, {71, 0xF9E0}, {78, 0xFDC0}, {81, 0xFEE0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const UnitSlot& slot = kSlotTable[c.number];
    const auto path = dir_ / "out" / testing::ExportedName(c.number);
    const auto shape = RunCommand("identify -format '%m %w %h %z' " + Quoted(path));
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(*shape, "BMP3 " + std::to_string(slot.width) + " " + std::to_string(slot.height) + " 4");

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
