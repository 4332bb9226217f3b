#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "sheetbuilder/sheet_command.h"
#include "sheetbuilder/tests/sprite_fixtures.h"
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
  if (name == "attack.bmp") return {"--attack", path};
  if (name == "wait.bmp") return {"--wait", path};
  if (name == "sheet.bmp") return {"--sheet", path};
  if (name == "face.bmp") return {"--face", path};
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
  std::set<std::string> SplitAndBuild(const std::string& sprite, const std::string& again) {
    const fs::path parts = dir_ / ("parts-" + again);
    const RunResult split = Sheet({"split", In(sprite), toolkit::PathText(parts)});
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
