#include "sheetbuilder/sheet_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "demo/bmp_writer.h"
#include "sheetbuilder/sprite_files.h"
#include "sheetbuilder/sprite_loads.h"
#include "sheetbuilder/tests/sprite_fixtures.h"
#include "toolkit/testing/temp_dir.h"

namespace sheetbuilder::cli {
namespace {

using namespace sheetbuilder::testing;

// "pN.pal", built step by step (GCC 12 warns falsely on "p" + std::to_string(n)).
std::string PaletteName(std::size_t slot) {
  std::string name = "p";
  name += std::to_string(slot);
  name += ".pal";
  return name;
}

struct RunResult {
  int exit_code;
  std::string out;
  std::string err;
};

class SheetCommandTest : public ::testing::Test {
 protected:
  SheetCommandTest() {
    Save(Path("attack.bmp"), BitmapFile(PatternPicture(256, 232, 4), ExactColors(1)));
    Save(Path("wait.bmp"), BitmapFile(PatternPicture(256, 256, 6), ExactColors(2)));
    Save(Path("face.bmp"), BitmapFile(toolkit::testing::AsymmetricPicture(32, 48), ExactColors(3)));
    for (unsigned i = 1; i <= 15; ++i) Save(Path(PaletteName(i)), PaletteFile(ExactColors(10 + i)));

    const Bytes attack = Load(Path("attack.bmp"));
    Save(Path("narrow.bmp"), Patched(attack, toolkit::Bitmap16Layout::kWidthAt, 255));
    Save(Path("cut.bmp"), Bytes(attack.begin(), attack.end() - 1));
    // An 8-bit face whose pixel (3, 2) uses entry 16, past the 16 colours.
    demo::IndexedPicture face8(32, 48, 8, std::vector<toolkit::Rgb>(256, toolkit::Rgb{8, 16, 24}));
    face8.Set(3, 2, 16);
    Save(Path("face8.bmp"), demo::EncodeBmp(face8));
    Save(Path("face16.bmp"), Patched(Load(Path("face.bmp")), toolkit::Bitmap16Layout::kBitsPerPixelAt, 16, 2));
    Save(Path("topdown.bmp"), Patched(Load(Path("wait.bmp")), toolkit::Bitmap16Layout::kHeightAt,
                                      static_cast<std::uint32_t>(-256)));
    const Bytes palette = PaletteFile(ExactColors(1));
    Bytes lower_case = palette;
    lower_case[3] = 'e';
    Save(Path("edge.pal"), lower_case);
    Save(Path("cut.pal"), Bytes(palette.begin(), palette.begin() + 40));
  }

  std::string Path(const std::string& name) const { return toolkit::PathText(dir_ / name); }

  // Runs "kessa sheet" with arguments in which every "@name" stands for a file of the
  // test's folder.
  RunResult Run(std::vector<std::string> args) const {
    const std::string folder = toolkit::PathText(dir_.path()) + "/";
    for (std::string& arg : args) {
      std::string expanded;
      for (const char c : arg) {
        if (c == '@') {
          expanded += folder;
        } else {
          expanded += c;
        }
      }
      arg = expanded;
    }
    std::ostringstream out, err;
    const int code = RunSheetCommand(args, {out, err});
    return {code, out.str(), err.str()};
  }

  toolkit::testing::TempDir dir_;
};

TEST_F(SheetCommandTest, BuildsTheSameSprAsTheEngine) {
  const RunResult run = Run({"build", "-o", "@out.spr", "--attack", "@attack.bmp", "--wait", "@wait.bmp",
                             "--face", "@face.bmp", "--palette", "1=@p1.pal", "--palette", "7=@p7.pal",
                             "--palette", "9=@p9.pal", "--palette", "15=@p15.pal"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  auto build = std::make_unique<SpriteBuild>();
  ASSERT_TRUE(LoadAttackBitmap(*build, Load(Path("attack.bmp"))).ok());
  ASSERT_TRUE(LoadMainSheetBitmap(*build, Load(Path("wait.bmp")), kWaitBitmap).ok());
  ASSERT_TRUE(LoadFaceBitmap(*build, Load(Path("face.bmp"))).ok());
  for (const std::size_t slot : {1, 7, 9, 15}) {
    ASSERT_TRUE(LoadPaletteSlotFile(*build, slot, Load(Path(PaletteName(slot)))).ok());
  }
  ASSERT_TRUE(WriteSprFile(*build, dir_ / "engine.spr").ok());
  const Bytes written = Load(Path("out.spr"));
  EXPECT_EQ(written, Load(Path("engine.spr")));
  EXPECT_NE(run.out.find("wrote"), std::string::npos);
  EXPECT_NE(run.out.find(std::to_string(written.size()) + " bytes"), std::string::npos) << run.out;
}

TEST_F(SheetCommandTest, BuildsTheSameSp2AsTheEngine) {
  const RunResult run = Run({"build", "--face", "@face.bmp", "--sheet", "@wait.bmp", "-o", "@out.SP2"});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  auto build = std::make_unique<SpriteBuild>();
  ASSERT_TRUE(LoadMainSheetBitmap(*build, Load(Path("wait.bmp")), kSp2Bitmap).ok());
  ASSERT_TRUE(LoadFaceBitmap(*build, Load(Path("face.bmp"))).ok());
  ASSERT_TRUE(WriteSp2File(*build, dir_ / "engine.sp2").ok());
  EXPECT_EQ(Load(Path("out.SP2")), Load(Path("engine.sp2")));
}

TEST_F(SheetCommandTest, SprOfNoInputsIsAllZero) {
  ASSERT_EQ(Run({"build", "-o", "@empty.spr"}).exit_code, 0);
  EXPECT_EQ(Load(Path("empty.spr")), Bytes(37'376, 0));
}

// A command that must fail: its exit code, a part of its message, and no output file.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::string message;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class SheetCommandFailureTest : public SheetCommandTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SheetCommandFailureTest, ExplainsAndWritesNothing) {
  const RunResult run = Run(GetParam().args);
  EXPECT_EQ(run.exit_code, GetParam().exit_code);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.spr"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.sp2"));
}

constexpr int kFailed = toolkit::cli::kExitFailed;
constexpr int kUsage = toolkit::cli::kExitUsage;

INSTANTIATE_TEST_SUITE_P(
    Refusals, SheetCommandFailureTest,
    ::testing::Values(
        // Refused inputs, also when every other input is good.
        FailureCase{"AttackTooNarrow",
                    {"build", "-o", "@out.spr", "--wait", "@wait.bmp", "--attack", "@narrow.bmp", "--face", "@face.bmp"},
                    kFailed, "is 255 pixels wide; an attack bitmap must be 256"},
        FailureCase{"AttackCutShort", {"build", "-o", "@out.spr", "--attack", "@cut.bmp"}, kFailed, "is damaged"},
        FailureCase{"FaceEntryPastFifteen", {"build", "-o", "@out.sp2", "--face", "@face8.bmp"}, kFailed,
                    "face8.bmp uses palette entry 16 at pixel (3, 2); a 16-colour picture uses entries 0-15 only"},
        FailureCase{"FaceSixteenBits", {"build", "-o", "@out.sp2", "--face", "@face16.bmp"}, kFailed,
                    "face16.bmp has 16 bits per pixel; kessa reads BMP files of 1, 4, 8, 24 or 32 bits"},
        FailureCase{"PaletteAsPicture", {"build", "-o", "@out.sp2", "--face", "@p1.pal"}, kFailed,
                    "p1.pal is not a BMP or PNG file"},
        FailureCase{"SheetTopDown", {"build", "-o", "@out.sp2", "--sheet", "@topdown.bmp"}, kFailed,
                    "is -256 pixels high; an SP2 sheet bitmap must be 256 (it is stored top-down"},
        FailureCase{"WaitOfAttackSize", {"build", "-o", "@out.spr", "--wait", "@attack.bmp"}, kFailed,
                    "is 232 pixels high; a wait bitmap must be 256"},
        FailureCase{"LastPaletteRefused",
                    {"build", "-o", "@out.spr", "--attack", "@attack.bmp", "--palette", "2=@p2.pal", "--palette", "12=@edge.pal"},
                    kFailed, "edge.pal is not a supported palette file"},
        FailureCase{"PaletteCutShort", {"build", "-o", "@out.spr", "--palette", "3=@cut.pal"}, kFailed,
                    "ends before its 16th colour"},
        FailureCase{"MissingInput", {"build", "-o", "@out.spr", "--face", "@nothing.bmp"}, kFailed, "nothing.bmp"},
        // Bad usage.
        FailureCase{"NoOutput", {"build", "--attack", "@attack.bmp"}, kUsage, "-o"},
        FailureCase{"UnknownKind", {"build", "-o", "@out.bmp"}, kUsage, "must end in .spr or .sp2"},
        FailureCase{"WaitAndSheet", {"build", "-o", "@out.spr", "--wait", "@wait.bmp", "--sheet", "@wait.bmp"}, kUsage,
                    "give one of them"},
        FailureCase{"AttackIntoSp2", {"build", "-o", "@out.sp2", "--attack", "@attack.bmp"}, kUsage, "--attack"},
        FailureCase{"PaletteIntoSp2", {"build", "-o", "@out.sp2", "--palette", "1=@p1.pal"}, kUsage, "--palette"},
        FailureCase{"AttackSlotWithoutPicture", {"build", "-o", "@out.spr", "--palette", "0=@p1.pal"}, kUsage,
                    "--palette 0 gives the colours of the attack picture"},
        FailureCase{"FaceSlotWithoutFace", {"build", "-o", "@out.spr", "--wait", "@wait.bmp", "--palette", "8=@p1.pal"}, kUsage,
                    "--palette 8 gives the colours of the face picture"},
        FailureCase{"SlotPastTheEnd", {"build", "-o", "@out.spr", "--palette", "16=@p1.pal"}, kUsage, "SLOT 0-15"},
        FailureCase{"SlotTwice", {"build", "-o", "@out.spr", "--palette", "4=@p1.pal", "--palette", "4=@p2.pal"}, kUsage,
                    "slot 4 is given twice"},
        FailureCase{"FaceTwice", {"build", "-o", "@out.spr", "--face", "@face.bmp", "--face", "@face.bmp"}, kUsage,
                    "--face is given twice"},
        FailureCase{"MissingValue", {"build", "-o", "@out.spr", "--attack"}, kUsage, "--attack needs a value (A.bmp)"},
        FailureCase{"UnknownArgument", {"build", "-o", "@out.spr", "--colour"}, kUsage, "unknown option '--colour'"},
        FailureCase{"UnknownAction", {"make", "-o", "@out.spr"}, kUsage, "unknown action 'make'"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SheetCommandTest, RefusedInputKeepsAnExistingOutput) {
  const Bytes earlier{1, 2, 3, 4};
  Save(dir_ / "out.spr", earlier);
  EXPECT_EQ(Run({"build", "-o", "@out.spr", "--attack", "@narrow.bmp"}).exit_code, kFailed);
  EXPECT_EQ(Load(dir_ / "out.spr"), earlier);
}

TEST_F(SheetCommandTest, AFailedWriteKeepsTheEarlierOutput) {
  const Bytes earlier{1, 2, 3, 4};
  Save(dir_ / "out.spr", earlier);
  // The new file cannot be written beside the old one.
  std::filesystem::create_directory(dir_ / "out.spr.kessa-new");
  const RunResult run = Run({"build", "-o", "@out.spr", "--wait", "@wait.bmp"});
  EXPECT_EQ(run.exit_code, kFailed);
  EXPECT_NE(run.err.find("was left as it was"), std::string::npos) << run.err;
  EXPECT_EQ(Load(dir_ / "out.spr"), earlier);
}

TEST_F(SheetCommandTest, StandardOutputGetsTheSameBytesAsAFile) {
  ASSERT_EQ(Run({"build", "-o", "@out.sp2", "--sheet", "@wait.bmp"}).exit_code, toolkit::cli::kExitOk);
  const RunResult run = Run({"build", "-o", "-", "--kind", "sp2", "--sheet", "@wait.bmp"});
  ASSERT_EQ(run.exit_code, toolkit::cli::kExitOk) << run.err;
  const Bytes file = Load(dir_ / "out.sp2");
  EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), file);
  EXPECT_EQ(Run({"build", "-o", "-", "--sheet", "@wait.bmp"}).exit_code, kUsage);
}

TEST_F(SheetCommandTest, OutputThatCannotBeCreatedFails) {
  const RunResult run = Run({"build", "-o", "@missing-folder/out.spr", "--wait", "@wait.bmp"});
  EXPECT_EQ(run.exit_code, kFailed);
  EXPECT_NE(run.err.find("cannot create the output"), std::string::npos) << run.err;
}

TEST_F(SheetCommandTest, HelpGoesToStandardOutput) {
  const RunResult run = Run({"build", "--help"});
  EXPECT_EQ(run.exit_code, toolkit::cli::kExitOk);
  EXPECT_NE(run.out.find("usage: kessa sheet build"), std::string::npos);
}

}  // namespace
}  // namespace sheetbuilder::cli
