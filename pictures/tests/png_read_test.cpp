// Reading PNG files: every form ImageMagick writes reads to the picture it was given, and
// damaged or hostile files are refused with their reason.
#include <gtest/gtest.h>

#include <string>

#include "picture_samples.h"
#include "png_mutation.h"
#include "pictures/png_read.h"
#include "toolkit/testing/temp_dir.h"

namespace pictures {
namespace {

using testing::Bytes;
using testing::RgbOfDecoded;
using toolkit::testing::PixelPicture;

// The colour of every pixel of a decoded picture, red, green, blue, top row first.
struct ImageMagickForm {
  const char* name;
  int colors;            // colours the picture uses (fewer for the small depths)
  const char* options;   // convert's options before the output
  const char* output;    // the output's format prefix
  bool indexed;
};

void PrintTo(const ImageMagickForm& form, std::ostream* out) { *out << form.name; }

class PngFromImageMagickTest : public ::testing::TestWithParam<ImageMagickForm> {
 protected:
  void SetUp() override {
    if (!toolkit::testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not available";
  }
  toolkit::testing::TempDir dir_;
};

TEST_P(PngFromImageMagickTest, ReadsEveryPixelAsImageMagickWroteIt) {
  const ImageMagickForm& form = GetParam();
  PixelPicture picture = toolkit::testing::AsymmetricPicture(13, 7);  // odd width: partial bytes at row ends
  for (std::uint8_t& pixel : picture.pixels) pixel = static_cast<std::uint8_t>(pixel % form.colors);
  const auto ppm = dir_ / "in.ppm";
  const auto png = dir_ / "out.png";
  ASSERT_TRUE(toolkit::WriteWholeFile(ppm, testing::PpmOf(picture, testing::GameColors())).ok());
  ASSERT_TRUE(toolkit::testing::Convert(toolkit::testing::ShellQuoted(ppm) + " " + form.options + " " + form.output +
                                        toolkit::testing::ShellQuoted(png)));

  auto decoded = DecodePng(toolkit::ReadWholeFile(png).value());
  ASSERT_TRUE(decoded) << testing::Why(decoded);
  EXPECT_EQ(decoded->width, 13u);
  EXPECT_EQ(decoded->height, 7u);
  EXPECT_EQ(decoded->indexed, form.indexed);
  EXPECT_EQ(RgbOfDecoded(*decoded), toolkit::testing::DecodeWithImageMagick(png));
  EXPECT_EQ(RgbOfDecoded(*decoded), testing::RgbOf(picture, testing::GameColors()));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PngFromImageMagickTest,
    ::testing::Values(
        ImageMagickForm{"Indexed8", 16, "-quality 95 -define png:bit-depth=8 -define png:color-type=3", "PNG8:", true},
        ImageMagickForm{"Indexed4", 16, "-quality 95 -define png:bit-depth=4 -define png:color-type=3", "PNG:", true},
        ImageMagickForm{"Indexed2", 4, "-quality 95 -define png:bit-depth=2 -define png:color-type=3", "PNG:", true},
        ImageMagickForm{"Indexed1", 2, "-quality 95 -define png:bit-depth=1 -define png:color-type=3", "PNG:", true},
        ImageMagickForm{"RgbSub", 16, "-quality 91", "PNG24:", false},
        ImageMagickForm{"RgbUp", 16, "-quality 92", "PNG24:", false},
        ImageMagickForm{"RgbAverage", 16, "-quality 93", "PNG24:", false},
        ImageMagickForm{"RgbPaeth", 16, "-quality 94", "PNG24:", false},
        ImageMagickForm{"RgbAdaptive", 16, "-quality 95", "PNG24:", false},
        ImageMagickForm{"Rgba", 16, "-quality 95 -alpha on", "PNG32:", false},
        ImageMagickForm{"Rgb16", 16, "-quality 95", "PNG48:", false},
        ImageMagickForm{"Rgba16", 16, "-quality 95 -alpha on", "PNG64:", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A 4 x 2 indexed picture built from the PNG standard by hand: 2-bit pixels 0 1 2 3 / 3 2 1 0.
struct HandBuilt {
  Bytes header = testing::HeaderData(4, 2, 2, 3);
  Bytes palette{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  Bytes rows{0, 0x1B, 0, 0xE4};  // filter byte, then the packed row
  std::vector<Bytes> extra_before_end;

  Bytes File() const {
    std::vector<Bytes> chunks{testing::Chunk("IHDR", header), testing::Chunk("PLTE", palette),
                              testing::Chunk("IDAT", testing::Compressed(rows))};
    chunks.insert(chunks.end(), extra_before_end.begin(), extra_before_end.end());
    chunks.push_back(testing::Chunk("IEND", {}));
    return testing::PngOf(chunks);
  }
};

TEST(PngReadTest, ReadsAHandBuiltIndexedFile) {
  auto decoded = DecodePng(HandBuilt{}.File());
  ASSERT_TRUE(decoded) << testing::Why(decoded);
  EXPECT_EQ(decoded->indices, (Bytes{0, 1, 2, 3, 3, 2, 1, 0}));
  ASSERT_EQ(decoded->palette.size(), 4u);
  EXPECT_EQ(decoded->palette[1], (toolkit::Rgb{255, 0, 0}));
}

using testing::RefusalCase;

Bytes WithByte(Bytes file, std::size_t at, std::uint8_t value) {
  file.at(at) = value;
  return file;
}

Bytes Cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

HandBuilt With(void (*change)(HandBuilt&)) {
  HandBuilt built;
  change(built);
  return built;
}

class PngDamageTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PngDamageTest, IsRefusedWithItsReason) {
  testing::ExpectRefusals(std::span(&GetParam(), 1), [](const Bytes& file) { return DecodePng(file); });
}

const Bytes kGood = HandBuilt{}.File();
constexpr std::size_t kIhdrCrcAt = 8 + 8 + 13;

INSTANTIATE_TEST_SUITE_P(
    Files, PngDamageTest,
    ::testing::Values(
        RefusalCase{"NotPng", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, PictureRefusal::kNotAPicture, "is not a BMP or PNG file"},
        RefusalCase{"HeaderCrc", WithByte(kGood, kIhdrCrcAt, kGood[kIhdrCrcAt] ^ 1), PictureRefusal::kDamagedPicture, "CRC of its IHDR"},
        RefusalCase{"CutInsideData", Cut(kGood, kGood.size() - 20), PictureRefusal::kDamagedPicture, "runs past the end"},
        RefusalCase{"NoEnd", Cut(kGood, kGood.size() - 12), PictureRefusal::kDamagedPicture, "ends inside a chunk"},
        RefusalCase{"HugeLength", WithByte(kGood, 8, 0xFF), PictureRefusal::kDamagedPicture, "runs past the end"},
        RefusalCase{"ZeroWidth", With([](HandBuilt& b) { b.header = testing::HeaderData(0, 2, 2, 3); }).File(),
                   PictureRefusal::kDamagedPicture, "zero pixels"},
        RefusalCase{"Huge", With([](HandBuilt& b) { b.header = testing::HeaderData(100000, 100000, 2, 3); }).File(),
                   PictureRefusal::kTooLarge, "100000 x 100000"},
        RefusalCase{"Interlaced", With([](HandBuilt& b) { b.header = testing::HeaderData(4, 2, 2, 3, 1); }).File(),
                   PictureRefusal::kUnsupportedPicture, "interlaced"},
        RefusalCase{"BadDepth", With([](HandBuilt& b) { b.header = testing::HeaderData(4, 2, 3, 3); }).File(),
                   PictureRefusal::kDamagedPicture, "3-bit"},
        RefusalCase{"UnknownCritical", With([](HandBuilt& b) { b.extra_before_end.push_back(testing::Chunk("ABCD", {1})); }).File(),
                   PictureRefusal::kUnsupportedPicture, "ABCD"},
        RefusalCase{"MoreDataThanRows", With([](HandBuilt& b) { b.header = testing::HeaderData(4, 1, 2, 3); }).File(),
                   PictureRefusal::kDamagedPicture, "more image data"},
        RefusalCase{"FewerRowsThanHeader", With([](HandBuilt& b) { b.header = testing::HeaderData(4, 3, 2, 3); }).File(),
                   PictureRefusal::kDamagedPicture, "ends after 4 of 6 bytes"},
        RefusalCase{"UnknownFilter", With([](HandBuilt& b) { b.rows[2] = 7; }).File(), PictureRefusal::kDamagedPicture, "filter 7"},
        RefusalCase{"NoPalette", With([](HandBuilt& b) { b.palette.clear(); }).File(), PictureRefusal::kDamagedPicture, "PLTE"},
        RefusalCase{"PaletteNotWholeEntries", With([](HandBuilt& b) { b.palette.pop_back(); }).File(), PictureRefusal::kDamagedPicture,
                   "PLTE chunk is 11 bytes"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PngReadTest, CorruptCompressedDataIsRefusedNotRead) {
  HandBuilt built;
  std::vector<Bytes> chunks{testing::Chunk("IHDR", built.header), testing::Chunk("PLTE", built.palette)};
  Bytes data = testing::Compressed(built.rows);
  data[data.size() - 1] ^= 0xFF;  // the Adler-32 check of the zlib stream
  chunks.push_back(testing::Chunk("IDAT", data));
  chunks.push_back(testing::Chunk("IEND", {}));
  auto decoded = DecodePng(testing::PngOf(chunks));
  ASSERT_FALSE(decoded);
  ASSERT_NE(decoded.refused(), nullptr);
  EXPECT_EQ(decoded.refused()->reason, PictureRefusal::kDamagedPicture);
}

TEST(PngReadTest, AncillaryChunksAreSkippedAndDataMaySpanChunks) {
  HandBuilt built;
  const Bytes data = testing::Compressed(built.rows);
  const Bytes first(data.begin(), data.begin() + 3), rest(data.begin() + 3, data.end());
  const Bytes file = testing::PngOf({testing::Chunk("IHDR", built.header), testing::Chunk("tEXt", {'a', 0, 'b'}),
                                     testing::Chunk("PLTE", built.palette), testing::Chunk("IDAT", first),
                                     testing::Chunk("IDAT", rest), testing::Chunk("IEND", {})});
  auto decoded = DecodePng(file);
  ASSERT_TRUE(decoded) << testing::Why(decoded);
  EXPECT_EQ(decoded->indices, (Bytes{0, 1, 2, 3, 3, 2, 1, 0}));
}

// Every cut of a valid file is refused, never read past its end (the sanitizers watch).
TEST(PngReadTest, EveryTruncationIsRefused) {
  for (std::size_t size = 0; size < kGood.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(DecodePng(Cut(kGood, size)));
  }
}

// Every byte of valid files set to values that matter, the CRCs made to match so that the
// change reaches the header, palette, zlib stream and filters: each result is a sound
// picture or a refusal (the sanitizers watch the reads).
TEST(PngReadTest, ChangedBytesBehindMatchingCrcsAreReadOrRefusedSafely) {
  HandBuilt rgb;
  rgb.header = testing::HeaderData(3, 2, 8, 2);
  rgb.palette.clear();
  rgb.rows = {1, 10, 20, 30, 40, 50, 60, 70, 80, 90, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // Sub, then Paeth
  std::vector<Bytes> seeds{kGood, rgb.File()};
  for (const Bytes& seed : seeds) {
    for (std::size_t at = 8; at < seed.size(); ++at) {
      for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{0x7F}, std::uint8_t{0x80},
                                       std::uint8_t{0xFF}, static_cast<std::uint8_t>(seed[at] ^ 0x10)}) {
        Bytes file = seed;
        file[at] = value;
        testing::FixChunkCrcs(file);
        auto decoded = DecodePng(file);
        if (!decoded) continue;
        const std::size_t pixels = decoded->PixelCount();
        ASSERT_EQ(decoded->indexed ? decoded->indices.size() : decoded->colors.size(), pixels) << at;
      }
    }
  }
}

}  // namespace
}  // namespace pictures
