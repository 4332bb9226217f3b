#include "unitimage/unit_image_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "toolkit/bitmap16.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"
#include "unit_image_fixture.h"
#include "unitimage/display_bitmap.h"
#include "unitimage/slot_store.h"

namespace unitimage {
namespace {

using testing::Bytes;
using toolkit::cli::Arguments;

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

bool IsPlainAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class UnitImageCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(toolkit::WriteWholeFile(bin_, testing::PatternedFileBytes()).ok()); }

  Outcome Run(const Arguments& args) {
    std::ostringstream out, err;
    const int code = cli::RunUnitImageCommand(args, {out, err});
    return {code, out.str(), err.str()};
  }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    EXPECT_TRUE(toolkit::WriteWholeFile(dir_ / name, bytes).ok());
    return Path(name);
  }
  Bytes BinBytes() { return toolkit::ReadWholeFile(bin_).value(); }

  toolkit::testing::TempDir dir_;
  std::filesystem::path bin_ = dir_ / "unit.bin";
};

TEST_F(UnitImageCommandTest, ExportWritesEverySlotNamedByNumber) {
  const Outcome run = Run({"export", bin_.string(), Path("out"), "--palette", "3"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("78 80"), std::string::npos) << run.out;  // shown with palette 1

  const UnitImageFile file = testing::PatternedFile();
  for (std::size_t number = 0; number < kSlotCount; ++number) {
    SCOPED_TRACE(number);
    auto saved = toolkit::ReadWholeFile(dir_ / "out" / testing::ExportedName(number));
    ASSERT_TRUE(saved.ok());
    const PaletteChoice choice = kSlotTable[number].paletteCount == 3 ? 2 : 0;
    DisplayBitmap display;
    ASSERT_TRUE(ShowSlot(file, number, choice, display).ok());
    EXPECT_EQ(*saved, EncodeSlotBitmap(display).value());
  }
}

TEST_F(UnitImageCommandTest, ImportStoresTheBitmapAndWritesTheFileBack) {
  const Bytes bitmap = testing::BitmapFile(toolkit::testing::AsymmetricPicture(48, 48), testing::ExactColors());
  const Outcome run = Run({"import", bin_.string(), "62", Write("in.bmp", bitmap), "--palette", "3"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("0xFA40"), std::string::npos) << run.out;

  UnitImageFile expected = testing::PatternedFile();
  ASSERT_TRUE(StoreBitmapInSlot(expected, 62, 2, bitmap).ok());
  EXPECT_EQ(BinBytes(), testing::ToBytes(expected.bytes()));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "unit.bin.kessa-new"));
}

TEST_F(UnitImageCommandTest, PaletteStoresTheColoursAndWritesTheFileBack) {
  const Bytes palette = testing::PaletteFile(testing::ExactColors());
  const Outcome run = Run({"palette", bin_.string(), "79", Write("in.pal", palette), "--palette", "2"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("0xFE20"), std::string::npos) << run.out;  // one palette: the choice is ignored

  UnitImageFile expected = testing::PatternedFile();
  ASSERT_TRUE(StorePaletteInSlot(expected, 79, 0, palette).ok());
  EXPECT_EQ(BinBytes(), testing::ToBytes(expected.bytes()));
}

// Export then import of the same directory gives the file back byte for byte, for every
// palette choice: the patterned file's colour words have bit 15 set in places, which a
// bitmap cannot carry, so the slots must be left untouched rather than stored again.
TEST_F(UnitImageCommandTest, ImportOfAnExportedDirectoryGivesTheFileBack) {
  for (const char* palette : {"1", "2", "3"}) {
    SCOPED_TRACE(palette);
    const std::string out = Path(std::string("out") + palette);
    ASSERT_EQ(Run({"export", bin_.string(), out, "--palette", palette}).code, 0);
    const auto written = std::filesystem::last_write_time(bin_);
    const Outcome run = Run({"import", bin_.string(), out, "--palette", palette});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("left as it was"), std::string::npos) << run.out;
    EXPECT_EQ(BinBytes(), testing::PatternedFileBytes());
    EXPECT_EQ(std::filesystem::last_write_time(bin_), written);
  }
}

TEST_F(UnitImageCommandTest, ImportOfADirectoryStoresTheChangedBitmapsOnly) {
  ASSERT_EQ(Run({"export", bin_.string(), Path("out"), "--palette", "2"}).code, 0);
  const Bytes narrow = testing::BitmapFile(toolkit::testing::AsymmetricPicture(24, 40), testing::ExactColors());
  const Bytes wide = testing::BitmapFile(toolkit::testing::AsymmetricPicture(48, 48), testing::ExactColors());
  Write("out/05.bmp", narrow);
  Write("out/62.bmp", wide);
  Write("out/79.bmp", wide);
  std::filesystem::remove(dir_ / "out" / "10.bmp");

  const Outcome run = Run({"import", bin_.string(), Path("out"), "--palette", "2"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("stored 3 bitmaps"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(slots 5 62 79), 78 unchanged, 1 not found"), std::string::npos) << run.out;

  UnitImageFile expected = testing::PatternedFile();
  ASSERT_TRUE(StoreBitmapInSlot(expected, 5, 0, narrow).ok());
  ASSERT_TRUE(StoreBitmapInSlot(expected, 62, 1, wide).ok());
  ASSERT_TRUE(StoreBitmapInSlot(expected, 79, 0, wide).ok());
  EXPECT_EQ(BinBytes(), testing::ToBytes(expected.bytes()));
}

TEST_F(UnitImageCommandTest, ImportOfADirectoryChangesNothingWhenABitmapIsRefused) {
  ASSERT_EQ(Run({"export", bin_.string(), Path("out")}).code, 0);
  Write("out/03.bmp", testing::BitmapFile(toolkit::testing::AsymmetricPicture(24, 40), testing::ExactColors()));
  Write("out/07.bmp", testing::BitmapFileWithHeader(48, 48, 4));
  std::filesystem::create_directories(dir_ / "empty");
  const struct {
    Arguments args;
    std::string_view mentions;
  } cases[] = {
      {{"import", bin_.string(), Path("out")}, "07.bmp is 48 pixels wide; slot 7 takes 24 x 40 pixels"},
      {{"import", bin_.string(), Path("empty")}, "no slot bitmaps"},
      {{"import", bin_.string(), Path("missing")}, "is not a directory"},
  };
  for (const auto& c : cases) {
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
    EXPECT_EQ(BinBytes(), testing::PatternedFileBytes());
  }
}

// Each failure explains itself in English on stderr and leaves the file as it was.
TEST_F(UnitImageCommandTest, RefusalsChangeNothing) {
  const std::string narrow = Write("narrow.bmp", testing::BitmapFileWithHeader(24, 40, 4));
  const std::string deep = Write("deep.bmp", testing::BitmapFileWithHeader(24, 40, 16));
  const std::string notPalette = Write("bad.pal", testing::PaletteFile(testing::ExactColors(), "EDGF"));
  const std::string palette = Write("good.pal", testing::PaletteFile(testing::ExactColors()));
  const struct {
    Arguments args;
    int code;
    std::string_view mentions;
  } cases[] = {
      {{"import", bin_.string(), "62", narrow}, 1, "48 x 48"},
      {{"import", bin_.string(), "0", deep}, 1, "deep.bmp has 16 bits per pixel"},
      {{"palette", bin_.string(), "62", notPalette}, 1, "EDGE"},
      {{"palette", bin_.string(), "78", palette, "--palette", "3"}, 1, "2 palettes"},
      {{"palette", bin_.string(), "82", palette}, 2, "0 to 81"},
      {{"import", bin_.string(), "0", Path("missing.bmp")}, 1, "missing.bmp"},
      {{"palette", bin_.string(), "0", palette, "--palette", "4"}, 2, "1, 2 or 3"},
      {{"import", bin_.string()}, 2, "see kessa help unitimage import"},
      {{"rename", bin_.string()}, 2, "unknown action"},
      {{"import", bin_.string(), "0", narrow, "--format", "png"}, 2, "--format is an option of export"},
      {{"export", bin_.string(), "0", Path("x.gif")}, 1, "must end in .bmp or .png"},
      {{"export", bin_.string(), Path("out"), "--colour"}, 2, "unknown option"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    EXPECT_TRUE(IsPlainAscii(run.err)) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(BinBytes(), testing::PatternedFileBytes());
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

TEST_F(UnitImageCommandTest, RefusesAUnitImageFileShorterThan65280Bytes) {
  const std::string shortBin = Write("short.bin", Bytes(65279, 0));
  const std::string palette = Write("good.pal", testing::PaletteFile(testing::ExactColors()));
  for (const Arguments& args : {Arguments{"export", shortBin, Path("out")}, Arguments{"palette", shortBin, "0", palette}}) {
    const Outcome run = Run(args);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("65280"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
  EXPECT_EQ(toolkit::ReadWholeFile(shortBin).value(), Bytes(65279, 0));
}

TEST_F(UnitImageCommandTest, HelpDescribesTheActions) {
  const Outcome run = Run({"--help"});
  EXPECT_EQ(run.code, 0);
  for (const char* word : {"export", "import", "palette", "--palette"}) EXPECT_NE(run.out.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace unitimage
