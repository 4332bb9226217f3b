// The demo list files, read by the toolkit's list file parser and sorted as the list box
// sorts (case-insensitively): the sorted positions must follow the tables.
#include "demo/list_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "demo/synthetic_disc.h"
#include "toolkit/list_file.h"

namespace demo {
namespace {

std::u16string Utf16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

std::u16string Folded(std::u16string text) {
  for (char16_t& c : text) {
    if (c < 128) c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
  }
  return text;
}

std::vector<std::u16string> SortedLikeAListBox(std::vector<std::u16string> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const std::u16string& a, const std::u16string& b) { return Folded(a) < Folded(b); });
  return items;
}

struct ListCase {
  std::string name;
  std::vector<std::string> lines;
  std::size_t slots;
};

class DemoListFile : public ::testing::TestWithParam<ListCase> {};

TEST_P(DemoListFile, ParsesIntoItsLinesInTableOrder) {
  const ListCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = EncodeListFile(c.lines);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  EXPECT_FALSE(bytes[bytes.size() - 2] == '\n' && bytes[bytes.size() - 1] == 0) << "no line break after the last line";

  const auto parsed = toolkit::ParseListFile(bytes, c.slots);
  ASSERT_TRUE(parsed.ok());
  const std::vector<std::u16string> items = parsed->Items();
  ASSERT_EQ(items.size(), c.lines.size());
  ASSERT_LE(items.size(), c.slots);
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], Utf16(c.lines[i])) << i;
  EXPECT_EQ(SortedLikeAListBox(items), items) << "sorted positions must be the table's rows";
}

INSTANTIATE_TEST_SUITE_P(Lists, DemoListFile,
                         ::testing::Values(ListCase{"Ferrolist", FerrolistLines(), 151},
                                           ListCase{"unitNo", UnitNoLines(), kUnitImageSlots},
                                           ListCase{"LbaList", LbaListLines(kGameSectorCount), kLbaListSlots}),
                         [](const ::testing::TestParamInfo<ListCase>& param_info) { return param_info.param.name; });

TEST(DemoListFiles, LinesNameWhatTheyStandFor) {
  const std::vector<std::string> ferrolist = FerrolistLines();
  ASSERT_EQ(ferrolist.size(), kSpritePositions);
  EXPECT_EQ(ferrolist[0], "000 " + SpriteFiles()[0].name);
  EXPECT_EQ(ferrolist[150], "150 " + SpriteFiles()[150].name);
  const std::vector<std::string> units = UnitNoLines();
  ASSERT_EQ(units.size(), 82u);
  EXPECT_EQ(units[0], "00 unit image 24x40");
  EXPECT_EQ(units[62], "62 unit image 48x48");
  EXPECT_EQ(units[63], "63 unit image 24x40");
  EXPECT_EQ(units[81], "81 unit image 48x48");
  const std::vector<std::string> lba = LbaListLines(70'000);
  EXPECT_NE(std::find(lba.begin(), lba.end(), "060353 ENTD1.ENT"), lba.end());
  EXPECT_NE(std::find(lba.begin(), lba.end(), "060473 ENTD4.ENT"), lba.end());
  EXPECT_EQ(lba.back().substr(0, 7), "070000 ");
}

TEST(DemoListFiles, NonAsciiTextBecomesUtf16) {
  const std::vector<std::uint8_t> bytes = EncodeListFile({"Aリ", "\xF0\x9F\x98\x80"});
  const std::vector<std::uint8_t> expected{0xFF, 0xFE, 'A', 0, 0xEA, 0x30, '\r', 0, '\n', 0, 0x3D, 0xD8, 0x00, 0xDE};
  EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace demo
