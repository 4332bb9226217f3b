// Records resolved into the bytes a patch leaves, the patched view of an image, and two
// patches laid over one another: equal bytes overlap, other bytes conflict.
#include <gtest/gtest.h>

#include "disc/image/disc_image.h"
#include "imagediff/patch_set.h"
#include "imagediff/patch_writes.h"
#include "toolkit/memory_file.h"

namespace imagediff {
namespace {

using Bytes = std::vector<std::uint8_t>;

disc::PpfPatch PatchOf(std::initializer_list<std::pair<std::uint64_t, Bytes>> records) {
  disc::PpfPatch patch;
  for (const auto& [offset, bytes] : records) patch.records.push_back({offset, bytes, {}});
  return patch;
}

// The image bytes after applying the records in order, the plain way.
Bytes AppliedInOrder(Bytes image, const disc::PpfPatch& patch) {
  for (const disc::PpfRecord& record : patch.records) {
    if (record.end() > image.size()) image.resize(record.end(), 0);
    std::copy(record.bytes.begin(), record.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(record.offset));
  }
  return image;
}

TEST(PatchWritesTest, OverlappingRecordsLeaveTheLaterBytesAsApplyingInOrderDoes) {
  const Bytes original(64, 0xAA);
  const disc::PpfPatch cases[] = {
      PatchOf({{10, {1, 2, 3, 4, 5, 6}}, {12, {7, 8}}}),                   // inside an earlier one
      PatchOf({{10, {1, 2, 3}}, {8, {4, 5, 6, 7, 8, 9, 10}}}),             // covers an earlier one
      PatchOf({{10, {1, 2, 3, 4}}, {12, {5, 6, 7, 8}}, {6, {9, 9, 9, 9, 9}}}),  // tails and heads cut
      PatchOf({{60, {1, 2, 3, 4, 5, 6}}, {62, {7}}}),                       // growing the image
  };
  for (const disc::PpfPatch& patch : cases) {
    const std::vector<PatchWrite> writes = ResolvedWrites(patch);
    for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_LE(writes[i - 1].end(), writes[i].offset) << "disjoint, in order";
    const Bytes expected = AppliedInOrder(original, patch);
    toolkit::MemoryFile file(original);
    auto view = PatchedView(file, original.size(), writes, expected.size());
    Bytes seen(expected.size() + 5, 0x55);
    auto got = view->ReadAt(0, seen);
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(*got, expected.size());
    seen.resize(*got);
    EXPECT_EQ(seen, expected);
    // A read from the middle sees the same bytes.
    Bytes part(7);
    ASSERT_TRUE(view->ReadAt(9, part).ok());
    EXPECT_EQ(part, Bytes(expected.begin() + 9, expected.begin() + 16));
    EXPECT_FALSE(view->WriteAt(0, part).ok()) << "read only";
  }
}

TEST(PatchWritesTest, EqualBytesOverlapAndOtherBytesConflictRunByRun) {
  auto file = std::make_unique<toolkit::MemoryFile>(Bytes(4 * 2352, 0));
  disc::DiscImage image(std::move(file), "memory.img", 4 * 2352);
  const disc::PpfPatch first = PatchOf({{100, {1, 2, 3, 4, 5}}, {300, {9}}});
  const disc::PpfPatch second = PatchOf({{102, {3, 4, 0, 6}}, {500, {9}}});
  const disc::PpfPatch* patches[] = {&first, &second};
  auto check = CheckPatches(image, patches);
  ASSERT_TRUE(check.ok());
  ASSERT_EQ(check->overlaps.size(), 2u);
  EXPECT_EQ(check->overlaps[0].bytes, (Range{102, 103}));  // 3, 4 in both
  EXPECT_FALSE(check->overlaps[0].conflict);
  EXPECT_EQ(check->overlaps[1].bytes, (Range{104, 104}));  // 5 against 0
  EXPECT_TRUE(check->overlaps[1].conflict);
  EXPECT_TRUE(check->has_conflicts());
  EXPECT_EQ(check->overlaps[1].where, "sector 0 (no file)");
}

}  // namespace
}  // namespace imagediff
