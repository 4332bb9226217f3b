// Records resolved into the bytes a patch leaves, the patched view of an image, two
// patches laid over one another (equal bytes overlap, other bytes conflict) and merged,
// each for patches whose records rise and for patches whose records do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "disc/image/disc_image.h"
#include "imagediff/patch_set.h"
#include "imagediff/patch_writes.h"
#include "imagediff/resolved_patch.h"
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

// Which bytes of [0, size) some record writes.
Bytes CoveredBy(const disc::PpfPatch& patch, std::size_t size) {
  Bytes covered(size, 0);
  for (const disc::PpfRecord& record : patch.records) {
    for (std::uint64_t at = record.offset; at < record.end() && at < size; ++at) covered[at] = 1;
  }
  return covered;
}

// Checks the patched view and the overlay of the patch against applying it in order.
void ExpectViewAsApplied(const Bytes& original, const disc::PpfPatch& patch, const std::vector<std::uint64_t>& reads_at) {
  const disc::PpfMemoryRecords records(patch);
  auto resolved = ResolvedPatch::Of(records);
  ASSERT_TRUE(resolved.ok());
  const Bytes expected = AppliedInOrder(original, patch);
  toolkit::MemoryFile file(original);
  auto view = PatchedView(file, original.size(), *resolved, expected.size());
  Bytes seen(expected.size() + 5, 0x55);
  auto got = view->ReadAt(0, seen);
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(*got, expected.size());
  seen.resize(*got);
  EXPECT_EQ(seen, expected);
  for (const std::uint64_t at : reads_at) {
    Bytes part(7);
    ASSERT_TRUE(view->ReadAt(at, part).ok());
    EXPECT_EQ(part, Bytes(expected.begin() + static_cast<std::ptrdiff_t>(at), expected.begin() + static_cast<std::ptrdiff_t>(at + 7)))
        << "from " << at;
  }
  EXPECT_FALSE(view->WriteAt(0, Bytes(3)).ok()) << "read only";
  Bytes overlaid(expected.size(), 0), covered(expected.size(), 9);
  ASSERT_TRUE(resolved->Overlay(0, overlaid, covered).ok());
  EXPECT_EQ(covered, CoveredBy(patch, expected.size()));
}

TEST(PatchWritesTest, OverlappingRecordsLeaveTheLaterBytesAsApplyingInOrderDoes) {
  const Bytes original(64, 0xAA);
  const disc::PpfPatch cases[] = {
      PatchOf({{10, {1, 2, 3, 4, 5, 6}}, {12, {7, 8}}}),                   // inside an earlier one
      PatchOf({{10, {1, 2, 3}}, {8, {4, 5, 6, 7, 8, 9, 10}}}),             // covers an earlier one
      PatchOf({{10, {1, 2, 3, 4}}, {12, {5, 6, 7, 8}}, {6, {9, 9, 9, 9, 9}}}),  // tails and heads cut
      PatchOf({{60, {1, 2, 3, 4, 5, 6}}, {62, {7}}}),                       // growing the image
      PatchOf({{3, {1, 2}}, {5, {3}}, {40, {4, 5, 6}}}),                    // rising
  };
  for (const disc::PpfPatch& patch : cases) ExpectViewAsApplied(original, patch, {9, 2, 50});
}

// Many records, past the stride of a rising patch's index: looked up anywhere, rising or
// in another order, the view is the image as applying them leaves it.
TEST(PatchWritesTest, ManyRecordsRisingOrNotGiveTheBytesApplyingThemLeaves) {
  Bytes original(80'000);
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<std::uint8_t>(i * 7);
  disc::PpfPatch rising;
  for (std::uint64_t k = 0; k < 10'000; ++k) {
    rising.records.push_back({100 + 7 * k, Bytes(3 + k % 4, static_cast<std::uint8_t>(k)), {}});
  }
  const std::vector<std::uint64_t> reads{0, 95, 30'000, 45'677, 70'040, 79'990};
  ExpectViewAsApplied(original, rising, reads);
  disc::PpfPatch shuffled = rising;
  std::shuffle(shuffled.records.begin(), shuffled.records.end(), std::mt19937(7));
  const disc::PpfMemoryRecords records(shuffled);
  auto resolved = ResolvedPatch::Of(records);
  ASSERT_TRUE(resolved.ok());
  EXPECT_FALSE(resolved->rising());
  ExpectViewAsApplied(original, shuffled, reads);
}

// A disc image of zeros, big enough for offsets a few mebibytes in.
disc::DiscImage ZeroImage(std::size_t sectors) {
  auto file = std::make_unique<toolkit::MemoryFile>(Bytes(sectors * 2352, 0));
  return disc::DiscImage(std::move(file), "memory.img", sectors * 2352);
}

struct Resolved {
  explicit Resolved(const disc::PpfPatch& in_memory) : records(in_memory), patch(*ResolvedPatch::Of(records)) {}
  disc::PpfMemoryRecords records;
  ResolvedPatch patch;
};

TEST(PatchWritesTest, EqualBytesOverlapAndOtherBytesConflictRunByRun) {
  disc::DiscImage image = ZeroImage(4);
  const disc::PpfPatch first = PatchOf({{100, {1, 2, 3, 4, 5}}, {300, {9}}});
  const disc::PpfPatch second = PatchOf({{102, {3, 4, 0, 6}}, {500, {9}}});
  const Resolved a(first), b(second);
  const ResolvedPatch* patches[] = {&a.patch, &b.patch};
  auto check = CheckPatches(image, patches);
  ASSERT_TRUE(check.ok());
  ASSERT_EQ(check->overlaps.size(), 2u);
  EXPECT_EQ(check->overlaps[0].bytes, (disc::SectorRange{102, 103}));  // 3, 4 in both
  EXPECT_FALSE(check->overlaps[0].conflict);
  EXPECT_EQ(check->overlaps[1].bytes, (disc::SectorRange{104, 104}));  // 5 against 0
  EXPECT_TRUE(check->overlaps[1].conflict);
  EXPECT_TRUE(check->has_conflicts());
  EXPECT_TRUE(check->complete());
  EXPECT_EQ(check->overlaps[1].where, "sector 0 (no file)");
}

// The patches are laid over one another a few mebibytes at a time: a run of equal bytes
// across such a boundary is still one overlap, whatever order the records come in.
TEST(PatchWritesTest, AnOverlapAcrossStretchesIsOneRun) {
  disc::DiscImage image = ZeroImage(2000);
  constexpr std::uint64_t kMiB = 1 << 20;
  for (const std::uint64_t boundary : {2 * kMiB, 4 * kMiB}) {
    Bytes run(40);
    for (std::size_t i = 0; i < run.size(); ++i) run[i] = static_cast<std::uint8_t>(i + 1);
    const disc::PpfPatch first = PatchOf({{0, {1}}, {boundary - 20, run}});
    // The same bytes in two records, the later first.
    const disc::PpfPatch second = PatchOf({{boundary, Bytes(run.begin() + 20, run.end())},
                                           {boundary - 20, Bytes(run.begin(), run.begin() + 20)},
                                           {5, {2}}});
    const Resolved a(first), b(second);
    const ResolvedPatch* patches[] = {&a.patch, &b.patch};
    auto check = CheckPatches(image, patches);
    ASSERT_TRUE(check.ok());
    ASSERT_EQ(check->overlaps.size(), 1u) << boundary;
    EXPECT_EQ(check->overlaps[0].bytes, (disc::SectorRange{boundary - 20, boundary + 19}));
    EXPECT_FALSE(check->has_conflicts());
  }
}

// A patch appended in memory.
class MemorySink final : public disc::PpfByteSink {
 public:
  toolkit::Status Append(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return toolkit::Ok();
  }
  toolkit::Status Commit() override {
    committed_ = true;
    return toolkit::Ok();
  }
  std::uint64_t size() const override { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }
  bool committed() const { return committed_; }

 private:
  Bytes bytes_;
  bool committed_ = false;
};

// Two patches that agree merge into one whose records, applied, give what applying both
// gives; records hold at most 255 bytes, cut from the start of each run. Patches that
// disagree are refused and nothing is committed.
TEST(PatchWritesTest, AgreeingPatchesMergeIntoOneAndConflictingOnesAreRefused) {
  disc::DiscImage image = ZeroImage(4);
  const disc::PpfPatch first = PatchOf({{100, Bytes(200, 3)}, {1000, {1, 2, 3}}});
  const disc::PpfPatch second = PatchOf({{1002, {3, 4}}, {250, Bytes(300, 3)}});
  const Resolved a(first), b(second);
  const ResolvedPatch* patches[] = {&a.patch, &b.patch};
  MemorySink sink;
  auto merged = MergePatches(image, patches, sink, {"merged", false, std::nullopt});
  ASSERT_TRUE(merged.ok()) << merged.error().detail;
  ASSERT_TRUE(sink.committed());
  auto parsed = disc::ParsePpf(sink.bytes());
  ASSERT_TRUE(parsed.ok());
  const Bytes zeros(4 * 2352, 0);
  EXPECT_EQ(AppliedInOrder(zeros, *parsed), AppliedInOrder(AppliedInOrder(zeros, first), second));
  std::vector<std::pair<std::uint64_t, std::size_t>> shape;
  for (const disc::PpfRecord& record : parsed->records) shape.emplace_back(record.offset, record.bytes.size());
  EXPECT_EQ(shape, (std::vector<std::pair<std::uint64_t, std::size_t>>{{100, 255}, {355, 195}, {1000, 4}}));

  const disc::PpfPatch third = PatchOf({{1001, {9}}});
  const Resolved c(third);
  const ResolvedPatch* disagreeing[] = {&a.patch, &c.patch};
  MemorySink refused;
  auto conflict = MergePatches(image, disagreeing, refused, {"merged", false, std::nullopt});
  ASSERT_FALSE(conflict.ok());
  EXPECT_EQ(conflict.error().detail, "patches 1 and 2 write different bytes at offset 1001");
  EXPECT_FALSE(refused.committed());
  EXPECT_TRUE(refused.bytes().empty()) << "nothing appended before the checks";
}

}  // namespace
}  // namespace imagediff
