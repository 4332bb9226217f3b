#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "toolkit/win32/controls.h"
#include "toolkit/win32/file_dialog.h"
#include "toolkit/win32/text.h"
#include "toolkit/win32/tool_shell.h"

namespace toolkit::win32 {
namespace {

struct CentringCase {
  int screen_width, screen_height, width, height;
  int x, y;
};

TEST(CentredOriginTest, RoundsTowardZeroAndGoesNegativeOnSmallScreens) {
  const CentringCase cases[] = {
      {1280, 1024, 480, 240, 400, 392},
      {640, 480, 680, 586, -20, -53},  // Corvane on a small screen
      {1023, 768, 496, 496, 263, 136},  // odd difference
      {679, 585, 680, 586, 0, 0},       // -1 / 2 rounds to 0, not -1
  };
  for (const CentringCase& c : cases) {
    const WindowOrigin origin = CentredOrigin(c.screen_width, c.screen_height, c.width, c.height);
    EXPECT_EQ(origin.x, c.x) << c.screen_width << " - " << c.width;
    EXPECT_EQ(origin.y, c.y) << c.screen_height << " - " << c.height;
  }
}

TEST(ToolTableTest, EveryToolHasItsOwnRowInOrder) {
  for (std::size_t i = 0; i < kToolTable.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kToolTable[i].tool), i);
    EXPECT_LE(kToolTable[i].modeless_dialogs, kMaxModelessDialogs);
  }
}

TEST(LeadingNumberTest, ReadsLeadingDigitsAndRefusesWhatDoesNotFit32Bits) {
  const std::pair<std::wstring, std::optional<std::uint32_t>> cases[] = {
      {L"", 0u},
      {L"abc", 0u},
      {L"913046", 913046u},
      {L"12x34", 12u},
      {L"007", 7u},
      {L"4294967295", 4294967295u},
      {L"4294967296", std::nullopt},
      {L"99999999999999999999999", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(LeadingNumber(text), expected) << Narrow(text);
  }
}

TEST(TextTest, JapaneseSurvivesTheRoundTrip) {
  const std::string utf8 = "書き込みました。LBAリスト.txt";
  const std::wstring wide = Widen(utf8);
  EXPECT_EQ(wide, L"書き込みました。LBAリスト.txt");
  EXPECT_EQ(Narrow(wide), utf8);
  EXPECT_EQ(Widen(""), L"");
  EXPECT_EQ(ToWide(u"▽書"), L"▽書");
}

TEST(FilterStringTest, PairsAreNulSeparatedAndTheListEndsWithTwoNuls) {
  using namespace std::string_literals;
  constexpr FileFilter kTwoFilters[] = {{L"img(*.img)", L"*.img"}, {L"iso(*.iso)", L"*.iso"}};
  EXPECT_EQ(FilterString(kTwoFilters), L"img(*.img)\0*.img\0iso(*.iso)\0*.iso\0\0"s);
  EXPECT_EQ(FilterString(kAllFilesFilters), L"All files (*.*)\0*.*\0\0"s);
}

}  // namespace
}  // namespace toolkit::win32
