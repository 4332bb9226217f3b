// The loop the README walks a modder through, on the demo image and with the real kessa
// program: take a sprite file out, split it into PNG pictures, edit one in another
// program (ImageMagick stands in for the editor), build the file again and put it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kessa/tests/run_kessa.h"
#include "toolkit/file.h"
#include "toolkit/testing/imagemagick.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa {
namespace {

using testing::RunProgram;
using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

std::string Text(const std::filesystem::path& path) { return toolkit::PathText(path); }

Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class DemoLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!toolkit::testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick (the stand-in editor) is not available";
    Run({"demo", Text(dir_.path()), "--sectors", "60513", "-q"});
  }

  testing::ProgramRun Run(const Args& args) {
    testing::ProgramRun run = RunProgram(args);


    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run;
  }

  // "--part FILE" for every picture of a split, "--palette N=FILE" for every palette file,
  // and the slot-0 and slot-8 palettes from the split's own pictures (an edited picture
  // may come back in true colour).
  Args BuildArguments(const std::filesystem::path& parts, const std::filesystem::path& out) {
    Args args{"sheet", "build", "-o", Text(out)};
    for (const char* part : {"attack", "wait", "sheet", "face"}) {
      const auto picture = parts / (std::string(part) + ".png");
      if (!std::filesystem::exists(picture)) continue;
      args.insert(args.end(), {std::string("--") + part, Text(picture)});
    }
    for (int slot = 1; slot < 16; ++slot) {
      const auto palette = parts / ((slot < 10 ? "palette-0" : "palette-") + std::to_string(slot) + ".pal");
      if (std::filesystem::exists(palette)) args.insert(args.end(), {"--palette", std::to_string(slot) + "=" + Text(palette)});
    }
    return args;
  }

  std::string Image() const { return Text(dir_ / "kessa.img"); }

  toolkit::testing::TempDir dir_;
};

TEST_F(DemoLoopTest, ExtractSplitEditBuildReplace) {
  // Position 0 holds an SPR file; taken out and split unchanged, it builds back byte for byte.
  Run({"iso", "get", Image(), "/SPRITES/000.SPR", "-o", Text(dir_ / "000.SPR")});
  const Bytes original = ReadAll(dir_ / "000.SPR");
  Run({"sheet", "split", Text(dir_ / "000.SPR"), Text(dir_ / "parts"), "--format", "png"});
  Run(BuildArguments(dir_ / "parts", dir_ / "same.spr"));
  ASSERT_EQ(ReadAll(dir_ / "same.spr"), original);

  // The edit: a square of the palette's lightest colour (entry 15) on the wait sheet, saved
  // in true colour, as many editors save.
  const Bytes attack_rgb = toolkit::testing::DecodeWithImageMagick(dir_ / "parts/attack.png");
  ASSERT_GE(attack_rgb.size(), 3u * (256 * 200 + 1));
  // The number on the attack picture is drawn in entry 15; its first pixel is (8, 8).
  const std::size_t digit = 3 * (8 * 256 + 8);
  const std::string fill = "rgb(" + std::to_string(attack_rgb[digit]) + "," + std::to_string(attack_rgb[digit + 1]) + "," +
                           std::to_string(attack_rgb[digit + 2]) + ")";
  ASSERT_TRUE(toolkit::testing::Convert(toolkit::testing::ShellQuoted(dir_ / "parts/wait.png") + " -fill '" + fill +
                                        "' -draw 'rectangle 40,40 59,59' PNG24:" +
                                        toolkit::testing::ShellQuoted(dir_ / "parts/wait.png")));
  // The true-colour sheet is indexed by the attack picture's palette, slot 0.
  Run(BuildArguments(dir_ / "parts", dir_ / "edited.spr"));
  const Bytes edited = ReadAll(dir_ / "edited.spr");
  ASSERT_EQ(edited.size(), original.size()) << "only the uncompressed sheet changed";
  for (std::size_t i = 0; i < edited.size(); ++i) {
    const std::size_t sheet = i >= 0x200 && i < 0x8200 ? i - 0x200 : SIZE_MAX;
    const bool in_square = sheet != SIZE_MAX && sheet / 128 >= 40 && sheet / 128 < 60 && sheet % 128 >= 20 && sheet % 128 < 30;
    ASSERT_EQ(edited[i], in_square ? 0xFF : original[i]) << "byte " << i;
  }

  // A colour the palette lacks is refused, naming the first pixel that has it.
  ASSERT_TRUE(toolkit::testing::Convert(toolkit::testing::ShellQuoted(dir_ / "parts/wait.png") +
                                        " -fill 'rgb(255,0,0)' -draw 'point 70,3' PNG24:" +
                                        toolkit::testing::ShellQuoted(dir_ / "parts/red.png")));
  Args red = BuildArguments(dir_ / "parts", dir_ / "red.spr");
  std::replace(red.begin(), red.end(), Text(dir_ / "parts/wait.png"), Text(dir_ / "parts/red.png"));
  const testing::ProgramRun refused = RunProgram(red);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("red.png has the colour #FF0000 at pixel (70, 3), which is not in the palette"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "red.spr"));

  // Put back in place, then read back out of the image: the edited file.
  Run({"sprite", "replace", Image(), "0", Text(dir_ / "edited.spr"), "--yes"});
  Run({"iso", "get", Image(), "/SPRITES/000.SPR", "-o", Text(dir_ / "back.spr")});
  EXPECT_EQ(ReadAll(dir_ / "back.spr"), edited);
}

TEST_F(DemoLoopTest, AnSp2FileUnderAnSprNameSplitsWithKind) {
  Run({"iso", "get", Image(), "/SPRITES/012SP.SPR", "-o", Text(dir_ / "012SP.SPR")});
  const testing::ProgramRun guessed = RunProgram({"sheet", "split", Text(dir_ / "012SP.SPR"), Text(dir_ / "parts")});
  EXPECT_EQ(guessed.exit_code, 1);
  EXPECT_NE(guessed.err.find("--kind sp2"), std::string::npos) << guessed.err;
  Run({"sheet", "split", Text(dir_ / "012SP.SPR"), Text(dir_ / "parts"), "--kind", "sp2", "--format", "png"});
  Run(BuildArguments(dir_ / "parts", dir_ / "again.sp2"));
  EXPECT_EQ(ReadAll(dir_ / "again.sp2"), ReadAll(dir_ / "012SP.SPR"));
  Run({"sprite", "replace", Image(), "12", Text(dir_ / "again.sp2"), "--yes"});
}

}  // namespace
}  // namespace kessa
