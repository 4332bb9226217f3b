#include "relocate/sprite_list_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

#include "relocate/tests/sprite_fixture.h"
#include "toolkit/list_file.h"

namespace relocate {
namespace {

using testing::Bytes;

// A directory read from a fixture, with names chosen so that sorting by name alone
// would scramble the order: position 0 sorts last, position 1 first, mixed case.
SpriteDirectory NamedDirectory() {
  testing::FixtureImage fixture(40);
  fixture.WithDirectory([](std::span<std::uint8_t> d) {
    for (std::size_t p = 0; p < kSpritePositions; ++p) {
      const std::string name = p == 0 ? "zzz.SPR;1" : p == 1 ? "AAA.spr;1" : testing::SlotName(150 - p);
      testing::PutRecord(d, SpriteSlotTable[p].recordOffset, 1000, 10, name);
    }
  });
  SpriteDirectory directory;
  const Bytes user = testing::UserDataOf(fixture.bytes(), testing::FixtureImage::kDirectoryLba, kDirectorySectors);
  std::copy(user.begin(), user.end(), directory.bytes.begin());
  return directory;
}

// Case-insensitive order of the list box's sorted style (enough for ASCII items).
bool ListBoxLess(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
    return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
  });
}

TEST(FerrolistTest, LinesSortIntoTableOrder) {
  const auto lines = FerrolistLines(NamedDirectory());
  ASSERT_EQ(lines.size(), kSpritePositions);
  EXPECT_EQ(lines[0], u"000 zzz.SPR");
  EXPECT_EQ(lines[1], u"001 AAA.spr");
  EXPECT_EQ(lines[150], u"150 S000.SPR");
  auto sorted = lines;
  std::sort(sorted.begin(), sorted.end(), ListBoxLess);
  EXPECT_EQ(sorted, lines);
}

TEST(FerrolistTest, FileReadsBackAsExactly151Items) {
  const auto lines = FerrolistLines(NamedDirectory());
  const Bytes bytes = EncodeListFile(lines);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  EXPECT_NE(Bytes(bytes.end() - 4, bytes.end()), (Bytes{'\r', 0, '\n', 0})) << "no line break after the last line";
  EXPECT_EQ(bytes[2], '0');
  EXPECT_EQ(bytes[3], 0) << "little-endian";
  auto list = toolkit::ParseListFile(bytes, kSpritePositions);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->count, kSpritePositions - 1);
  EXPECT_EQ(list->Items(), lines);
}

TEST(FerrolistTest, NamesThatWouldBreakLinesAreMadePrintable) {
  SpriteDirectory directory = NamedDirectory();
  testing::PutRecord(directory.bytes, SpriteSlotTable[5].recordOffset, 1, 1, "A\r\nB\xE9.SPR;1");
  directory.bytes[SpriteSlotTable[6].recordOffset] = 0;  // not a record
  const auto lines = FerrolistLines(directory);
  EXPECT_EQ(lines[5], u"005 A??B?.SPR");
  EXPECT_EQ(lines[6], u"006 -");
  EXPECT_FALSE(PositionName(directory, 6).has_value());
  auto list = toolkit::ParseListFile(EncodeListFile(lines), kSpritePositions);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->count, kSpritePositions - 1);
}

}  // namespace
}  // namespace relocate
