#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "sheetbuilder/sheet_command.h"
#include "demo/bmp_writer.h"
#include "sheetbuilder/tests/sprite_fixtures.h"
#include "toolkit/testing/imagemagick.h"
#include "toolkit/testing/temp_dir.h"

namespace sheetbuilder::cli {
namespace {

using namespace sheetbuilder::testing;
namespace fs = std::filesystem;

struct RunResult {
  int code;
  std::string out, err;
};

RunResult Sheet(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunSheetCommand(args, {out, err});
  return {code, out.str(), err.str()};
}

// The "sheet build" option that takes a file of the split back, by the file's name.
std::vector<std::string> BuildOptionFor(const fs::path& file) {
  const std::string name = file.filename().string();
  const std::string path = toolkit::PathText(file);
  const std::string part = name.substr(0, name.find('.'));
  if (part == "attack" || part == "wait" || part == "sheet" || part == "face") return {"--" + part, path};
  if (name.size() == 14 && name.rfind("palette-", 0) == 0 && name.substr(10) == ".pal") {
    return {"--palette", std::to_string(std::stoi(name.substr(8, 2))) + "=" + path};
  }
  ADD_FAILURE() << "split wrote an unexpected file " << name;
  return {};
}

class SheetSplitTest : public ::testing::Test {
 protected:
  SheetSplitTest() {
    Save(dir_ / "attack.bmp", BitmapFile(PatternPicture(256, 232, 4), ExactColors(1)));
    Save(dir_ / "wait.bmp", BitmapFile(PatternPicture(256, 256, 6), ExactColors(2)));
    Save(dir_ / "face.bmp", BitmapFile(toolkit::testing::AsymmetricPicture(32, 48), ExactColors(3)));
    for (unsigned slot : {1u, 7u, 9u, 15u}) Save(dir_ / ("p" + std::to_string(slot) + ".pal"), PaletteFile(ExactColors(10 + slot)));
  }
  std::string In(const std::string& name) const { return toolkit::PathText(dir_ / name); }

  // Splits `sprite` into a fresh folder, builds it again from every file written there
  // and returns the names written; the rebuilt file is `again`.
  std::set<std::string> SplitAndBuild(const std::string& sprite, const std::string& again, const std::string& format = "bmp") {
    const fs::path parts = dir_ / ("parts-" + again);
    const RunResult split = Sheet({"split", In(sprite), toolkit::PathText(parts), "--format", format});
    EXPECT_EQ(split.code, 0) << split.err;
    std::vector<std::string> build{"build", "-o", In(again)};
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(parts)) {
      names.insert(entry.path().filename().string());
      for (const std::string& arg : BuildOptionFor(entry.path())) build.push_back(arg);
    }
    const RunResult rebuilt = Sheet(build);
    EXPECT_EQ(rebuilt.code, 0) << rebuilt.err;
    return names;
  }

  toolkit::testing::TempDir dir_;
};

TEST_F(SheetSplitTest, SplitThenBuildGivesEveryBuiltFileBack) {
  struct Case {
    const char* name;
    std::vector<std::string> inputs;
    std::set<std::string> files;
  };
  const std::vector<std::string> palettes{"--palette", "1=" + In("p1.pal"), "--palette", "7=" + In("p7.pal"),
                                          "--palette", "9=" + In("p9.pal"), "--palette", "15=" + In("p15.pal")};
  std::vector<std::string> everything{"--attack", In("attack.bmp"), "--wait", In("wait.bmp"), "--face", In("face.bmp")};
  everything.insert(everything.end(), palettes.begin(), palettes.end());
  std::vector<std::string> no_attack{"--wait", In("wait.bmp"), "--face", In("face.bmp")};
  no_attack.insert(no_attack.end(), palettes.begin(), palettes.end());
  const Case cases[] = {
      {"full.spr", everything,
       {"attack.bmp", "wait.bmp", "face.bmp", "palette-01.pal", "palette-07.pal", "palette-09.pal", "palette-15.pal"}},
      {"no-attack.spr", no_attack, {"wait.bmp", "face.bmp", "palette-01.pal", "palette-07.pal", "palette-09.pal", "palette-15.pal"}},
      {"attack-only.spr", {"--attack", In("attack.bmp")}, {"attack.bmp", "wait.bmp"}},
      {"empty.spr", {}, {"wait.bmp"}},
      {"face.sp2", {"--sheet", In("wait.bmp"), "--face", In("face.bmp")}, {"sheet.bmp", "face.bmp"}},
      {"plain.sp2", {"--sheet", In("wait.bmp")}, {"sheet.bmp"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> build{"build", "-o", In(c.name)};
    build.insert(build.end(), c.inputs.begin(), c.inputs.end());
    ASSERT_EQ(Sheet(build).code, 0) << c.name;
    const std::string again = std::string("again-") + c.name;
    EXPECT_EQ(SplitAndBuild(c.name, again), c.files) << c.name;
    EXPECT_EQ(Load(dir_ / again), Load(dir_ / c.name)) << c.name;
  }
}

// The same pictures in every form a modder's editor may save them: each builds the same file.
class SheetPictureFormsTest : public SheetSplitTest {
 protected:
  void SetUp() override {
    const std::vector<std::string> build{"build", "-o", In("full.spr"), "--attack", In("attack.bmp"), "--wait", In("wait.bmp"),
                                         "--face", In("face.bmp"), "--palette", "1=" + In("p1.pal"), "--palette",
                                         "15=" + In("p15.pal")};
    ASSERT_EQ(Sheet(build).code, 0);
    ASSERT_EQ(Sheet({"build", "-o", In("face.sp2"), "--sheet", In("wait.bmp"), "--face", In("face.bmp")}).code, 0);
  }
};

TEST_F(SheetPictureFormsTest, SplitAsPngAndBuildAgainGivesTheSameFiles) {
  EXPECT_EQ(SplitAndBuild("full.spr", "png.spr", "png"),
            (std::set<std::string>{"attack.png", "wait.png", "face.png", "palette-01.pal", "palette-15.pal"}));
  EXPECT_EQ(Load(dir_ / "png.spr"), Load(dir_ / "full.spr"));
  EXPECT_EQ(SplitAndBuild("face.sp2", "png.sp2", "png"), (std::set<std::string>{"sheet.png", "face.png"}));
  EXPECT_EQ(Load(dir_ / "png.sp2"), Load(dir_ / "face.sp2"));
}

TEST_F(SheetPictureFormsTest, EightBitBitmapsUsingSixteenEntriesBuildTheSameFile) {
  // demo's writer stores the same pictures with 8 bits and a 256-entry table.
  const auto eight_bit = [&](const PixelPicture& picture, const toolkit::Colors16& colors, const std::string& name) {
    std::vector<toolkit::Rgb> table(colors.begin(), colors.end());
    table.resize(256, toolkit::Rgb{1, 2, 3});
    demo::IndexedPicture stored(picture.width, picture.height, 8, table);
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) stored.Set(x, y, picture.At(x, y));
    Save(dir_ / name, demo::EncodeBmp(stored));
    return In(name);
  };
  const std::vector<std::string> build{
      "build", "-o", In("eight.spr"),
      "--attack", eight_bit(PatternPicture(256, 232, 4), ExactColors(1), "attack8.bmp"),
      "--wait", eight_bit(PatternPicture(256, 256, 6), ExactColors(2), "wait8.bmp"),
      "--face", eight_bit(toolkit::testing::AsymmetricPicture(32, 48), ExactColors(3), "face8.bmp"),
      "--palette", "1=" + In("p1.pal"), "--palette", "15=" + In("p15.pal")};
  const RunResult run = Sheet(build);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Load(dir_ / "eight.spr"), Load(dir_ / "full.spr"));
}

// ImageMagick reads the split PNGs with the pixels of the split BMPs, and its true-colour
// PNG and BMP forms of them, indexed by the palettes of their slots, build the same file.
TEST_F(SheetPictureFormsTest, ImageMagickAgreesAndItsTrueColourFormsBuildTheSameFile) {
  if (!toolkit::testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not available";
  ASSERT_EQ(Sheet({"split", In("full.spr"), In("bmp")}).code, 0);
  ASSERT_EQ(Sheet({"split", In("full.spr"), In("png"), "--format", "png"}).code, 0);
  for (const char* part : {"attack", "wait", "face"}) {
    SCOPED_TRACE(part);
    const auto png = dir_ / "png" / (std::string(part) + ".png");
    const auto shape = toolkit::testing::RunCommand("identify -format '%m %[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig]' " +
                                                    toolkit::testing::ShellQuoted(png));
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(*shape, "PNG 4 3");
    const Bytes rgb = toolkit::testing::DecodeWithImageMagick(png);
    EXPECT_FALSE(rgb.empty());
    EXPECT_EQ(rgb, toolkit::testing::DecodeWithImageMagick(dir_ / "bmp" / (std::string(part) + ".bmp")));
  }
  const struct {
    const char* name;
    const char* prefix;
    const char* extension;
  } forms[] = {{"RGB PNG", "PNG24:", ".png"}, {"RGBA PNG", "PNG32:", ".png"}, {"16-bit RGB PNG", "PNG48:", ".png"},
               {"24-bit BMP", "-type TrueColor BMP3:", ".bmp"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    std::vector<std::string> build{"build", "-o", In("again.spr"), "--palette", "0=" + In("png/attack.png"),
                                   "--palette", "8=" + In("png/face.png"), "--palette", "1=" + In("png/palette-01.pal"),
                                   "--palette", "15=" + In("png/palette-15.pal")};
    for (const char* part : {"attack", "wait", "face"}) {
      const std::string made = In(std::string("true-") + part + form.extension);
      ASSERT_TRUE(toolkit::testing::Convert(toolkit::testing::ShellQuoted(dir_ / "png" / (std::string(part) + ".png")) + " " +
                                            form.prefix + "'" + made + "'"));
      build.insert(build.end(), {std::string("--") + part, made});
    }
    const RunResult run = Sheet(build);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Load(dir_ / "again.spr"), Load(dir_ / "full.spr"));
  }
}

TEST_F(SheetSplitTest, KindSaysWhatTheNameDoesNot) {
  ASSERT_EQ(Sheet({"build", "-o", In("plain.sp2"), "--sheet", In("wait.bmp")}).code, 0);
  Save(dir_ / "named.SPR", Load(dir_ / "plain.sp2"));
  Save(dir_ / "sprite.bin", Load(dir_ / "plain.sp2"));
  const RunResult misnamed = Sheet({"split", In("named.SPR"), In("a")});
  EXPECT_EQ(misnamed.code, toolkit::cli::kExitFailed);
  EXPECT_NE(misnamed.err.find("split it with --kind sp2"), std::string::npos) << misnamed.err;
  const RunResult unnamed = Sheet({"split", In("sprite.bin"), In("b")});
  EXPECT_EQ(unnamed.code, toolkit::cli::kExitUsage);
  EXPECT_NE(unnamed.err.find("--kind spr or --kind sp2"), std::string::npos) << unnamed.err;
  for (const char* name : {"named.SPR", "sprite.bin"}) {
    const RunResult split = Sheet({"split", In(name), In("parts"), "--kind", "sp2"});
    ASSERT_EQ(split.code, 0) << split.err;
    ASSERT_EQ(Sheet({"build", "-o", In("again.sp2"), "--sheet", In("parts/sheet.bmp")}).code, 0);
    EXPECT_EQ(Load(dir_ / "again.sp2"), Load(dir_ / "plain.sp2")) << name;
  }
}

TEST_F(SheetSplitTest, AColourWithBit15IsReportedAndComesBackWithoutIt) {
  ASSERT_EQ(Sheet({"build", "-o", In("a.spr"), "--attack", In("attack.bmp"), "--palette", "3=" + In("p1.pal")}).code, 0);
  Bytes file = Load(dir_ / "a.spr");
  const std::size_t colour = 3 * 32 + 2 * 2 + 1;  // slot 3, colour 2, high byte
  const Bytes clear = file;
  file[colour] |= 0x80;
  Save(dir_ / "b.spr", file);
  const RunResult split = Sheet({"split", In("b.spr"), In("parts")});
  ASSERT_EQ(split.code, 0) << split.err;
  EXPECT_NE(split.err.find("palette slot 3 colour 2"), std::string::npos) << split.err;
  EXPECT_NE(split.err.find("bit 15"), std::string::npos) << split.err;
  ASSERT_EQ(Sheet({"build", "-o", In("c.spr"), "--attack", In("parts/attack.bmp"), "--palette", "3=" + In("parts/palette-03.pal")}).code, 0);
  EXPECT_EQ(Load(dir_ / "c.spr"), clear);
}

TEST_F(SheetSplitTest, PartsLeftFromAnEarlierSplitAreReported) {
  ASSERT_EQ(Sheet({"build", "-o", In("full.spr"), "--attack", In("attack.bmp"), "--face", In("face.bmp")}).code, 0);
  ASSERT_EQ(Sheet({"build", "-o", In("plain.spr"), "--wait", In("wait.bmp")}).code, 0);
  ASSERT_EQ(Sheet({"split", In("full.spr"), In("parts")}).code, 0);
  const RunResult again = Sheet({"split", In("plain.spr"), In("parts")});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.err.find("parts/attack.bmp is left from before"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("parts/face.bmp is left from before"), std::string::npos) << again.err;
  EXPECT_EQ(again.err.find("wait.bmp is left"), std::string::npos) << again.err;
}

TEST_F(SheetSplitTest, RefusesBrokenFilesAndWritesNothing) {
  ASSERT_EQ(Sheet({"build", "-o", In("a.spr"), "--attack", In("attack.bmp")}).code, 0);
  const Bytes good = Load(dir_ / "a.spr");
  Bytes overlong = good;
  overlong.insert(overlong.end(), {0x12, 0x34});
  Bytes cut = good;
  cut.resize(good.size() - 4);
  Save(dir_ / "overlong.spr", overlong);
  Save(dir_ / "cut.spr", cut);
  Save(dir_ / "short.spr", Bytes(good.begin(), good.begin() + 37000));
  Save(dir_ / "short.sp2", Bytes(32767, 0));
  struct Case {
    const char* name;
    std::string message;
  };
  for (const Case& c : {Case{"overlong.spr", "overlong: 2 bytes follow"}, Case{"cut.spr", "the section ends"},
                        Case{"short.spr", "at least 37376 bytes"}, Case{"short.sp2", "32768 bytes"}}) {
    const RunResult split = Sheet({"split", In(c.name), In("parts")});
    EXPECT_EQ(split.code, toolkit::cli::kExitFailed) << c.name;
    EXPECT_NE(split.err.find(c.message), std::string::npos) << c.name << ": " << split.err;
    EXPECT_FALSE(fs::exists(dir_ / "parts")) << c.name;
  }
  const RunResult overlong_split = Sheet({"split", In("overlong.spr"), In("parts")});
  EXPECT_NE(overlong_split.err.find("at file byte 0x" ), std::string::npos) << overlong_split.err;
  EXPECT_EQ(Sheet({"split", In("a.bmp"), In("parts")}).code, toolkit::cli::kExitUsage);
}

}  // namespace
}  // namespace sheetbuilder::cli
