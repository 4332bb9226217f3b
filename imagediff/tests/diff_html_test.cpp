/*
 * Checks the HTML writer by searching the page it produces for exact fragments. The tests cover
 * the Base64 encoder, the escaping of text that comes from images and file names, and the scaling
 * and grouping of pictures. The picture bytes are short stand-alone values, as the tests look only
 * at how they are embedded.
 */
#include "imagediff/diff_html.h"

#include <gtest/gtest.h>

#include <sstream>

namespace imagediff {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The test vectors of RFC 4648, section 10.
TEST(DiffHtml, Base64OfThePublishedVectors) {
  // The lengths 0 to 6 cover each remainder by three, so no padding, one sign and two signs all
  // occur.
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) EXPECT_EQ(Base64(Bytes(plain)), encoded) << plain;
  // Reaches the last two letters of the alphabet, which the vectors above do not: the bits split
  // into 62, 63 and 60, giving "+", "/" and "8".
  EXPECT_EQ(Base64(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
}

TEST(DiffHtml, TextFromTheImagesIsEscaped) {
  DiffReport report;
  report.original.path = "a<b>.img";
  FileDiff file;
  file.path = "/X\"<script>alert(1)</script>&.BIN";
  file.changes = kContentChanged;
  report.files.push_back(file);
  const ReportPicture pictures[] = {{"Sprites", "position 3", "position 3 <new>", 1, 1, 1, {0x89, 'P', 'N', 'G'}},
                                     MissingPicture("Battle maps", "event 1", "mapdata/<47>.bmp is missing")};
  std::ostringstream page;
  WriteDiffHtml(page, report, pictures);
  const std::string html = page.str();
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("/X&quot;&lt;script&gt;alert(1)&lt;/script&gt;&amp;.BIN"), std::string::npos);
  EXPECT_NE(html.find("a&lt;b&gt;.img"), std::string::npos);
  EXPECT_NE(html.find("<figcaption>position 3 &lt;new&gt;</figcaption>"), std::string::npos);
  EXPECT_NE(html.find("src=\"data:image/png;base64,iVBORw==\""), std::string::npos);
  EXPECT_NE(html.find("<p>mapdata/&lt;47&gt;.bmp is missing</p>"), std::string::npos);
}

TEST(DiffHtml, PicturesAreShownAtTheirScaleOneRowASubject) {
  const ReportPicture pictures[] = {{"Unit images", "slot 5", "slot 5 before", 24, 40, 3, {1}},
                                    {"Unit images", "slot 5", "slot 5 after", 24, 40, 3, {1}},
                                    {"Unit images", "slot 7", "slot 7 before", 48, 48, 3, {1}}};
  std::ostringstream page;
  WriteDiffHtml(page, DiffReport{}, pictures);
  const std::string html = page.str();
  // The size shown is the picture's size times its scale: 24 by 40 at 3 gives 72 by 120.
  EXPECT_NE(html.find("width=\"72\" height=\"120\""), std::string::npos);
  EXPECT_NE(html.find("width=\"144\" height=\"144\""), std::string::npos);
  const std::size_t first_row = html.find("<div class=\"row\">");
  const std::size_t second_row = html.find("<div class=\"row\">", first_row + 1);
  // Stops the test here if there is no second row, since any position found would compare below
  // npos and the next check would pass for nothing.
  ASSERT_NE(second_row, std::string::npos);
  EXPECT_LT(html.find("slot 5 after"), second_row);
  EXPECT_GT(html.find("slot 7 before"), second_row);
  EXPECT_EQ(html.find("<div class=\"row\">", second_row + 1), std::string::npos);
}

}  // namespace
}  // namespace imagediff
