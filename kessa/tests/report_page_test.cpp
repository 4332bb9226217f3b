// The report page of kessa build, opened in a real browser: headless Chromium renders it
// to a screenshot, and ImageMagick counts the pixels of the sprite pictures it must show.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "demo/testing/libcdio_tools.h"
#include "kessa/tests/run_kessa.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa {
namespace {

namespace fs = std::filesystem;
using testing::RunProgram;
using demo::testing::RunShell;
using demo::testing::ShellQuote;
using Bytes = std::vector<std::uint8_t>;

void Save(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An SPR file by its published layout: 16 palettes of 16 little-endian colour words
// (red in bits 0-4, blue in 10-14), a 256 x 256 sheet of 4-bit pixels (the left one in
// the low nibble), a 32-row lower block, no zero-run section. Its sheet holds a block of
// width x height pixels of palette entry 1, the colour `color`, at the top left.
Bytes SpriteFile(std::uint16_t color, std::size_t width, std::size_t height) {
  Bytes file(512 + 256 * 128 + 32 * 128, 0);
  file[2] = static_cast<std::uint8_t>(color & 0xFF);
  file[3] = static_cast<std::uint8_t>(color >> 8);
  for (std::size_t row = 0; row < height; ++row) {
    for (std::size_t pair = 0; pair < width / 2; ++pair) file[512 + row * 128 + pair] = 0x11;
  }
  return file;
}

// Pixels of the screenshot in which one channel is strong and the other two weak.
struct ColorCounts {
  std::uint64_t red = 0;
  std::uint64_t blue = 0;
};

ColorCounts CountColors(const fs::path& screenshot) {
  const auto histogram = RunShell("convert " + ShellQuote(screenshot.string()) + " -format %c histogram:info:-");
  EXPECT_EQ(histogram.exit_code, 0) << histogram.output;
  ColorCounts counts;
  std::istringstream lines(histogram.output);
  std::string line;
  while (std::getline(lines, line)) {
    // "    4096: (255,0,0) #FF0000 red" (ImageMagick's histogram format)
    unsigned long long count = 0;
    unsigned r = 0, g = 0, b = 0;
    const std::size_t open = line.find('(');
    if (open == std::string::npos || std::sscanf(line.c_str(), " %llu:", &count) != 1 ||
        std::sscanf(line.c_str() + open, "(%u,%u,%u", &r, &g, &b) != 3) {
      continue;
    }
    if (r > 200 && g < 40 && b < 40) counts.red += count;
    if (b > 200 && r < 40 && g < 40) counts.blue += count;
  }
  return counts;
}

TEST(ReportPage, ShowsEachChangedSpriteBeforeAndAfterInABrowser) {
  toolkit::testing::TempDir dir;
  const std::string root = toolkit::PathText(dir.path());
  ASSERT_EQ(RunProgram({"demo", root, "--sectors", "60513", "-q"}).exit_code, 0);
  // The base: the demo image with a red 64 x 64 block as the sprite of position 5.
  Save(dir / "red.spr", SpriteFile(0x001F, 64, 64));
  Save(dir / "blue.spr", SpriteFile(0x7C00, 32, 48));
  const auto copied = RunShell("cp --sparse=always " + ShellQuote(root + "/kessa.img") + " " + ShellQuote(root + "/base.img"));
  ASSERT_EQ(copied.exit_code, 0) << copied.output;
  ASSERT_EQ(RunProgram({"sprite", "replace", root + "/base.img", "5", root + "/red.spr", "--yes", "-q"}).exit_code, 0);
  ASSERT_EQ(RunProgram({"undo", "--forget", root + "/base.img", "-q"}).exit_code, 0);
  const auto sum = RunShell("sha1sum " + ShellQuote(root + "/base.img"));
  ASSERT_EQ(sum.exit_code, 0);

  // The mod: a blue 32 x 48 block instead.
  fs::create_directories(dir / "mod");
  fs::rename(dir / "blue.spr", dir / "mod" / "blue.spr");
  const std::string manifest = "[base]\nimage = \"../base.img\"\nsha1 = \"" + sum.output.substr(0, 40) +
                               "\"\n[output]\nimage = \"out/mod.img\"\nreport = \"out/report.html\"\n"
                               "[[step]]\nsprite = 5\nfile = \"blue.spr\"\n";
  Save(dir / "mod" / "kessa-mod.toml", Bytes(manifest.begin(), manifest.end()));
  const auto built = RunProgram({"build", root + "/mod/kessa-mod.toml", "-q"});
  ASSERT_EQ(built.exit_code, 0) << built.err;
  const fs::path page = dir / "mod" / "out" / "report.html";
  std::ifstream html_file(page);
  const std::string html((std::istreambuf_iterator<char>(html_file)), {});
  EXPECT_NE(html.find("position 5 (005.SPR) before"), std::string::npos);
  EXPECT_NE(html.find("width=\"256\" height=\"256\""), std::string::npos);

  // As a user's browser shows it: one CSS pixel a screen pixel, the whole page in view.
  const fs::path shot = dir / "shot.png";
  const std::string chromium = std::string("chromium --headless --disable-gpu --disable-quic --no-first-run ") +
                               "--disable-background-networking --disable-component-update --disable-sync " +
                               (geteuid() == 0 ? "--no-sandbox " : "") + "--user-data-dir=" +
                               ShellQuote(root + "/browser") +
                               " --hide-scrollbars --force-device-scale-factor=1 --window-size=1280,4000 "
                               "--screenshot=" +
                               ShellQuote(shot.string()) + " " + ShellQuote("file://" + page.string()) + " 2>&1";
  const auto rendered = RunShell(chromium);
  ASSERT_EQ(rendered.exit_code, 0) << rendered.output;
  ASSERT_TRUE(fs::exists(shot)) << rendered.output;
  const ColorCounts counts = CountColors(shot);
  EXPECT_EQ(counts.red, 64u * 64u) << "the sprite as it was";
  EXPECT_EQ(counts.blue, 32u * 48u) << "the sprite as the mod makes it";
}

}  // namespace
}  // namespace kessa
