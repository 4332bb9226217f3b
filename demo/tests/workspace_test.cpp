// The workspace writer and the "kessa demo" command.
#include "demo/mod_folder.h"
#include "demo/workspace.h"

#include <gtest/gtest.h>

#include <sstream>

#include "demo/demo_command.h"
#include "demo/list_fixture.h"
#include "toolkit/file.h"
#include "toolkit/testing/command_run.h"
#include "toolkit/testing/temp_dir.h"

namespace demo {
namespace {

WorkspaceOptions SmallWorkspace() {
  WorkspaceOptions options;
  options.image.sectors = kMinimumSectorCount;
  return options;
}

TEST(DemoWorkspace, WritesEveryFileBesideTheImage) {
  toolkit::testing::TempDir dir;
  const auto root = dir / "work space";
  auto written = WriteDemoWorkspace(root, SmallWorkspace());
  ASSERT_TRUE(written.ok()) << written.error().detail;
  EXPECT_EQ(std::filesystem::file_size(root / "kessa.img"), std::uint64_t{kMinimumSectorCount} * 2352);
  for (const DemoFile& file : BuildWorkspaceFiles(kMinimumSectorCount)) {
    const auto bytes = toolkit::ReadWholeFile(root / Utf8Path(file.path));
    ASSERT_TRUE(bytes.ok()) << file.path;
    EXPECT_EQ(*bytes, file.bytes) << file.path;
  }
  for (const char* name : {"Ferrolist.txt", "unitNo.txt", "mapdata/0.bmp", "mapdata/77.bmp", "mapdata/A.bmp",
                           "unitbmp/enemy-16.bmp", "unitbmp/friend.bmp", "bitmaps/attack.bmp", "palettes/grey.pal"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(root / name)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(root / Utf8Path(kLbaListFileName)));
  EXPECT_FALSE(std::filesystem::exists(root / "mapdata/78.bmp"));

  std::size_t files = 0;
  for (const WrittenGroup& group : *written) files += group.files;
  EXPECT_EQ(files, BuildWorkspaceFiles(kMinimumSectorCount).size() + ModFolderPaths().size() + 1);
  EXPECT_EQ(written->front().first_path, "kessa.img");
}

TEST(DemoWorkspace, RefusesToOverwriteAnEarlierWorkspaceUnlessTold) {
  toolkit::testing::TempDir dir;
  ASSERT_TRUE(WriteDemoWorkspace(dir.path(), SmallWorkspace()).ok());
  const std::vector<std::uint8_t> edited{'e', 'd', 'i', 't'};
  ASSERT_TRUE(toolkit::WriteWholeFile(dir / "mapdata/5.bmp", edited).ok());
  std::filesystem::remove(dir / "kessa.img");

  auto again = WriteDemoWorkspace(dir.path(), SmallWorkspace());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, toolkit::ErrorCode::Refused);
  EXPECT_FALSE(std::filesystem::exists(dir / "kessa.img")) << "nothing written after a refusal";
  EXPECT_EQ(*toolkit::ReadWholeFile(dir / "mapdata/5.bmp"), edited);

  WorkspaceOptions overwrite = SmallWorkspace();
  overwrite.overwrite = true;
  ASSERT_TRUE(WriteDemoWorkspace(dir.path(), overwrite).ok());
  EXPECT_NE(*toolkit::ReadWholeFile(dir / "mapdata/5.bmp"), edited);
  EXPECT_TRUE(std::filesystem::exists(dir / "kessa.img"));
}

TEST(DemoWorkspace, ReportsADirectoryThatCannotBeMade) {
  toolkit::testing::TempDir dir;
  ASSERT_TRUE(toolkit::WriteWholeFile(dir / "plain-file", std::vector<std::uint8_t>{1}).ok());
  auto written = WriteDemoWorkspace(dir / "plain-file" / "inside", SmallWorkspace());
  ASSERT_FALSE(written.ok());
}

using toolkit::testing::CommandRun;

CommandRun RunDemo(const toolkit::cli::Arguments& args) { return toolkit::testing::RunCommand(cli::RunDemoCommand, args); }

TEST(DemoCommand, WritesTheWorkspaceAndSaysWhat) {
  toolkit::testing::TempDir dir;
  const std::string root = toolkit::PathText(dir / "demo");
  const CommandRun run = RunDemo({root, "--sectors", "60513"});
  ASSERT_EQ(run.code, toolkit::cli::kExitOk) << run.err;
  EXPECT_NE(run.out.find("kessa.img  142326576 bytes"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("mapdata/0.bmp .. mapdata/77.bmp (120 files)"), std::string::npos) << run.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "demo" / "unitbmp" / "friend.bmp"));

  const CommandRun again = RunDemo({root, "--sectors", "60513"});
  EXPECT_EQ(again.code, toolkit::cli::kExitFailed);
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
  EXPECT_EQ(RunDemo({root, "--sectors", "60513", "--force"}).code, toolkit::cli::kExitOk);
}

TEST(DemoCommand, RejectsBadUsageWithoutWriting) {
  toolkit::testing::TempDir dir;
  const std::string root = toolkit::PathText(dir / "demo");
  const toolkit::cli::Arguments cases[] = {
      {},
      {root, "--sectors"},
      {root, "--sectors", "60512"},
      {root, "--sectors", "450000"},
      {root, "--sectors", "12x"},
      {root, "--colour"},
      {root, root + "2"},
  };
  for (const auto& args : cases) {
    const CommandRun run = RunDemo(args);
    EXPECT_EQ(run.code, toolkit::cli::kExitUsage) << (args.empty() ? "" : args.back());
    EXPECT_NE(run.err.find("\nsee kessa help demo\n"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "demo"));
  const CommandRun help = RunDemo({"--help"});
  EXPECT_EQ(help.code, toolkit::cli::kExitOk);
  EXPECT_NE(help.out.find("--every-sector"), std::string::npos);
}

}  // namespace
}  // namespace demo
