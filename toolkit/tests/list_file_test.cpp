#include "toolkit/list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Items = std::vector<std::u16string>;

// The bytes of a file: the given first two bytes, then text as UTF-16LE.
Bytes FileBytes(const std::u16string& text, Bytes mark = {0xFF, 0xFE}) {
  Bytes bytes = std::move(mark);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

// The items "L0" to "L<n-1>".
Items NumberedItems(std::size_t n) {
  Items items;
  for (std::size_t i = 0; i < n; ++i) {
    std::u16string item = u"L";
    for (char digit : std::to_string(i)) item.push_back(static_cast<char16_t>(digit));
    items.push_back(item);
  }
  return items;
}

// Those items as lines joined with CR LF, with or without a final CR LF.
std::u16string NumberedLines(std::size_t n, bool final_break) {
  std::u16string text;
  for (const std::u16string& item : NumberedItems(n)) {
    if (!text.empty()) text += u"\r\n";
    text += item;
  }
  if (final_break) text += u"\r\n";
  return text;
}

struct LineCase {
  const char* name;
  std::u16string text;
  std::size_t slots;
  Items items;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ListFileLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListFileLines, SplitsOnCrLfOnly) {
  const LineCase& c = GetParam();
  auto list = ParseListFile(FileBytes(c.text), c.slots);
  ASSERT_TRUE(list.ok()) << ErrorText(list.error());
  EXPECT_EQ(list->Items(), c.items);
  EXPECT_EQ(list->count, c.items.size() - 1);
  ASSERT_EQ(list->slots.size(), c.slots);
  for (std::size_t i = c.items.size(); i < c.slots; ++i) EXPECT_EQ(list->slots[i], u"") << "slot " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListFileLines,
    ::testing::Values(
        LineCase{"TwoLinesWithoutFinalBreak", u"A\r\nB", 151, {u"A", u"B"}},
        LineCase{"FinalBreakGivesEmptyLastItem", u"A\r\nB\r\n", 151, {u"A", u"B", u""}},
        LineCase{"MarkOnlyGivesOneEmptyItem", u"", 82, {u""}},
        LineCase{"LoneCrStaysInLine", u"A\rB\r\nC", 100, {u"A\rB", u"C"}},
        LineCase{"UnitAfterCrIsNotALineStart", u"A\r\r\nB", 100, {u"A\r\r\nB"}},
        LineCase{"CrCrLfThenCrLfEndsAfterTheLf", u"\r\r\n\r\nX", 100, {u"\r\r\n", u"X"}},
        LineCase{"TrailingCrStaysInLine", u"A\r", 100, {u"A\r"}},
        LineCase{"LoneLfIsOrdinary", u"A\nB\nC\n", 100, {u"A\nB\nC\n"}},
        LineCase{"SpacesAndTabsKept", u" a\t\r\n\tb ", 100, {u" a\t", u"\tb "}},
        LineCase{"EmptyLinesKept", u"\r\n\r\n", 100, {u"", u"", u""}},
        LineCase{"JapaneseAndSurrogatesUntouched", u"00 テスト\r\n\U0001F600x", 82,
                 {u"00 テスト", u"\U0001F600x"}},
        LineCase{"ExactlyNLines", NumberedLines(151, false), 151, NumberedItems(151)},
        // Filling every slot is the sound reading of a full list; the empty line after a
        // final break and any further lines are dropped.
        LineCase{"NLinesWithFinalBreakFillAllSlots", NumberedLines(151, true), 151, NumberedItems(151)},
        LineCase{"MoreLinesThanSlotsFillAllSlots", NumberedLines(90, false), 82, NumberedItems(82)},
        LineCase{"OneSlotTakesFirstLine", u"A\r\nB", 1, {u"A"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ListFile, ReadsTextsFarBeyondSixteenBitPositionsInFull) {
  // Three lines of 25,000 characters: 150,000 bytes of text.
  const std::u16string a(25'000, u'a'), b(25'000, u'b'), c(25'000, u'c');
  auto list = ParseListFile(FileBytes(a + u"\r\n" + b + u"\r\n" + c), 100);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->Items(), (Items{a, b, c}));
}

TEST(ListFile, RefusesBigEndianMark) {
  auto list = ParseListFile(FileBytes(u"A", {0xFE, 0xFF}), 82);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().code, ErrorCode::BadFormat);
}

struct ByteCase {
  const char* name;
  Bytes bytes;
  Items items;
};
void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class ListFileBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ListFileBytes, ReadsTheTextAfterTheFirstTwoBytes) {
  auto list = ParseListFile(GetParam().bytes, 100);
  ASSERT_TRUE(list.ok()) << ErrorText(list.error());
  EXPECT_EQ(list->Items(), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListFileBytes,
    ::testing::Values(
        // Any first unit but FE FF is taken as the mark, even text.
        ByteCase{"NoMarkDropsFirstUnit", FileBytes(u"\r\nB", {'X', 0}), {u"", u"B"}},
        ByteCase{"OddTrailingByteIgnored", Bytes{0xFF, 0xFE, 'A', 0, 'B'}, {u"A"}},
        ByteCase{"OddTrailingByteAfterBreak", Bytes{0xFF, 0xFE, 'A', 0, '\r', 0, '\n', 0, 'B'},
                 {u"A", u""}},
        ByteCase{"EmptyFileIsEmptyText", Bytes{}, {u""}},
        ByteCase{"OneByteFileIsEmptyText", Bytes{0xFE}, {u""}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ListFile, RefusesZeroSlots) {
  auto list = ParseListFile(FileBytes(u"A"), 0);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().code, ErrorCode::OutOfRange);
}

}  // namespace
}  // namespace toolkit
