#include "corvane/entd_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corvane/tests/test_image.h"
#include "toolkit/file.h"
#include "toolkit/testing/command_run.h"
#include "toolkit/testing/json_reader.h"
#include "toolkit/testing/temp_dir.h"

namespace corvane {
namespace {

using testing::Bytes;

using toolkit::testing::CommandRun;

class EntdCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeImage(image_, testing::kSmallestImage); }

  CommandRun Entd(std::vector<std::string> args) { return toolkit::testing::RunCommand(cli::RunEntdCommand, args); }
  std::string Image() const { return toolkit::PathText(image_); }
  std::string Path(const std::string& name) const { return toolkit::PathText(dir_ / name); }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  static std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::uint8_t ImageByte(std::size_t event, std::size_t slot, std::size_t field) const {
    const std::size_t store = event * 640 + slot * 40 + field;
    const disc::Lba lba = kEntityFiles[0].first_lba + static_cast<disc::Lba>(store / 2048);
    return testing::ReadRange(image_, disc::UserDataOffset(lba) + store % 2048, 1).at(0);
  }

  toolkit::testing::TempDir dir_;
  std::filesystem::path image_ = dir_ / "kessa.img";
};

TEST_F(EntdCommandTest, HelpAndUsage) {
  CommandRun run = Entd({"--help"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("kessa entd"), std::string::npos);
  EXPECT_EQ(Entd({}).code, 2);
  run = Entd({"frobnicate"});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("unknown action 'frobnicate'"), std::string::npos);
  EXPECT_EQ(Entd({"show", Image()}).code, 2);
  EXPECT_EQ(Entd({"show", Image(), "0", "-o", Path("x")}).code, 2);
  EXPECT_EQ(Entd({"dump", Image(), "--dry-run"}).code, 2);
  EXPECT_EQ(Entd({"dump", Image(), "--bogus"}).code, 2);
}

TEST_F(EntdCommandTest, TheSizeCheckRefusesAnImageOfAnotherSizeUnlessSwitchedOff) {
  CommandRun run = Entd({"show", Image(), "0", "0"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("--no-size-check"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(Entd({"show", Image(), "0", "0", "--no-size-check"}).code, 0);
}

TEST_F(EntdCommandTest, ShowPrintsTheUnitsAsTheEditorShowsThem) {
  ASSERT_EQ(Entd({"set", Image(), "20", "3", "character=0", "sexFlags=0x81", "birthMonth=254", "reaction=510",
                  "unionCode=3", "direction=0x82", "opaque20=171", "--no-size-check"})
                .code,
            0);
  CommandRun run = Entd({"show", Image(), "20", "3", "--no-size-check"});
  ASSERT_EQ(run.code, 0) << run.err;
  // Each field starts with the value set takes for it, then what the editor shows.
  for (const char* line : {"slot 3 ユニットNo4 (ENTD1.ENT, store offset 12920)", "キャラクター: 0x00 未定\n",
                           "性別: 0  男\n", "ゲスト判定フラグ: 1  [x]\n", "ステータス隠す: 0  [ ]\n",
                           "誕生日(月): 0xFE  0E ランダム\n", "リアクションアビリティ: 0x1FE ランダム\n",
                           "UNION: 0x03 骸旅団\n", "方向: 0x82  06 北 上段\n", "不明(20h): 171  (ABh)\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  run = Entd({"show", Image(), "511", "--no-size-check"});
  ASSERT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("ユニットNo16 (ENTD4.ENT, store offset 327640)"), std::string::npos);
  EXPECT_EQ(Entd({"show", Image(), "512", "--no-size-check"}).code, 2);
  EXPECT_EQ(Entd({"show", Image(), "0", "16", "--no-size-check"}).code, 2);
}

TEST_F(EntdCommandTest, ADumpLoadedBackLeavesTheImageByteIdentical) {
  const Bytes before = testing::PatternWindow(image_);
  CommandRun run = Entd({"dump", Image(), "-o", Path("units.csv"), "--no-size-check"});
  ASSERT_EQ(run.code, 0) << run.err;
  run = Entd({"load", Image(), Path("units.csv"), "--no-size-check"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("0 units, 0 bytes changed"), std::string::npos) << run.out;
  EXPECT_EQ(testing::PatternWindow(image_), before);
  EXPECT_EQ(std::filesystem::file_size(image_), testing::kSmallestImage);
}

TEST_F(EntdCommandTest, ADumpWithLabelsLoadsBackUnchanged) {
  const Bytes before = testing::PatternWindow(image_);
  CommandRun run = Entd({"dump", Image(), "-o", Path("labels.csv"), "--labels", "--no-size-check"});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string csv = ReadText(dir_ / "labels.csv");
  EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF") << "a byte-order mark for spreadsheets";
  EXPECT_NE(csv.find(",job,job_label,"), std::string::npos);
  run = Entd({"load", Image(), Path("labels.csv"), "--no-size-check"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("0 units, 0 bytes changed"), std::string::npos) << run.out;
  EXPECT_EQ(testing::PatternWindow(image_), before);
  EXPECT_EQ(Entd({"show", Image(), "0", "--labels", "--no-size-check"}).code, 2) << "--labels is dump's";
}

TEST_F(EntdCommandTest, AnEditedDumpChangesTheImageThroughTheStoreRules) {
  ASSERT_EQ(Entd({"dump", Image(), "-o", Path("units.csv"), "--no-size-check"}).code, 0);
  std::string csv = ReadText(dir_ / "units.csv");
  // Event 20 slot 3: level (the sixth column) to 300, which the rule clamps to 255.
  const std::size_t row = csv.find("\n20,3,");
  ASSERT_NE(row, std::string::npos);
  std::size_t cell = row + 1;
  for (int comma = 0; comma < 5; ++comma) cell = csv.find(',', cell) + 1;
  csv.replace(cell, csv.find(',', cell) - cell, "300");
  WriteText("edited.csv", csv);

  const Bytes before = testing::PatternWindow(image_);
  const int old_level = ImageByte(20, 3, 0x03);
  CommandRun run = Entd({"load", Image(), Path("edited.csv"), "--no-size-check", "--dry-run"});
  ASSERT_EQ(run.code, 0) << run.err;
  // A dry run lists each change with the stored values before and after.
  EXPECT_NE(run.out.find("event 20 slot 3 level: " + std::to_string(old_level) + " -> 255\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("1 unit, 1 byte changed"), std::string::npos) << run.out;
  EXPECT_EQ(testing::PatternWindow(image_), before);

  run = Entd({"load", Image(), Path("edited.csv"), "--no-size-check", "--dry-run", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto changes = toolkit::testing::ParseJson(run.out);
  ASSERT_TRUE(changes && changes->is_array()) << run.out;
  ASSERT_EQ(changes->array().size(), 1u);
  const auto& change = (*changes)[0];
  EXPECT_EQ(change.key_order, (std::vector<std::string>{"event", "slot", "field", "old", "new"}));
  EXPECT_EQ(change["event"].number(), 20.0);
  EXPECT_EQ(change["slot"].number(), 3.0);
  EXPECT_EQ(change["field"].string(), "level");
  EXPECT_EQ(change["old"].number(), old_level);
  EXPECT_EQ(change["new"].number(), 255.0);
  EXPECT_NE(run.err.find("level 300 stored as 255"), std::string::npos) << "notes go beside the JSON: " << run.err;
  EXPECT_EQ(testing::PatternWindow(image_), before);
  EXPECT_EQ(Entd({"load", Image(), Path("edited.csv"), "--no-size-check", "--json"}).code, 2) << "--json needs --dry-run";

  std::filesystem::create_directory(dir_ / "out");
  run = Entd({"load", Image(), Path("edited.csv"), "--no-size-check", "--export", Path("out")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("level 300 stored as 255"), std::string::npos) << run.out;
  EXPECT_EQ(ImageByte(20, 3, 0x03), 255);
  const Bytes after = testing::PatternWindow(image_);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i] ? 1 : 0;
  EXPECT_EQ(differing, 1u);
  const Bytes exported = testing::ReadAll(dir_ / "out" / "ENTD1.ENT");
  ASSERT_EQ(exported.size(), kEntityFileBytes);
  EXPECT_EQ(exported[12'920 + 3], 255);
}

TEST_F(EntdCommandTest, ABadRowIsRefusedWithItsLineAndTheImageIsUnchanged) {
  WriteText("bad.csv", "event,slot,level,birthMonth\n0,0,5,1\n0,1,6,13\n");
  const Bytes before = testing::ReadAll(image_);
  CommandRun run = Entd({"load", Image(), Path("bad.csv"), "--no-size-check"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("line 3"), std::string::npos) << run.err;
  EXPECT_TRUE(testing::ReadAll(image_) == before);
}

TEST_F(EntdCommandTest, SetStoresSingleFieldsAndRefusesBadOnesChangingNothing) {
  const int old_level = ImageByte(128, 9, 0x03);
  const int old_x = ImageByte(128, 9, 0x19);
  CommandRun run = Entd({"set", Image(), "128", "9", "level=300", "x=20", "placementFlags.enemy=1", "sex=1", "--no-size-check"});
  ASSERT_EQ(run.code, 0) << run.err;
  // Each field's stored value before and after.
  EXPECT_NE(run.out.find("level: " + std::to_string(old_level) + " -> 255\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("x: " + std::to_string(old_x) + " -> 17\n"), std::string::npos) << run.out;
  EXPECT_EQ(ImageByte(128, 9, 0x03), 255);
  EXPECT_EQ(ImageByte(128, 9, 0x19), 17);
  EXPECT_EQ(ImageByte(128, 9, 0x18) & 0x10, 0x10);
  EXPECT_EQ(ImageByte(128, 9, 0x01) & 0xE0, 0x40);

  const Bytes before = testing::PatternWindow(image_);
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"level=1", "birthMonth=13"}, {"level=1", "colour=2"}, {"level"}, {"level=x"},
           {"placementFlags.enemy=2"}, {"sex=5"}}) {
    std::vector<std::string> args = {"set", Image(), "0", "0", "--no-size-check"};
    args.insert(args.end(), bad.begin(), bad.end());
    run = Entd(args);
    EXPECT_EQ(run.code, 2) << bad.back();
    EXPECT_FALSE(run.err.empty());
  }
  EXPECT_EQ(testing::PatternWindow(image_), before);
}

TEST_F(EntdCommandTest, AWriteIntoAnImageTooShortForTheEntityFilesIsRefused) {
  testing::MakeImage(image_, disc::SectorOffset(60500));
  const Bytes before = testing::ReadAll(image_);
  CommandRun run = Entd({"set", Image(), "0", "0", "level=1", "--no-size-check"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("too short"), std::string::npos) << run.err;
  EXPECT_TRUE(testing::ReadAll(image_) == before);
  EXPECT_EQ(Entd({"dump", Image(), "-o", Path("short.csv"), "--no-size-check"}).code, 0);
}

TEST_F(EntdCommandTest, ExportMakesTheDirectoryAndWritesTheFourFiles) {
  CommandRun run = Entd({"export", Image(), Path("out/nested"), "--no-size-check"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Bytes store = testing::PatternStore();
  for (std::size_t f = 0; f < kEntityFileCount; ++f) {
    const Bytes exported = testing::ReadAll(dir_ / "out" / "nested" / kEntityFiles[f].name);
    EXPECT_TRUE(std::equal(exported.begin(), exported.end(), store.begin() + static_cast<std::ptrdiff_t>(f * kEntityFileBytes)) &&
                exported.size() == kEntityFileBytes)
        << kEntityFiles[f].name;
  }
  WriteText("plain", "x");
  run = Entd({"export", Image(), Path("plain"), "--no-size-check"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("cannot make the directory"), std::string::npos) << run.err;
}

TEST_F(EntdCommandTest, AFailedExportLeavesEveryEarlierFile) {
  std::filesystem::create_directory(dir_ / "out");
  for (std::size_t f = 0; f < kEntityFileCount; ++f) WriteText("out/" + std::string(kEntityFiles[f].name), "old");
  // The third file's new content cannot be written beside it.
  std::filesystem::create_directory(dir_ / "out" / "ENTD3.ENT.kessa-new");
  const CommandRun run = Entd({"export", Image(), Path("out"), "--no-size-check"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("were left as they were"), std::string::npos) << run.err;
  for (std::size_t f = 0; f < kEntityFileCount; ++f) {
    EXPECT_EQ(ReadText(dir_ / "out" / kEntityFiles[f].name), "old") << kEntityFiles[f].name;
  }
}

}  // namespace
}  // namespace corvane
