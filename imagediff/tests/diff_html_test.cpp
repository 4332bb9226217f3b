#include "imagediff/diff_html.h"

#include <gtest/gtest.h>

#include <sstream>

namespace imagediff {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The test vectors of RFC 4648, section 10.
TEST(DiffHtml, Base64OfThePublishedVectors) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) EXPECT_EQ(Base64(Bytes(plain)), encoded) << plain;
  EXPECT_EQ(Base64(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
}

TEST(DiffHtml, TextFromTheImagesIsEscaped) {
  DiffReport report;
  report.original.path = "a<b>.img";
  FileDiff file;
  file.path = "/X\"<script>alert(1)</script>&.BIN";
  file.changes = kContentChanged;
  report.files.push_back(file);
  const ReportPicture picture{"Sprites", "position 3 <new>", 1, 1, {0x89, 'P', 'N', 'G'}};
  std::ostringstream page;
  WriteDiffHtml(page, report, std::span(&picture, 1));
  const std::string html = page.str();
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("/X&quot;&lt;script&gt;alert(1)&lt;/script&gt;&amp;.BIN"), std::string::npos);
  EXPECT_NE(html.find("a&lt;b&gt;.img"), std::string::npos);
  EXPECT_NE(html.find("<figcaption>position 3 &lt;new&gt;</figcaption>"), std::string::npos);
  EXPECT_NE(html.find("src=\"data:image/png;base64,iVBORw==\""), std::string::npos);
}

}  // namespace
}  // namespace imagediff
