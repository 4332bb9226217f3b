// Reading BMP files of every depth: ImageMagick's files read to the picture it was
// given; damaged and unsupported ones are refused with their reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "picture_samples.h"
#include "pictures/bmp_read.h"
#include "toolkit/testing/temp_dir.h"

namespace pictures {
namespace {

using testing::Bytes;
using testing::RgbOfDecoded;

// Gives each test a small picture and a way to have ImageMagick write it as a BMP, so that the
// reader is tried on files another program made.
class BmpReadTest : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so Made can count on the tool being
  // there.
  void SetUp() override {
    if (!toolkit::testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not available";
  }

  // The picture of `colors` colours written by ImageMagick with the options (ending in
  // the format prefix); with 17 colours it takes 8 bits where 16 would fit in 4.
  Bytes Made(int colors, const std::string& options) {
    // Folds the indices into the colours asked for; with 2, only 0 and 1 remain. This changes
    // picture_ itself, so a later call in the same test starts from the folded indices.
    for (std::uint8_t& pixel : picture_.pixels) pixel = static_cast<std::uint8_t>(pixel % std::min(colors, 16));
    Bytes ppm_bytes = testing::PpmOf(picture_, testing::GameColors());
    if (colors > 16) {
      // Counting back three bytes a pixel from the end finds the first pixel without parsing the
      // PPM header.
      const std::size_t first_pixel = ppm_bytes.size() - picture_.pixels.size() * 3;
      ppm_bytes[first_pixel] = 1;
      ppm_bytes[first_pixel + 1] = 2;
      ppm_bytes[first_pixel + 2] = 3;
    }
    const auto ppm = dir_ / "in.ppm";
    bmp_ = dir_ / "out.bmp";
    EXPECT_TRUE(toolkit::WriteWholeFile(ppm, ppm_bytes).ok());
    EXPECT_TRUE(toolkit::testing::Convert(toolkit::testing::ShellQuoted(ppm) + " " + options + toolkit::testing::ShellQuoted(bmp_)));
    return toolkit::ReadWholeFile(bmp_).value();
  }

  // The last file Made wrote, kept so a test can have ImageMagick decode the same file for
  // comparison.
  std::filesystem::path bmp_;

  toolkit::testing::TempDir dir_;
  // An odd width makes row padding count: 13 eight-bit pixels are stored in 16 bytes. An
  // asymmetric picture shows up flipped or mirrored rows.
  toolkit::testing::PixelPicture picture_ = toolkit::testing::AsymmetricPicture(13, 7);
};

TEST_F(BmpReadTest, ReadsEachDepthImageMagickWrites) {
  const struct {
    const char* name;
    int colors;
    const char* options;
    std::uint16_t bits;
    bool indexed;
  } forms[] = {
      {"8-bit", 17, "-type Palette -depth 8 -compress None BMP3:", 8, true},
      {"1-bit", 2, "-type Palette -colors 2 -depth 1 BMP3:", 1, true},
      {"24-bit", 16, "-type TrueColor BMP3:", 24, false},
      {"32-bit", 16, "-alpha on -type TrueColorAlpha -define bmp:format=bmp4 BMP:", 32, false},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const Bytes file = Made(form.colors, form.options);
    // Confirms that ImageMagick really wrote the intended depth; otherwise the case could pass
    // while testing another one.
    ASSERT_EQ(ReadBmpHeader(file)->bits_per_pixel, form.bits);
    auto decoded = DecodeBmp(file);
    ASSERT_TRUE(decoded) << testing::Why(decoded);
    EXPECT_EQ(decoded->indexed, form.indexed);
    // Compared as RGB, so indexed and true-colour results meet the same expectation.
    EXPECT_EQ(RgbOfDecoded(*decoded), toolkit::testing::DecodeWithImageMagick(bmp_));
  }
}

TEST_F(BmpReadTest, TopDownRowsReadTheSamePicture) {
  Bytes file = Made(17, "-type Palette -depth 8 -compress None BMP3:");
  ASSERT_EQ(ReadBmpHeader(file)->bits_per_pixel, 8u);
  const Bytes expected = toolkit::testing::DecodeWithImageMagick(bmp_);
  // Turn the file top-down: negative height and the rows in the other order.
  const std::size_t offset = toolkit::read_le32(file, BmpLayout::kPixelOffsetAt);
  // Pins down the layout the row copying assumes: 7 rows of 16 bytes and nothing after them.
  ASSERT_EQ(file.size(), offset + 16 * 7);
  const std::size_t stride = 16;  // 13 bytes padded to 4
  Bytes flipped(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  // The file stores the bottom row first, so copying rows 6 down to 0 puts the top row first.
  for (int row = 6; row >= 0; --row) {
    const auto at = file.begin() + static_cast<std::ptrdiff_t>(offset + row * stride);
    flipped.insert(flipped.end(), at, at + static_cast<std::ptrdiff_t>(stride));
  }
  // The height field is signed in a BMP, and a negative one means top-down rows; -7 is stored as
  // 0xFFFFFFF9.
  toolkit::write_le32(flipped, BmpLayout::kHeightAt, static_cast<std::uint32_t>(-7));
  auto decoded = DecodeBmp(flipped);
  ASSERT_TRUE(decoded) << testing::Why(decoded);
  EXPECT_EQ(RgbOfDecoded(*decoded), expected);
}

// Most cases change one thing in a file that is otherwise valid, so the expected reason can be
// tied to that change.
TEST_F(BmpReadTest, RefusesWhatItCannotReadWithTheReason) {
  const Bytes eight = Made(17, "-type Palette -depth 8 -compress None BMP3:");
  const Bytes rle = Made(17, "-type Palette -depth 8 -compress RLE BMP3:");
  Bytes sixteen = eight;
  // Only the depth field changes; the pixel data stays 8-bit, as the refusal should come from the
  // header.
  toolkit::write_le16(sixteen, BmpLayout::kBitsPerPixelAt, 16);
  Bytes wide_table = eight;
  toolkit::write_le32(wide_table, BmpLayout::kColorsUsedAt, 100000);
  Bytes cut = eight;
  // A single missing byte is the smallest cut, and it falls in the last pixel row.
  cut.resize(cut.size() - 1);
  const testing::RefusalCase cases[] = {
      {"RLE", rle, PictureRefusal::kUnsupportedPicture, "compressed"},
      {"16-bit", sixteen, PictureRefusal::kUnsupportedPicture, "16 bits per pixel"},
      {"table", wide_table, PictureRefusal::kDamagedPicture, "colour table"},
      {"cut", cut, PictureRefusal::kDamagedPicture, "past the end"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, PictureRefusal::kNotAPicture, "not a BMP"},
      {"header", Bytes{'B', 'M', 0, 0}, PictureRefusal::kDamagedPicture, "inside its header"},
  };
  testing::ExpectRefusals(cases, [](const Bytes& file) { return DecodeBmp(file); });
  // Tries every shorter prefix, from empty to one byte short, so cuts inside the headers, the
  // colour table and the pixels are all covered.
  for (std::size_t size = 0; size < eight.size(); ++size) {
    EXPECT_FALSE(DecodeBmp(Bytes(eight.begin(), eight.begin() + static_cast<std::ptrdiff_t>(size)))) << size;
  }
}

}  // namespace
}  // namespace pictures
