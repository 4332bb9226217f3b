// The report pages of kessa build and kessa diff --html, opened in a real browser: headless
// Chromium renders each to a screenshot, and ImageMagick finds in it the pictures the page
// must show: the sprites, the unit image slots and the battle maps with their markers,
// by colours and places the test knows from the files it made or the demo's own bitmaps.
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

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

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

struct Rgb {
  unsigned r = 0, g = 0, b = 0;
};

// Colours of a picture with how many pixels have each, from ImageMagick's histogram.
std::vector<std::pair<std::uint64_t, Rgb>> Histogram(const fs::path& picture) {
  const auto histogram = RunShell("convert " + ShellQuote(picture.string()) + " -format %c histogram:info:-");
  EXPECT_EQ(histogram.exit_code, 0) << histogram.output;
  std::vector<std::pair<std::uint64_t, Rgb>> colors;
  std::istringstream lines(histogram.output);
  std::string line;
  while (std::getline(lines, line)) {
    // "    4096: (255,0,0) #FF0000 red" (ImageMagick's histogram format)
    unsigned long long count = 0;
    Rgb c;
    const std::size_t open = line.find('(');
    if (open == std::string::npos || std::sscanf(line.c_str(), " %llu:", &count) != 1 ||
        std::sscanf(line.c_str() + open, "(%u,%u,%u", &c.r, &c.g, &c.b) != 3) {
      continue;
    }
    colors.emplace_back(count, c);
  }
  return colors;
}

// Pixels of the screenshot in which one channel is strong and the other two weak.
struct ColorCounts {
  std::uint64_t red = 0;
  std::uint64_t blue = 0;
};

ColorCounts CountColors(const fs::path& screenshot) {
  ColorCounts counts;
  for (const auto& [count, c] : Histogram(screenshot)) {
    if (c.r > 200 && c.g < 40 && c.b < 40) counts.red += count;
    if (c.b > 200 && c.r < 40 && c.g < 40) counts.blue += count;
  }
  return counts;
}

// Pixels of the picture within 2 of the colour in every channel.
std::uint64_t CountNear(const std::vector<std::pair<std::uint64_t, Rgb>>& histogram, Rgb color) {
  const auto near = [](unsigned a, unsigned b) { return (a > b ? a - b : b - a) <= 2; };
  std::uint64_t total = 0;
  for (const auto& [count, c] : histogram) {
    if (near(c.r, color.r) && near(c.g, color.g) && near(c.b, color.b)) total += count;
  }
  return total;
}

// The colour of the pixel at column x, row y (from the top) of a picture.
Rgb PixelAt(const fs::path& picture, int x, int y) {
  const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  const auto run = RunShell("convert " + ShellQuote(picture.string()) + " -format '%[fx:int(255*" + at +
                            ".r+0.5)],%[fx:int(255*" + at + ".g+0.5)],%[fx:int(255*" + at + ".b+0.5)]' info:");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  Rgb c;
  EXPECT_EQ(std::sscanf(run.output.c_str(), "%u,%u,%u", &c.r, &c.g, &c.b), 3) << run.output;
  return c;
}

// The most frequent colour of a picture and its count: a marker's fill.
std::pair<std::uint64_t, Rgb> MainColor(const fs::path& picture) {
  auto colors = Histogram(picture);
  EXPECT_FALSE(colors.empty()) << picture;
  if (colors.empty()) return {};
  return *std::max_element(colors.begin(), colors.end(),
                           [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The smallest box around every pixel of the screenshot near the colour.
struct Box {
  long left = 0, top = 0, width = 0, height = 0;
  long right() const { return left + width - 1; }
  long bottom() const { return top + height - 1; }
};

Box BoxOf(const fs::path& screenshot, Rgb c) {
  const std::string color = ShellQuote("rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                                       std::to_string(c.b) + ")");
  const auto run = RunShell("convert " + ShellQuote(screenshot.string()) + " -fuzz 1% -fill black +opaque " + color +
                            " -fill white -opaque " + color + " -format %@ info:");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  Box box;
  EXPECT_EQ(std::sscanf(run.output.c_str(), "%ldx%ld+%ld+%ld", &box.width, &box.height, &box.left, &box.top), 4)
      << run.output;
  return box;
}

// The page as a user's browser shows it: one CSS pixel a screen pixel, the whole page in
// a fixed window. Chromium gets a generous but bounded time: a hung browser fails the test.
void Screenshot(const fs::path& page, const fs::path& shot, const fs::path& profile) {
  const std::string chromium = std::string("timeout 300 chromium --headless --disable-gpu --disable-quic --no-first-run ") +
                               "--disable-background-networking --disable-component-update --disable-sync " +
                               (geteuid() == 0 ? "--no-sandbox " : "") + "--user-data-dir=" +
                               ShellQuote(profile.string()) +
                               " --hide-scrollbars --force-device-scale-factor=1 --window-size=1280,4000 "
                               "--screenshot=" +
                               ShellQuote(shot.string()) + " " + ShellQuote("file://" + page.string()) + " 2>&1";
  const auto rendered = RunShell(chromium);
  ASSERT_EQ(rendered.exit_code, 0) << rendered.output;
  ASSERT_TRUE(fs::exists(shot)) << rendered.output;
}

std::string ReadText(const fs::path& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

// A unit image file by its published layout: a 256-pixel-wide sheet of 4-bit pixels, rows
// of 128 bytes; slot 5 is 24 x 40 at byte 5 x 12, its palette of 16 colour words at
// 0xF000 + 5 x 32, whose entry 1 is green and entry 2 magenta. Every pixel of slot 5
// holds index.
Bytes UnitImageFile(std::uint8_t index) {
  Bytes file(0x10000, 0);
  for (std::size_t row = 0; row < 40; ++row) {
    for (std::size_t pair = 0; pair < 12; ++pair) file[5 * 12 + row * 128 + pair] = static_cast<std::uint8_t>(index * 0x11);
  }
  const std::pair<std::size_t, std::uint16_t> entries[] = {{1, 0x03E0}, {2, 0x7C1F}};
  for (const auto& [entry, color] : entries) {
    file[0xF000 + 5 * 32 + 2 * entry] = static_cast<std::uint8_t>(color & 0xFF);
    file[0xF000 + 5 * 32 + 2 * entry + 1] = static_cast<std::uint8_t>(color >> 8);
  }
  return file;
}

constexpr Rgb kGreen{0, 255, 0}, kMagenta{255, 0, 255};
constexpr std::uint64_t kSlot5Pixels = 24 * 40 * 9;  // each pixel drawn as 3 x 3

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
  // And a unit image file, slot 5 green, at README.TXT's path (moved to the end).
  Save(dir / "unit.bin", UnitImageFile(1));
  const auto put = RunProgram({"iso", "put", root + "/base.img", "/README.TXT", root + "/unit.bin", "--at", "end", "--yes", "-q"});
  ASSERT_EQ(put.exit_code, 0) << put.err;
  ASSERT_EQ(RunProgram({"undo", "--forget", root + "/base.img", "-q"}).exit_code, 0);
  const auto sum = RunShell("sha1sum " + ShellQuote(root + "/base.img"));
  ASSERT_EQ(sum.exit_code, 0);

  // The mod: a blue 32 x 48 block instead.
  fs::create_directories(dir / "mod");
  fs::rename(dir / "blue.spr", dir / "mod" / "blue.spr");
  const std::string manifest = "[base]\nimage = \"../base.img\"\nsha1 = \"" + sum.output.substr(0, 40) +
                               "\"\n[output]\nimage = \"out/mod.img\"\nreport = \"out/report.html\"\n"
                               "[[step]]\nsprite = 5\nfile = \"blue.spr\"\n"
                               "[[step]]\nunits = \"units.csv\"\n"
                               "[[step]]\nunit_images = \"/README.TXT\"\nfolder = \"slots\"\n";
  // And a unit moved in event 1, whose map the page draws from the demo's bitmaps beside the base.
  Save(dir / "mod" / "units.csv", Text("event,slot,x,y\n1,0,9,9\n"));
  // And slot 5 all magenta: a true-colour picture made by ImageMagick, whose colour is the
  // slot palette's entry 2.
  fs::create_directories(dir / "mod" / "slots");
  const auto drawn = RunShell("convert -size 24x40 xc:'#FF00FF' PNG24:" + ShellQuote((dir / "mod" / "slots" / "05.png").string()));
  ASSERT_EQ(drawn.exit_code, 0) << drawn.output;
  Save(dir / "mod" / "kessa-mod.toml", Bytes(manifest.begin(), manifest.end()));
  const auto built = RunProgram({"build", root + "/mod/kessa-mod.toml", "-q"});
  ASSERT_EQ(built.exit_code, 0) << built.err;
  const fs::path page = dir / "mod" / "out" / "report.html";
  const std::string html = ReadText(page);
  EXPECT_NE(html.find("position 5 (005.SPR) before"), std::string::npos);
  EXPECT_NE(html.find("width=\"256\" height=\"256\""), std::string::npos);
  EXPECT_NE(html.find("event 1 (01 ドルボダル湿原) on map 47 ドルボダル湿原, after"), std::string::npos);
  EXPECT_NE(html.find("<h2>Unit images of /README.TXT, before and after</h2>"), std::string::npos);

  const fs::path shot = dir / "shot.png";
  ASSERT_NO_FATAL_FAILURE(Screenshot(page, shot, dir / "browser"));
  const ColorCounts counts = CountColors(shot);
  EXPECT_EQ(counts.red, 64u * 64u) << "the sprite as it was";
  EXPECT_EQ(counts.blue, 32u * 48u) << "the sprite as the mod makes it";
  const auto colors = Histogram(shot);
  EXPECT_EQ(CountNear(colors, kGreen), kSlot5Pixels) << "slot 5 as it was";
  EXPECT_EQ(CountNear(colors, kMagenta), kSlot5Pixels) << "slot 5 as the unit_images step stores it";
}

// Slot 5 of the unit image file turns from green (index 1) to magenta (index 2). In event 1
// (labelled "01 ドルボダル湿原", on the map list as 47h, mapdata/47.bmp): before, a friend in
// slot 0 on square (2, 3) and an enemy in slot 5 on (4, 4); after, slot 0 is an enemy on
// (7, 1), slot 5 is empty and slot 9 an enemy on (10, 12). Event 13's map file is gone, and
// event 0's label names no place: each gets a line instead of a picture.
TEST(ReportPage, DiffShowsChangedUnitImagesAndBattleMapsWithTheirMarkersInABrowser) {
  toolkit::testing::TempDir dir;
  const std::string root = toolkit::PathText(dir.path());
  ASSERT_EQ(RunProgram({"demo", root, "--sectors", "60513", "-q"}).exit_code, 0);
  const std::string base = root + "/base.img", mod = root + "/mod.img";
  Save(dir / "unit-before.bin", UnitImageFile(1));
  Save(dir / "unit-after.bin", UnitImageFile(2));
  std::string before_csv = "event,slot,character,placementFlags,x,y\n";
  for (int slot = 0; slot < 16; ++slot) {
    const char* row = slot == 0 ? ",1,0,2,3" : slot == 5 ? ",1,16,4,4" : ",0,0,0,0";
    before_csv += "1," + std::to_string(slot) + row + "\n";
  }
  Save(dir / "before.csv", Text(before_csv));
  Save(dir / "after.csv", Text("event,slot,character,placementFlags,x,y,level\n1,0,1,16,7,1,1\n1,5,0,0,0,0,0\n"
                               "1,9,1,16,10,12,1\n13,0,1,0,1,1,40\n0,0,1,0,1,1,40\n"));
  const auto copied = RunShell("cp --sparse=always " + ShellQuote(root + "/kessa.img") + " " + ShellQuote(base));
  ASSERT_EQ(copied.exit_code, 0) << copied.output;
  for (const std::vector<std::string>& edit :
       {std::vector<std::string>{"iso", "put", base, "/README.TXT", root + "/unit-before.bin", "--at", "end", "--yes"},
        {"entd", "load", base, root + "/before.csv", "--no-size-check"}}) {
    const auto run = RunProgram(edit);
    ASSERT_EQ(run.exit_code, 0) << edit[0] << ": " << run.err;
  }
  ASSERT_EQ(RunShell("cp --sparse=always " + ShellQuote(base) + " " + ShellQuote(mod)).exit_code, 0);
  for (const std::vector<std::string>& edit :
       {std::vector<std::string>{"iso", "put", mod, "/README.TXT", root + "/unit-after.bin", "--yes"},
        {"entd", "load", mod, root + "/after.csv", "--no-size-check"}}) {
    const auto run = RunProgram(edit);
    ASSERT_EQ(run.exit_code, 0) << edit[0] << ": " << run.err;
  }
  fs::remove(dir / "mapdata" / "48.bmp");

  const fs::path page = dir / "out" / "page.html";
  fs::create_directories(page.parent_path());
  const auto diffed = RunProgram({"diff", base, mod, "--unit-image", "/README.TXT", "--html", page.string(), "-q"});
  ASSERT_EQ(diffed.exit_code, 0) << diffed.err;
  EXPECT_NE(diffed.out.find("event 1 slot 0"), std::string::npos) << "the report still goes to standard output";
  const std::string html = ReadText(page);
  EXPECT_NE(html.find("slot 5 before"), std::string::npos);
  EXPECT_NE(html.find("width=\"72\" height=\"120\""), std::string::npos) << "24 x 40 slots shown 3 times their size";
  EXPECT_NE(html.find("event 1 (01 ドルボダル湿原) on map 47 ドルボダル湿原, after"), std::string::npos);
  EXPECT_NE(html.find("mapdata/48.bmp cannot be read"), std::string::npos);
  EXPECT_NE(html.find("event 0 (00): no map of the map list is named after its place; not drawn"), std::string::npos);

  const fs::path shot = dir / "shot.png";
  ASSERT_NO_FATAL_FAILURE(Screenshot(page, shot, dir / "browser"));
  const auto colors = Histogram(shot);
  // Slot 5 with its palette entry's colour at full strength.
  EXPECT_EQ(CountNear(colors, kGreen), kSlot5Pixels) << "slot 5 before";
  EXPECT_EQ(CountNear(colors, kMagenta), kSlot5Pixels) << "slot 5 after";

  // The markers as the demo's marker bitmaps hold them, read by ImageMagick: each marker is
  // one square of its fill colour on the map, once in one of the two previews.
  const auto [friend_pixels, friend_color] = MainColor(dir / "unitbmp" / "friend.bmp");
  const auto [enemy1_pixels, enemy1_color] = MainColor(dir / "unitbmp" / "enemy-1.bmp");
  const auto [enemy6_pixels, enemy6_color] = MainColor(dir / "unitbmp" / "enemy-6.bmp");
  const auto [enemy10_pixels, enemy10_color] = MainColor(dir / "unitbmp" / "enemy-10.bmp");
  EXPECT_EQ(CountNear(colors, friend_color), friend_pixels) << "slot 0, before";
  EXPECT_EQ(CountNear(colors, enemy1_color), enemy1_pixels) << "slot 0, after";
  EXPECT_EQ(CountNear(colors, enemy6_color), enemy6_pixels) << "slot 5, before only";
  EXPECT_EQ(CountNear(colors, enemy10_color), enemy10_pixels) << "slot 9, after";
  // The demo map marks its square (0, 0), bottom left, with a colour of its own: seen in
  // the map file by ImageMagick, and in both previews.
  const fs::path map = dir / "mapdata" / "47.bmp";
  const Rgb origin_color = PixelAt(map, 8, 288 - 8);
  EXPECT_EQ(CountNear(colors, origin_color), 2 * CountNear(Histogram(map), origin_color));

  // Squares are 16 pixels, Y counted upwards: the before preview is the left one, so its
  // origin square starts the origin colour's box; both previews share its bottom row.
  const Box origin = BoxOf(shot, origin_color);
  const Box friend_box = BoxOf(shot, friend_color), enemy6 = BoxOf(shot, enemy6_color);
  const Box enemy1 = BoxOf(shot, enemy1_color), enemy10 = BoxOf(shot, enemy10_color);
  EXPECT_EQ(friend_box.left - origin.left, 2 * 16);
  EXPECT_EQ(origin.bottom() - friend_box.bottom(), 3 * 16);
  EXPECT_EQ(enemy6.left - origin.left, 4 * 16);
  EXPECT_EQ(origin.bottom() - enemy6.bottom(), 4 * 16);
  EXPECT_GT(enemy1.left - origin.left, 288) << "after, right of the before preview";
  EXPECT_EQ(origin.bottom() - enemy1.bottom(), 1 * 16);
  EXPECT_EQ(enemy10.left - enemy1.left, (10 - 7) * 16);
  EXPECT_EQ(origin.bottom() - enemy10.bottom(), 12 * 16);
}

// A record byte no editor field writes (x past the map's 18 squares), a marker file gone
// and events whose labels name no place: the page says what it could not draw, as the
// editor would leave it, and the diff still succeeds; --map chooses an event's map.
TEST(ReportPage, AUnitOffTheMapAndAMissingMarkerFileAreNamedOnThePage) {
  toolkit::testing::TempDir dir;
  const std::string root = toolkit::PathText(dir.path());
  ASSERT_EQ(RunProgram({"demo", root, "--sectors", "60513", "-q"}).exit_code, 0);
  const std::string mod = root + "/mod.img";
  ASSERT_EQ(RunShell("cp --sparse=always " + ShellQuote(root + "/kessa.img") + " " + ShellQuote(mod)).exit_code, 0);
  // Event 1 slot 0's x (record byte 19h) at store offset 1 x 640 + 0 x 40 + 19h, in the
  // first battle entity file's user data from sector 60353 on (24 header bytes a sector).
  {
    std::fstream image(mod, std::ios::binary | std::ios::in | std::ios::out);
    image.seekp(60353LL * 2352 + 24 + 640 + 0x19);
    image.put(20);
    ASSERT_TRUE(image.good());
  }
  fs::remove(dir / "unitbmp" / "enemy-16.bmp");
  // Events 300 and 301 are labelled with their number alone: no place, no map, unless one is chosen.
  for (const char* event : {"300", "301"}) {
    const auto set = RunProgram({"entd", "set", mod, event, "0", "level=9", "--no-size-check", "--no-undo", "-q"});
    ASSERT_EQ(set.exit_code, 0) << set.err;
  }
  const fs::path page = dir / "page.html";
  const auto diffed =
      RunProgram({"diff", root + "/kessa.img", mod, "--html", page.string(), "--map", "300=0x47", "-q"});
  ASSERT_EQ(diffed.exit_code, 0) << diffed.err;
  const std::string html = ReadText(page);
  EXPECT_NE(html.find("enemy-16.bmp"), std::string::npos);
  EXPECT_NE(html.find("as in the editor, its marker and those after it are squares of palette index 0"),
            std::string::npos);
  EXPECT_NE(html.find("event 1 (01 ドルボダル湿原) on map 47 ドルボダル湿原, after: slot 0 stands off the 18 x 18 "
                      "squares of the map, not drawn"),
            std::string::npos);
  EXPECT_EQ(html.find(", before: slot 0 stands off"), std::string::npos);
  EXPECT_NE(html.find("event 300 (300) on map 47 ドルボダル湿原, after"), std::string::npos);
  EXPECT_NE(html.find("event 301 (301): no map of the map list is named after its place; not drawn"), std::string::npos);
  for (const char* bad : {"300=120", "512=1", "300", "x=1"}) {
    EXPECT_EQ(RunProgram({"diff", root + "/kessa.img", mod, "--html", page.string(), "--map", bad}).exit_code, 2) << bad;
  }
}

}  // namespace
}  // namespace kessa
