// kessa build on the demo image: the image it builds is the one the same edits give as
// single kessa commands on a copy (sprites built from pictures and unit images from a
// folder among them), its patch turns the base into it, and the base is never written.
#include <gtest/gtest.h>

#include <string>

#include "demo/synthetic_disc.h"
#include "demo/testing/libcdio_tools.h"
#include "kessa/tests/demo_edits.h"
#include "toolkit/testing/json_reader.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa::testing {
namespace {

class ModBuildCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyImage(PristineDemoImage(), base_);
    Save(dir_ / "sprite.bin", Pattern(2 * kUser - 10, 3));
    Save(dir_ / "placed.bin", Pattern(3 * kUser + 5, 4));
    Save(dir_ / "readme.txt", Pattern(3000, 6));
    MakePictures();
  }

  // The pictures a modder starts from, made with the commands from the base: position 3's
  // SPR and position 12's SP2 split into PNGs, and two unit images exported from /UNIT.BIN
  // under other slots' names (slot 1's as 00.png, slot 64's palette 2 as 62.png).
  void MakePictures() {
    const std::string base = P(base_);
    const std::vector<std::vector<std::string>> runs{
        {"iso", "get", base, "/SPRITES/003.SPR", "-o", P(dir_ / "003.SPR")},
        {"sheet", "split", P(dir_ / "003.SPR"), P(dir_ / "parts3"), "--format", "png"},
        {"iso", "get", base, "/SPRITES/012SP.SPR", "-o", P(dir_ / "012SP.SPR")},
        {"sheet", "split", P(dir_ / "012SP.SPR"), P(dir_ / "parts12"), "--kind", "sp2", "--format", "png"},
        {"iso", "get", base, "/UNIT.BIN", "-o", P(dir_ / "unit.bin")},
        {"unitimage", "export", P(dir_ / "unit.bin"), "1", P(dir_ / "units" / "00.png")},
        {"unitimage", "export", P(dir_ / "unit.bin"), "64", P(dir_ / "units" / "62.png"), "--palette", "2"},
    };
    std::filesystem::create_directories(dir_ / "units");
    for (const auto& run : runs) {
      const Outcome made = Kessa(run);
      ASSERT_EQ(made.code, kExitOk) << run[0] << ' ' << run[1] << ": " << made.err;
    }
  }

  // SHA-1 by the system's sha1sum, not by the code under test.
  static std::string Sha1Of(const std::filesystem::path& path) {
    const auto sum = demo::testing::RunShell("sha1sum " + demo::testing::ShellQuote(path.string()));
    EXPECT_EQ(sum.exit_code, 0) << sum.output;
    return sum.output.substr(0, 40);
  }

  // A units CSV that sets event 20, slot 3 to level 50.
  void WriteUnitsCsv() { Save(dir_ / "units.csv", Bytes(kUnits.begin(), kUnits.end())); }

  std::string Manifest(bool with_pictures = false) {
    return "[base]\nimage = \"base.img\"\nsha1 = \"" + Sha1Of(base_) +
           "\"\n"
           "[output]\nimage = \"out/mod.img\"\npatch = \"out/mod.ppf\"\ndescription = \"demo mod\"\n"
           "[[step]]\nunits = \"units.csv\"\n"
           "[[step]]\nsprite = 0\nfile = \"sprite.bin\"\n"
           "[[step]]\nsprite = 1\nfile = \"sprite.bin\"\nat = " +
           std::to_string(kRelocatedAt) +
           "\n"
           "[[step]]\niso_put = \"/README.TXT\"\nfile = \"readme.txt\"\nat = \"end\"\n"
           "[[step]]\nplace = 30000\nfile = \"placed.bin\"\n" +
           (with_pictures ? std::string(kPictureSteps) : std::string());
  }

  // Steps 6 to 8, from line 24: a sprite built from position 3's pictures with two of its
  // palettes into the lowest free run, an SP2 from position 12's into position 21 in
  // place, and the two unit images with palette 2 into /UNIT.BIN.
  static constexpr std::string_view kPictureSteps =
      "[[step]]\nsprite = 2\nat = \"free\"\n"
      "[step.sheet]\nattack = \"parts3/attack.png\"\nwait = \"parts3/wait.png\"\nface = \"parts3/face.png\"\n"
      "palettes = { 1 = \"parts3/palette-01.pal\", 9 = \"parts3/palette-09.pal\" }\n"
      "[[step]]\nsprite = 21\nsheet = { kind = \"sp2\", sheet = \"parts12/sheet.png\", face = \"parts12/face.png\" }\n"
      "[[step]]\nunit_images = \"/UNIT.BIN\"\nfolder = \"units\"\npalette = 2\n";

  // The lowest run of free sectors of image that holds a file of size bytes, as kessa iso
  // free lists them.
  static std::string LowestFreeRun(const std::filesystem::path& image, std::uint64_t size) {
    const Outcome listed = Kessa({"iso", "free", P(image), "--json"});
    EXPECT_EQ(listed.code, kExitOk) << listed.err;
    const auto runs = toolkit::testing::ParseJson(listed.out);
    EXPECT_TRUE(runs && runs->is_array()) << listed.out;
    if (!runs || !runs->is_array()) return "";
    for (const auto& run : runs->array()) {
      if (run["sectors"].number() * kUser >= static_cast<double>(size)) {
        return std::to_string(static_cast<std::uint64_t>(run["lba"].number()));
      }
    }
    ADD_FAILURE() << "no free run of " << size << " bytes";
    return "";
  }

  void RunAll(const std::vector<std::vector<std::string>>& edits) {
    for (const auto& edit : edits) {
      const Outcome run = Kessa(edit);
      ASSERT_EQ(run.code, kExitOk) << edit[0] << ' ' << edit[1] << ": " << run.err;
    }
  }

  // The picture steps as single commands on the copy: sheet build then sprite replace,
  // and the unit image file taken out, imported into and put back.
  void PictureStepsBySingleCommands(const std::filesystem::path& copy) {
    const std::string image = P(copy);
    const std::filesystem::path parts3 = dir_ / "parts3", parts12 = dir_ / "parts12";
    RunAll({{"sheet", "build", "-o", P(dir_ / "s2.spr"), "--attack", P(parts3 / "attack.png"), "--wait",
             P(parts3 / "wait.png"), "--face", P(parts3 / "face.png"), "--palette", "1=" + P(parts3 / "palette-01.pal"),
             "--palette", "9=" + P(parts3 / "palette-09.pal")},
            {"sheet", "build", "-o", P(dir_ / "s21.sp2"), "--sheet", P(parts12 / "sheet.png"), "--face",
             P(parts12 / "face.png")}});
    const std::string free_lba = LowestFreeRun(copy, std::filesystem::file_size(dir_ / "s2.spr"));
    RunAll({{"sprite", "replace", image, "2", P(dir_ / "s2.spr"), "--at", free_lba, "--yes"},
            {"sprite", "replace", image, "21", P(dir_ / "s21.sp2"), "--yes"},
            {"iso", "get", image, "/UNIT.BIN", "-o", P(dir_ / "single-unit.bin")},
            {"unitimage", "import", P(dir_ / "single-unit.bin"), P(dir_ / "units"), "--palette", "2"},
            {"iso", "put", image, "/UNIT.BIN", P(dir_ / "single-unit.bin")}});
  }

  // The same edits as single commands on a copy of the base.
  void EditBySingleCommands(const std::filesystem::path& copy, bool with_pictures) {
    CopyImage(base_, copy);
    const std::string image = P(copy);
    const std::vector<std::vector<std::string>> edits{
        {"entd", "load", image, P(dir_ / "units.csv"), "--no-size-check"},
        {"sprite", "replace", image, "0", P(dir_ / "sprite.bin"), "--yes"},
        {"sprite", "replace", image, "1", P(dir_ / "sprite.bin"), "--at", std::to_string(kRelocatedAt), "--yes"},
        {"iso", "put", image, "/README.TXT", P(dir_ / "readme.txt"), "--at", "end", "--yes"},
        {"disc", "place", image, "30000", P(dir_ / "placed.bin"), "--yes"},
    };
    RunAll(edits);
    if (with_pictures) PictureStepsBySingleCommands(copy);
  }

  static constexpr std::string_view kUnits = "event,slot,level\n20,3,50\n";
  static constexpr disc::Lba kRelocatedAt = 40000;

  toolkit::testing::TempDir dir_;
  std::filesystem::path base_ = dir_ / "base.img";
};

TEST_F(ModBuildCommandTest, BuildsWhatTheSingleCommandsMakeAndAPatchOfIt) {
  WriteUnitsCsv();
  Save(dir_ / "kessa-mod.toml", [&] {
    const std::string text = Manifest(true);
    return Bytes(text.begin(), text.end());
  }());
  const Bytes base_before = ReadAll(base_);
  const Outcome built = Kessa({"build", P(dir_ / "kessa-mod.toml")});
  ASSERT_EQ(built.code, kExitOk) << built.err;
  EXPECT_EQ(ReadAll(base_), base_before);

  const std::filesystem::path single = dir_ / "single.img";
  EditBySingleCommands(single, true);
  EXPECT_TRUE(ReadAll(dir_ / "out" / "mod.img") == ReadAll(single)) << "the built image differs from the single edits'";
  // The picture steps changed what they name: position 21's SP2 and the unit image file.
  EXPECT_NE(ReadSector(dir_ / "out" / "mod.img", 535), ReadSector(base_, 535));
  EXPECT_NE(ReadSector(dir_ / "out" / "mod.img", demo::kUnitImageLba), ReadSector(base_, demo::kUnitImageLba));

  // The patch turns a fresh copy of the base into the built image.
  const std::filesystem::path patched = dir_ / "patched.img";
  CopyImage(base_, patched);
  const Outcome applied = Kessa({"patch", "apply", P(patched), P(dir_ / "out" / "mod.ppf"), "--yes"});
  ASSERT_EQ(applied.code, kExitOk) << applied.err;
  EXPECT_TRUE(ReadAll(patched) == ReadAll(dir_ / "out" / "mod.img"));

  const Outcome verify = Kessa({"disc", "verify", P(dir_ / "out" / "mod.img")});
  EXPECT_EQ(verify.code, kExitOk) << verify.out << verify.err;
}

TEST_F(ModBuildCommandTest, CheckAndExplainWriteNothing) {
  WriteUnitsCsv();
  const std::string text = Manifest(true);
  Save(dir_ / "kessa-mod.toml", Bytes(text.begin(), text.end()));
  const Outcome checked = Kessa({"build", P(dir_ / "kessa-mod.toml"), "--check", "--explain"});
  ASSERT_EQ(checked.code, kExitOk) << checked.err;
  EXPECT_NE(checked.out.find("step 5 (line 21, place): "), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("changes sectors 30000-30003"), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("step 6 (line 24, sprite): position 2: the SPR file built from the sheet, "),
            std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("step 7 (line 32, sprite): position 21: the SP2 file built from the sheet, 32768 bytes "
                             "in place at sectors 535 to 550; changes sectors 535-550"),
            std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("step 8 (line 35, unit_images): /UNIT.BIN: 2 pictures of "), std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("with palette 2: slots 0 62 stored, in place at sectors 64 to 95; changes sector"),
            std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("check passed: 8 steps; nothing was written"), std::string::npos) << checked.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "mod.img"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
}

TEST_F(ModBuildCommandTest, AManifestWithAnUnknownKeyIsABadManifest) {
  const std::string text = Manifest() + "colour = \"red\"\n";
  Save(dir_ / "kessa-mod.toml", Bytes(text.begin(), text.end()));
  const Outcome built = Kessa({"build", P(dir_ / "kessa-mod.toml")});
  EXPECT_EQ(built.code, kExitFailed);
  EXPECT_NE(built.err.find("kessa-mod.toml:24: unknown key 'colour' in step 5 (place)"), std::string::npos) << built.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

}  // namespace
}  // namespace kessa::testing
