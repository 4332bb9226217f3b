// kessa build on the demo image: the image it builds is the one the same edits give as
// single kessa commands on a copy, its patch turns the base into it, and the base is
// never written.
#include <gtest/gtest.h>

#include <string>

#include "demo/synthetic_disc.h"
#include "demo/testing/libcdio_tools.h"
#include "kessa/tests/demo_edits.h"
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
  }

  // SHA-1 by the system's sha1sum, not by the code under test.
  static std::string Sha1Of(const std::filesystem::path& path) {
    const auto sum = demo::testing::RunShell("sha1sum " + demo::testing::ShellQuote(path.string()));
    EXPECT_EQ(sum.exit_code, 0) << sum.output;
    return sum.output.substr(0, 40);
  }

  // A units CSV that sets event 20, slot 3 to level 50.
  void WriteUnitsCsv() { Save(dir_ / "units.csv", Bytes(kUnits.begin(), kUnits.end())); }

  std::string Manifest() {
    return "[base]\nimage = \"base.img\"\nsha1 = \"" + Sha1Of(base_) +
           "\"\n"
           "[output]\nimage = \"out/mod.img\"\npatch = \"out/mod.ppf\"\ndescription = \"demo mod\"\n"
           "[[step]]\nunits = \"units.csv\"\n"
           "[[step]]\nsprite = 0\nfile = \"sprite.bin\"\n"
           "[[step]]\nsprite = 1\nfile = \"sprite.bin\"\nat = " +
           std::to_string(kRelocatedAt) +
           "\n"
           "[[step]]\niso_put = \"/README.TXT\"\nfile = \"readme.txt\"\nat = \"end\"\n"
           "[[step]]\nplace = 30000\nfile = \"placed.bin\"\n";
  }

  // The same edits as single commands on a copy of the base.
  void EditBySingleCommands(const std::filesystem::path& copy) {
    CopyImage(base_, copy);
    const std::string image = P(copy);
    const std::vector<std::vector<std::string>> edits{
        {"entd", "load", image, P(dir_ / "units.csv"), "--no-size-check"},
        {"sprite", "replace", image, "0", P(dir_ / "sprite.bin"), "--yes"},
        {"sprite", "replace", image, "1", P(dir_ / "sprite.bin"), "--at", std::to_string(kRelocatedAt), "--yes"},
        {"iso", "put", image, "/README.TXT", P(dir_ / "readme.txt"), "--at", "end", "--yes"},
        {"disc", "place", image, "30000", P(dir_ / "placed.bin"), "--yes"},
    };
    for (const auto& edit : edits) {
      const Outcome run = Kessa(edit);
      ASSERT_EQ(run.code, kExitOk) << edit[0] << ' ' << edit[1] << ": " << run.err;
    }
  }

  static constexpr std::string_view kUnits = "event,slot,level\n20,3,50\n";
  static constexpr disc::Lba kRelocatedAt = 40000;

  toolkit::testing::TempDir dir_;
  std::filesystem::path base_ = dir_ / "base.img";
};

TEST_F(ModBuildCommandTest, BuildsWhatTheSingleCommandsMakeAndAPatchOfIt) {
  WriteUnitsCsv();
  Save(dir_ / "kessa-mod.toml", [&] {
    const std::string text = Manifest();
    return Bytes(text.begin(), text.end());
  }());
  const Bytes base_before = ReadAll(base_);
  const Outcome built = Kessa({"build", P(dir_ / "kessa-mod.toml")});
  ASSERT_EQ(built.code, kExitOk) << built.err;
  EXPECT_EQ(ReadAll(base_), base_before);

  const std::filesystem::path single = dir_ / "single.img";
  EditBySingleCommands(single);
  EXPECT_TRUE(ReadAll(dir_ / "out" / "mod.img") == ReadAll(single)) << "the built image differs from the single edits'";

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
  const std::string text = Manifest();
  Save(dir_ / "kessa-mod.toml", Bytes(text.begin(), text.end()));
  const Outcome checked = Kessa({"build", P(dir_ / "kessa-mod.toml"), "--check", "--explain"});
  ASSERT_EQ(checked.code, kExitOk) << checked.err;
  EXPECT_NE(checked.out.find("step 5 (line 21, place): "), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("changes sectors 30000-30003"), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("check passed: 5 steps; nothing was written"), std::string::npos) << checked.out;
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
