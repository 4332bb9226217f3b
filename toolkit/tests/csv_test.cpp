// CSV as spreadsheets write it: the cases of RFC 4180 and the separators of Excel's locales.
#include "toolkit/csv.h"

#include <gtest/gtest.h>

namespace toolkit {
namespace {

using Cells = std::vector<std::vector<std::string>>;

Cells CellsOf(std::string_view text) {
  auto records = ReadCsvRecords(text, DetectCsvSeparator(text));
  EXPECT_TRUE(records.ok()) << (records.ok() ? "" : records.error().detail);
  Cells cells;
  if (records.ok()) {
    for (const CsvRecord& record : *records) cells.push_back(record.cells);
  }
  return cells;
}

TEST(CsvTest, ReadsTheFormsSpreadsheetsWrite) {
  const struct {
    const char* name;
    std::string_view text;
    Cells expected;
  } cases[] = {
      {"plain LF", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"CR LF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"lone CR", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},
      {"semicolons", "a;b\r\n1;2,5\r\n", {{"a", "b"}, {"1", "2,5"}}},
      {"tabs", "a\tb\n1\t2\n", {{"a", "b"}, {"1", "2"}}},
      {"quoted", "\"a\",\"b\"\n\"1\",2\n", {{"a", "b"}, {"1", "2"}}},
      {"separator and quote inside", "a,b\n\"x, \"\"y\"\"\",2\n", {{"a", "b"}, {"x, \"y\"", "2"}}},
      {"line end inside", "a,b\n\"two\r\nlines\",2\n", {{"a", "b"}, {"two\r\nlines", "2"}}},
      {"empty cells and blank lines", "a,b\n\n,2\n\r\n", {{"a", "b"}, {"", "2"}}},
      {"blanks around cells", "a , b\n 1 ,\" 2 \" \n", {{"a", "b"}, {"1", " 2 "}}},
      {"separator counted outside quotes only", "\"a;b;c\",d\n1,2\n", {{"a;b;c", "d"}, {"1", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CellsOf(c.text), c.expected);
  }
}

TEST(CsvTest, RecordsKnowTheLineTheyStartOn) {
  auto records = ReadCsvRecords("a,b\n\"x\ny\",1\n\n2,3\n", ',');
  ASSERT_TRUE(records.ok());
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[1].line, 2u);
  EXPECT_EQ((*records)[2].line, 5u);
}

TEST(CsvTest, RefusesWhatIsNotCsvWithTheLine) {
  const struct {
    std::string_view text;
    const char* mentions;
  } cases[] = {
      {"a,b\n\"open,1\n2,3\n", "line 2: a quoted field is never closed"},
      {"a,b\n\"x\"y,1\n", "line 2: text follows the closing quote"},
      {"a,b\n1,2", "line 2: the last line has no line end"},
  };
  for (const auto& c : cases) {
    auto records = ReadCsvRecords(c.text, ',');
    ASSERT_FALSE(records.ok()) << c.text;
    EXPECT_NE(records.error().detail.find(c.mentions), std::string::npos) << records.error().detail;
  }
}

TEST(CsvTest, CellsAreQuotedOnlyWhenTheyMustBe) {
  EXPECT_EQ(CsvCell("plain"), "plain");
  EXPECT_EQ(CsvCell("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvCell("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvCell("a;b", ';'), "\"a;b\"");
  EXPECT_EQ(CsvCell("two\nlines"), "\"two\nlines\"");
  // What CsvCell writes reads back as the same cell.
  const std::string text = CsvCell("x, \"y\"\nz") + "," + CsvCell("2") + "\n";
  EXPECT_EQ(CellsOf(text), (Cells{{"x, \"y\"\nz", "2"}}));
}

}  // namespace
}  // namespace toolkit
