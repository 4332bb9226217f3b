// How a journal record shows in messages: whatever a damaged or crafted journal holds,
// one plain line without terminal escapes, times and sectors as they are or named unknown.
#include "disc/journal/record_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace disc {
namespace {

JournalRecord Record(std::string command_line, std::int64_t time) {
  JournalRecord record;
  record.command_line = std::move(command_line);
  record.time = time;
  record.state = RecordState::Complete;
  return record;
}

struct TextCase {
  const char* name;
  std::string command_line;
  std::int64_t time;
  std::string shown;
};

class RecordTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RecordTextTest, ShowsTheCommandLineEscapedAndTheTimeOrThatItIsUnknown) {
  EXPECT_EQ(RecordText(Record(GetParam().command_line, GetParam().time)), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordTextTest,
    ::testing::Values(
        // 1,700,000,000 s is 2023-11-14 22:13:20 UTC (date -u -d @1700000000).
        TextCase{"Plain", "kessa entd set a.img 0 0 level=50", 1'700'000'000,
                 "'kessa entd set a.img 0 0 level=50' of 2023-11-14 22:13:20 UTC"},
        TextCase{"EscapesAndControls", "kessa disc place \x1B[2J\x1B]0;x\x07 \xC2\x9B" "31m\r\n", 0,
                 "'kessa disc place \\x1B[2J\\x1B]0;x\\x07 \\u009B31m\\r\\n' of 1970-01-01 00:00:00 UTC"},
        // 32,535,215,999 s is 3000-12-31 23:59:59 UTC (date -u -d @32535215999), the last shown.
        TextCase{"LastShownSecond", "k", 32'535'215'999, "'k' of 3000-12-31 23:59:59 UTC"},
        TextCase{"PastYear3000", "k", 32'535'216'000, "'k' of an unknown time"},
        TextCase{"Largest", "k", INT64_MAX, "'k' of an unknown time"},
        TextCase{"BeforeThe1970s", "k", -1, "'k' of an unknown time"},
        TextCase{"Smallest", "k", INT64_MIN, "'k' of an unknown time"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(RecordTextTest, ALongCommandLineIsCut) {
  const std::string shown = RecordCommandText(Record(std::string(5000, 'x'), 0));
  EXPECT_EQ(shown, std::string(400, 'x') + "...");
}

TEST(RecordSectorsTextTest, MergesRangesAndKeepsOffsetsPastFourGigasectors) {
  JournalRecord record = Record("k", 0);
  record.new_size = record.old_size = 100 * 2352;
  record.entries = {{1, 10 * 2352, 3 * 2352, 0, 0},
                    {1, 13 * 2352, 2352, 0, 0},
                    {1, 40 * 2352 + 5, 1, 0, 0},
                    // Sector 2^40: far past any Lba; a damaged record may say so.
                    {1, (std::uint64_t{1} << 40) * 2352, 2352, 0, 0},
                    // A length running past 2^64 ends at the last sector there is.
                    {2, UINT64_MAX - 10, 100, 0, 0}};
  // (2^64 - 11) / 2352 and (2^64 - 1) / 2352 are both 7,843,003,432,699,639.
  EXPECT_EQ(RecordSectorsText(record), "sectors 10-13, 40, 1099511627776, 7843003432699639");
}

TEST(RecordSectorsTextTest, AnUnfinishedOrGrowingEditNamesTheSizeBefore) {
  JournalRecord record = Record("k", 0);
  record.old_size = 4704;
  record.state = RecordState::Unfinished;
  EXPECT_EQ(RecordSectorsText(record), "no sectors, size 4704 bytes before");
  record.entries = {{1, 0, 2352, 0, 0}};
  EXPECT_EQ(RecordSectorsText(record), "sector 0, size 4704 bytes before");
}

}  // namespace
}  // namespace disc
