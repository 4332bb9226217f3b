#include "corvane/record_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corvane/tables/label_tables.h"
#include "corvane/unit_csv.h"
#include "toolkit/csv.h"

namespace corvane {
namespace {

EntdUnit Record(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& set) {
  EntdUnit unit{};
  for (std::size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<std::uint8_t>(0x40 + i);
  for (const auto& [offset, value] : set) unit[offset] = value;
  return unit;
}

TEST(RecordFieldsTest, CoverTheRecordInOrderWithoutGaps) {
  std::size_t next = 0;
  for (const RecordField& field : kRecordFields) {
    EXPECT_EQ(field.offset, next) << field.name;
    EXPECT_EQ(FindRecordField(field.name), &field);
    next += field.width;
  }
  EXPECT_EQ(next, kUnitBytes);
  EXPECT_EQ(FindRecordField("sex"), nullptr);
}

using ByteList = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

struct ValueCase {
  std::string_view field;
  ByteList before;
  std::uint64_t value;
  bool stored;
  std::uint32_t after;  // the field's value afterwards (the old one when refused)
};

TEST(RecordFieldsTest, ValuesGoThroughTheStoreRulesOfTheFieldsControls) {
  const ValueCase cases[] = {
      {"level", {{0x03, 1}}, 300, true, 255},
      {"level", {{0x03, 1}}, std::uint64_t{1} << 40, true, 255},
      {"brave", {{0x06, 1}}, 150, true, 100},
      {"brave", {{0x06, 1}}, 254, true, 254},
      {"x", {{0x19, 1}}, 20, true, 17},
      {"jobLevel", {{0x09, 1}}, 9, true, 8},
      {"opaque20", {{0x20, 1}}, 300, true, 255},
      // A value no row stores is refused, even one that a row would show.
      {"birthMonth", {{0x04, 5}}, 13, false, 5},
      {"birthMonth", {{0x04, 5}}, 254, true, 254},
      {"birthDay", {{0x05, 5}}, 0xFF, false, 5},
      {"reachedJob", {{0x08, 5}}, 20, false, 5},
      {"unionCode", {{0x17, 5}}, 8, true, 8},
      {"unionCode", {{0x17, 5}}, 9, false, 5},
      {"direction", {{0x1B, 0}}, 0x81, true, 0x81},
      {"direction", {{0x1B, 0}}, 0x40, false, 0},
      {"reaction", {{0x0C, 0}, {0x0D, 0}}, 0x1FE, true, 0x1FE},
      {"reaction", {{0x0C, 0}, {0x0D, 0}}, 0x1A0, false, 0},
      {"reaction", {{0x0C, 0}, {0x0D, 0}}, 0x10000, false, 0},
      {"character", {{0x00, 0}}, 255, true, 255},
      {"character", {{0x00, 0}}, 256, false, 0},
      // An unchanged value is left alone, whatever the rules would make of it.
      {"birthMonth", {{0x04, 13}}, 13, true, 13},
      {"reaction", {{0x0C, 0x23}, {0x0D, 0x01}}, 0x123, true, 0x123},
      {"brave", {{0x06, 150}}, 150, true, 150},
      {"x", {{0x19, 30}}, 30, true, 30},
      // The sex bits through the sex list, the other bits through their check boxes.
      {"sexFlags", {{0x01, 0xE0}}, 0xE1, true, 0xE1},
      {"sexFlags", {{0x01, 0xE0}}, 0x5F, true, 0x5F},
      {"sexFlags", {{0x01, 0x00}}, 0xE0, false, 0x00},
      {"sexFlags", {{0x01, 0x00}}, 0x100, false, 0x00},
      {"placementFlags", {{0x18, 0x00}}, 0xFF, true, 0xFF},
  };
  for (const ValueCase& c : cases) {
    const RecordField& field = *FindRecordField(c.field);
    EntdUnit unit = Record(c.before);
    const EntdUnit before = unit;
    const toolkit::Status stored = StoreRecordValue(field, unit, c.value);
    EXPECT_EQ(stored.ok(), c.stored) << c.field << " = " << c.value;
    EXPECT_EQ(RecordValue(field, unit), c.after) << c.field << " = " << c.value;
    for (std::size_t i = 0; i < unit.size(); ++i) {
      if (i < field.offset || i >= field.offset + field.width) {
        EXPECT_EQ(unit[i], before[i]) << c.field << ": byte " << i;
      }
    }
  }
}

EntdStore PatternedStore() {
  EntdStore store;
  std::uint32_t state = 12345;
  for (std::uint8_t& b : store.bytes()) {
    state = state * 1103515245 + 12345;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  return store;
}

TEST(UnitCsvTest, ADumpAppliedBackChangesNothing) {
  EntdStore store = PatternedStore();
  const EntdStore before = store;
  const std::string csv = FormatUnitCsv(store);
  auto report = ApplyUnitCsv(csv, store);
  ASSERT_TRUE(report.ok()) << report.error().detail;
  EXPECT_EQ(report->rows, 8192u);
  EXPECT_EQ(report->units_changed, 0u);
  EXPECT_EQ(report->bytes_changed, 0u);
  EXPECT_TRUE(report->notes.empty());
  EXPECT_EQ(store, before);
}

TEST(UnitCsvTest, TheDumpHasOneRowPerUnitAndStoredValuesInDecimal) {
  EntdStore store;
  store.bytes()[20 * 640 + 3 * 40 + 0x0C] = 0xFE;  // reaction 1FEh of event 20 slot 3
  store.bytes()[20 * 640 + 3 * 40 + 0x0D] = 0x01;
  const std::string csv = FormatUnitCsv(store);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "event,slot,character,sexFlags,name,level,birthMonth,birthDay,brave,faith,reachedJob,jobLevel,job,"
            "secondaryAction,reaction,support,movement,head,body,accessory,rightHand,leftHand,unionCode,"
            "placementFlags,x,y,direction,opaque1C,forcedAction,trophyItem,gil,opaque20,opaque21,opaque22,"
            "opaque23,opaque24,opaque25,opaque26,opaque27");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 8193);
  EXPECT_NE(csv.find("\n20,3,0,0,0,0,0,0,0,0,0,0,0,0,510,0,"), std::string::npos);
}

TEST(UnitCsvTest, ASubsetOfColumnsInAnyOrderChangesOnlyThoseFields) {
  EntdStore store = PatternedStore();
  const EntdStore before = store;
  auto report = ApplyUnitCsv("\xEF\xBB\xBFslot, level ,event\r\n3,300,20\r\n\r\n0,7,511\r\n", store);
  ASSERT_TRUE(report.ok()) << report.error().detail;
  EXPECT_EQ(report->rows, 2u);
  EXPECT_EQ(store.bytes()[12'920 + 0x03], 255);
  EXPECT_EQ(store.bytes()[511 * 640 + 0x03], 7);
  ASSERT_EQ(report->notes.size(), 1u);
  EXPECT_EQ(report->notes[0], "line 2: level 300 stored as 255");
  const StoreDifference difference = CompareStores(before, store);
  EXPECT_EQ(difference.units, report->units_changed);
  EXPECT_EQ(difference.bytes, report->bytes_changed);
  EXPECT_LE(difference.bytes, 2u);
}

// The same edit as a spreadsheet in each locale saves it: separators, quotes, line ends, hex.
TEST(UnitCsvTest, SpreadsheetFormsApplyTheSameEdit) {
  EntdStore expected = PatternedStore();
  ASSERT_TRUE(ApplyUnitCsv("event,slot,level,brave\n20,3,50,70\n", expected).ok());
  const std::string_view forms[] = {
      "event;slot;level;brave\r\n20;3;50;70\r\n",
      "\"event\",\"slot\",\"level\",\"brave\"\r\n\"20\",\"3\",\"50\",\"70\"\r\n",
      "event\tslot\tlevel\tbrave\n20\t3\t50\t70\n",
      "event,slot,level,brave\n0x14,0x3,0x32,0X46\n",
      "\xEF\xBB\xBF" "event;slot;level;brave\r\n20;3;\"50\";70\r\n;;;\r\n",
  };
  for (const std::string_view form : forms) {
    EntdStore store = PatternedStore();
    auto report = ApplyUnitCsv(form, store);
    ASSERT_TRUE(report.ok()) << form << ": " << report.error().detail;
    EXPECT_EQ(report->rows, 1u) << form;
    EXPECT_EQ(store, expected) << form;
  }
}

TEST(UnitCsvTest, LabelColumnsStandBesideListCodesAndAreIgnoredOnLoad) {
  EntdStore store = PatternedStore();
  const EntdStore before = store;
  const std::string csv = FormatUnitCsv(store, true);
  const std::string header = csv.substr(0, csv.find('\n'));
  EXPECT_NE(header.find(",job,job_label,"), std::string::npos) << header;
  EXPECT_NE(header.find(",character,character_label,"), std::string::npos) << header;
  EXPECT_EQ(header.find("level_label"), std::string::npos) << "a number field has no label";
  auto records = toolkit::ReadCsvRecords(csv, ',');
  ASSERT_TRUE(records.ok()) << records.error().detail;
  ASSERT_EQ(records->size(), 8193u);
  const std::vector<std::string>& names = records->front().cells;
  const std::size_t job = static_cast<std::size_t>(std::find(names.begin(), names.end(), "job") - names.begin());
  for (std::size_t row = 1; row < records->size(); row += 997) {
    const std::vector<std::string>& cells = (*records)[row].cells;
    ASSERT_EQ(cells.size(), names.size()) << "row " << row;
    EXPECT_EQ(cells[job + 1], kJobLabels.at(std::stoul(cells[job]))) << "row " << row;
  }
  auto report = ApplyUnitCsv(csv, store);
  ASSERT_TRUE(report.ok()) << report.error().detail;
  EXPECT_EQ(report->units_changed, 0u);
  EXPECT_EQ(store, before);
}

TEST(UnitCsvTest, MalformedTextIsRefusedWithItsLineAndChangesNothing) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"event,slot,colour\n0,0,1\n", "line 1: unknown column 'colour'"},
      {"event,level\n0,1\n", "line 1: the header needs"},
      {"event,slot,level,level\n", "line 1: column 'level' appears twice"},
      {"event,slot,level\n0,0,1\n0,1\n", "line 3: 2 cells"},
      {"event,slot,level\n512,0,1\n", "line 2: event must be 0-511"},
      {"event,slot,level\n0,16,1\n", "line 2: event must be 0-511 and slot 0-15"},
      {"event,slot,level\n0,0,abc\n", "line 2: level: 'abc' is not a number"},
      {"event,slot,level\n0,0,0xZ1\n", "line 2: level: '0xZ1' is not a number"},
      {"event,slot,level\n\"0,0,1\n", "line 2: a quoted field is never closed"},
      {"event,slot,level\n0,0,1", "line 2: the last line has no line end"},
      {"event,slot,level\n0,0,-1\n", "line 2: level"},
      {"event,slot,birthMonth\n0,0,1\n\n0,1,13\n", "line 4: birthMonth = 13"},
      {"event,slot,level\n5,5,1\n5,5,2\n", "line 3: event 5 slot 5 already given on line 2"},
      {"", "no header line"},
  };
  for (const auto& [text, message] : cases) {
    EntdStore store = PatternedStore();
    auto report = ApplyUnitCsv(text, store);
    ASSERT_FALSE(report.ok()) << text;
    EXPECT_NE(report.error().detail.find(message), std::string::npos) << report.error().detail;
    EXPECT_EQ(store, PatternedStore()) << text;
  }
}

}  // namespace
}  // namespace corvane
