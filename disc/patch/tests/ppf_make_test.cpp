/*
 * Checks how two images become patch records, first in the planner alone and then through whole
 * files. Plan feeds a pair of images to PpfRecordPlanner piece by piece and collects what its
 * callback receives, so the tests can compare exact offsets, bytes and undo bytes. The image pairs
 * come from WithChanges, which inverts chosen runs of a known pattern. The file tests run
 * MakePpfFile in a temporary directory and also check what it leaves there.
 */
#include "disc/patch/ppf_make.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

namespace disc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A record copied out of the planner's callback, whose spans are not kept past the call.
struct Planned {
  std::uint64_t offset;
  Bytes bytes;
  Bytes undo;
  friend bool operator==(const Planned&, const Planned&) = default;
};

// Lets a failed comparison print a record's offset and lengths instead of up to 255 raw bytes
// twice.
std::ostream& operator<<(std::ostream& out, const Planned& r) {
  return out << "{offset " << r.offset << ", " << r.bytes.size() << " bytes, " << r.undo.size() << " undo}";
}

// The records the planner makes of two images fed in pieces of `piece` bytes.
std::vector<Planned> Plan(const Bytes& original, const Bytes& modified, bool undo, std::size_t piece) {
  std::vector<Planned> records;
  PpfRecordPlanner planner(undo, [&](std::uint64_t offset, std::span<const std::uint8_t> bytes,
                                     std::span<const std::uint8_t> undo_bytes) {
    records.push_back({offset, Bytes(bytes.begin(), bytes.end()), Bytes(undo_bytes.begin(), undo_bytes.end())});
    return toolkit::Ok();
  });
  for (std::size_t at = 0; at < modified.size(); at += piece) {
    const std::size_t end = std::min(at + piece, modified.size());
    // Clamps both ends to the original's size. With 1000 original bytes, 1003 modified bytes and
    // pieces of 400, the last piece has 203 modified bytes but only 200 original ones; a piece
    // that starts past the original gets an empty span.
    const std::span<const std::uint8_t> from_original =
        std::span(original).subspan(std::min(at, original.size()), std::min(end, original.size()) - std::min(at, original.size()));
    EXPECT_TRUE(planner.Feed(at, from_original, std::span(modified).subspan(at, end - at)).ok());
  }
  // The records are complete only after Finish, so the count is compared after it.
  EXPECT_TRUE(planner.Finish().ok());
  EXPECT_EQ(planner.records(), records.size());
  return records;
}

// An original of 1000 bytes counting up, and a copy with every byte in `changed` inverted.
struct Images {
  Bytes original, modified;
};
// Takes pairs of first byte and count, which must lie within the 1000 bytes. Runs must not
// overlap, since inverting a byte twice restores it. Inversion changes every value, so no byte of
// a run is equal in both images by chance.
Images WithChanges(std::initializer_list<std::pair<std::size_t, std::size_t>> runs) {
  Images images{Bytes(1000), {}};
  for (std::size_t i = 0; i < images.original.size(); ++i) images.original[i] = static_cast<std::uint8_t>(i);
  images.modified = images.original;
  for (const auto& [first, count] : runs) {
    for (std::size_t i = first; i < first + count; ++i) images.modified[i] = static_cast<std::uint8_t>(~images.modified[i]);
  }
  return images;
}

Bytes Slice(const Bytes& bytes, std::size_t first, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.begin() + static_cast<std::ptrdiff_t>(first + count));
}

TEST(PpfRecordPlannerTest, MergesAGapOnlyWhenItCostsLessThanANewRecord) {
  // A record costs 9 bytes (offset and count); a gap byte 1, or 2 with undo data.
  struct Case {
    std::size_t gap;
    bool undo;
    std::size_t records;
  };
  // Without undo data a gap of 8 costs 8, less than 9, and is merged, while 9 against 9 is a tie
  // and starts a new record. With undo data a gap of 4 costs 8 and is merged, and a gap of 5 costs
  // 10 and is not.
  for (const Case& c : {Case{0, false, 1}, Case{8, false, 1}, Case{9, false, 2}, Case{10, false, 2},
                        Case{4, true, 1}, Case{5, true, 2}, Case{9, true, 2}}) {
    SCOPED_TRACE("gap " + std::to_string(c.gap) + (c.undo ? " with undo" : ""));
    // Changes bytes 100 to 102 and two more after the gap. For a gap of 8 the second run starts at
    // 111, and the merged record is 3 + 8 + 2 = 13 bytes long.
    const Images images = WithChanges({{100, 3}, {103 + c.gap, 2}});
    const auto records = Plan(images.original, images.modified, c.undo, 1000);
    ASSERT_EQ(records.size(), c.records);
    if (c.records == 1) {
      const std::size_t length = 3 + c.gap + 2;
      EXPECT_EQ(records[0], (Planned{100, Slice(images.modified, 100, length), c.undo ? Slice(images.original, 100, length) : Bytes{}}));
    } else {
      EXPECT_EQ(records[0], (Planned{100, Slice(images.modified, 100, 3), c.undo ? Slice(images.original, 100, 3) : Bytes{}}));
      EXPECT_EQ(records[1], (Planned{103 + c.gap, Slice(images.modified, 103 + c.gap, 2),
                                     c.undo ? Slice(images.original, 103 + c.gap, 2) : Bytes{}}));
    }
  }
}

TEST(PpfRecordPlannerTest, NoRecordExceeds255Bytes) {
  // 600 changed bytes split into 255, 255 and 90, at offsets 10, 265 and 520.
  const Images images = WithChanges({{10, 600}});
  const auto records = Plan(images.original, images.modified, false, 1000);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], (Planned{10, Slice(images.modified, 10, 255), {}}));
  EXPECT_EQ(records[1], (Planned{265, Slice(images.modified, 265, 255), {}}));
  EXPECT_EQ(records[2], (Planned{520, Slice(images.modified, 520, 90), {}}));
}

TEST(PpfRecordPlannerTest, PiecesGiveTheSameRecordsAsOneRead) {
  // The runs put the planner's decisions close to piece edges: gaps of 4 and 5 bytes lie on either
  // side of the merge limit with undo data, the run of 300 must be split, and the first and last
  // bytes of the image are changed.
  const Images images = WithChanges({{0, 1}, {5, 2}, {60, 300}, {364, 1}, {370, 1}, {379, 1}, {998, 2}});
  const auto whole = Plan(images.original, images.modified, true, 1000);
  ASSERT_EQ(whole.front().offset, 0u);
  for (std::size_t piece : {1u, 3u, 64u, 255u, 256u}) {
    EXPECT_EQ(Plan(images.original, images.modified, true, piece), whole) << "pieces of " << piece;
  }
}

TEST(PpfRecordPlannerTest, GrowthIsRecordedWithZeroUndoBytes) {
  const Images images = WithChanges({});
  // The two added zeros must be in the record although they equal the undo bytes given for them:
  // bytes past the original's end count as changed whatever their value.
  Bytes longer = images.original;
  longer.insert(longer.end(), {0, 0, 7});
  const auto records = Plan(images.original, longer, true, 400);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], (Planned{1000, {0, 0, 7}, {0, 0, 0}}));
}

class MakePpfFileTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const Bytes& bytes) { ASSERT_TRUE(toolkit::WriteWholeFile(dir_ / name, bytes).ok()); }
  toolkit::testing::TempDir dir_;
};

TEST_F(MakePpfFileTest, RefusesWhatAPatchCannotCarryAndWritesNothing) {
  Write("small", Bytes(1000, 1));
  // The validation block is the 1024 bytes from 0x9320, so this is the smallest image that holds
  // one, and "bigger" is one byte longer. "small" ends before the block starts.
  Write("big", Bytes(0x9320 + 1024, 1));
  Write("bigger", Bytes(0x9320 + 1025, 1));
  struct Case {
    const char* original;
    const char* modified;
    PpfMakeOptions options;
  };
  PpfMakeOptions plain;
  PpfMakeOptions growth;
  growth.allow_growth = true;
  PpfMakeOptions no_block;
  no_block.validation = false;
  // In order: growth without permission, a modified image shorter than the original even with
  // growth allowed, an original too short for the block, and a missing file.
  for (const Case& c : {Case{"big", "bigger", plain}, Case{"bigger", "big", growth}, Case{"small", "small", plain},
                        Case{"big", "missing", plain}}) {
    auto made = MakePpfFile(dir_ / c.original, dir_ / c.modified, dir_ / "out.ppf", c.options);
    EXPECT_FALSE(made.ok()) << c.original << " -> " << c.modified;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.ppf"));
  }
  // The same small pair succeeds once no block is asked for, so identical images are no reason to
  // refuse.
  EXPECT_TRUE(MakePpfFile(dir_ / "small", dir_ / "small", dir_ / "out.ppf", no_block).ok());
  EXPECT_TRUE(MakePpfFile(dir_ / "big", dir_ / "bigger", dir_ / "out.ppf", growth).ok());
  // The four entries are the three images and out.ppf, which the second call wrote over the first
  // one's.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 4) << "no file left beside the patch";
}

}  // namespace
}  // namespace disc
