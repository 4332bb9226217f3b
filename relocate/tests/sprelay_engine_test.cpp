#include "relocate/sprelay_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <string>

#include "relocate/tests/sprite_fixture.h"
#include "toolkit/testing/temp_dir.h"

namespace relocate {
namespace {

using testing::Bytes;
using testing::FixtureImage;
using testing::kSector;
using testing::kUser;
using disc::Lba;

// Image of 120 sectors: position 0's file (19 usable sectors) at sector 40 filling
// 18 sectors and a bit, position 1's at 70 (19 usable), position 2's recorded with 25
// sectors at 90 although its slot holds 19.
constexpr std::size_t kImageSectors = 120;
constexpr Lba kSlot0 = 40;
constexpr Lba kSlot1 = 70;
constexpr Lba kSlot2 = 90;
constexpr std::uint32_t kSlot0Size = 18 * 2048 + 5;

FixtureImage GameLikeImage() {
  FixtureImage fixture(kImageSectors);
  fixture.SetRecord(0, kSlot0, kSlot0Size);
  fixture.Fill(kSlot0, 19, 0xA1);
  fixture.SetRecord(1, kSlot1, 19 * 2048);
  fixture.Fill(kSlot1, 19, 0xB2);
  fixture.SetRecord(2, kSlot2, 25 * 2048);
  fixture.Fill(kSlot2, 25, 0xC3);
  return fixture;
}

// Fails every write that touches [fail_from, fail_to) of the file; reads pass through.
class FailingFile final : public toolkit::File {
 public:
  FailingFile(std::unique_ptr<toolkit::File> inner, std::uint64_t fail_from, std::uint64_t fail_to)
      : inner_(std::move(inner)), fail_from_(fail_from), fail_to_(fail_to) {}
  toolkit::Result<std::uint64_t> Size() override { return inner_->Size(); }
  toolkit::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    return inner_->ReadAt(offset, into);
  }
  toolkit::Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    if (offset < fail_to_ && offset + from.size() > fail_from_) {
      return toolkit::MakeError(toolkit::ErrorCode::WriteFailed, "disk full");
    }
    return inner_->WriteAt(offset, from);
  }
  toolkit::Status Flush() override { return inner_->Flush(); }

 private:
  std::unique_ptr<toolkit::File> inner_;
  std::uint64_t fail_from_;
  std::uint64_t fail_to_;
};

class SprelayEngineTest : public ::testing::Test {
 protected:
  // Saves the fixture and opens it and a sprite of sprite_size bytes in the session.
  void Start(const FixtureImage& fixture, std::size_t sprite_size) {
    fixture.Save(image_path_);
    auto opened = OpenSpriteImage(session_, image_path_);
    ASSERT_TRUE(opened.ok()) << toolkit::ErrorText(opened.error());
    ASSERT_EQ(*opened, Refusal::None);
    LoadSprite(sprite_size);
  }
  void LoadSprite(std::size_t size, std::uint8_t seed = 1) {
    sprite_ = testing::SpriteBytes(size, seed);
    ASSERT_TRUE(toolkit::WriteWholeFile(sprite_path_, sprite_).ok());
    ASSERT_TRUE(OpenSpriteFile(session_, sprite_path_).ok());
  }
  void Select(std::size_t position) { ASSERT_TRUE(SelectPosition(session_, position).ok()); }
  Bytes Image() { return testing::FileBytes(image_path_); }
  // "▽" at lba, answering Yes.
  void Relocate(Lba lba) {
    SetTargetSector(session_, {lba, false});
    auto check = PrepareTargetSector(session_, {lba, false});
    ASSERT_TRUE(check.ok());
    auto applied = ApplyTargetSector(session_, true);
    ASSERT_TRUE(applied.ok());
    ASSERT_EQ(*applied, Refusal::None);
  }
  Refusal Write(bool overwrite = true) {
    auto written = WriteSprite(session_, overwrite);
    EXPECT_TRUE(written.ok()) << toolkit::ErrorText(written.error());
    return written.ok() ? *written : Refusal::None;
  }
  // The record of position as the image on disc now holds it.
  FilePlacement RecordOnDisc(std::size_t position) {
    const Bytes image = Image();
    SpriteDirectory directory;
    const Bytes user = testing::UserDataOf(image, FixtureImage::kDirectoryLba, kDirectorySectors);
    std::copy(user.begin(), user.end(), directory.bytes.begin());
    EXPECT_TRUE(IsDirectoryRecordAt(directory.bytes, SpriteSlotTable[position].recordOffset));
    return *DeriveEntry(directory, position);
  }
  Bytes SpriteSectors(std::uint32_t sectors) {
    Bytes padded = sprite_;
    padded.resize(sectors * kUser, 0);
    return padded;
  }

  toolkit::testing::TempDir dir_;
  std::filesystem::path image_path_ = dir_ / "image.img";
  std::filesystem::path sprite_path_ = dir_ / "sprite.spr";
  SprelaySession session_;
  Bytes sprite_;
};

// The refusal of an image open; none when it failed.
std::optional<Refusal> RefusalOf(const toolkit::Result<Refusal>& opened) {
  return opened.ok() ? std::optional<Refusal>(*opened) : std::nullopt;
}

// A user's opens: 'I' the image, 'S' the sprite, 'i' a missing image, 's' a missing
// sprite, 'X' an image whose directory lies outside it, 'C' a cancelled dialog.
struct OpenCase {
  const char* opens;
  bool enabled;
  std::uint32_t count;
};

TEST_F(SprelayEngineTest, WritingNeedsAnImageAndASpriteAndNoFailedOpenSinceTheLastSuccess) {
  const OpenCase cases[] = {
      {"", false, 0},
      {"I", false, 1},
      {"S", false, 1},
      {"IS", true, 2},
      {"SI", true, 2},
      {"II", false, 2},     // two images but no sprite: nothing to write
      {"SS", false, 2},     // two sprites but no image
      {"IIS", true, 3},     // the count is a minimum
      {"ISI", true, 3},     // the same image opens again
      {"ISs", false, 2},    // a failed open disables writing
      {"ISsS", true, 3},    // until the next successful one
      {"ISC", false, 2},    // so does a cancelled one
      {"ISCI", true, 3},
      {"ISCS", true, 3},
      {"ISi", false, 2},    // and a failed image open leaves no image
      {"ISiS", false, 3},
      {"ISiI", true, 3},
      {"ISX", false, 2},    // a refused image is a failed open too
      {"ISXI", true, 3},
      {"CsiIS", true, 2},   // failures before do not count
  };
  GameLikeImage().Save(image_path_);
  const auto outside_path = dir_ / "outside.img";
  FixtureImage outside = GameLikeImage();
  outside.SetLocation(kImageSectors - 5);
  outside.Save(outside_path);
  ASSERT_TRUE(toolkit::WriteWholeFile(sprite_path_, testing::SpriteBytes(10)).ok());
  for (const OpenCase& c : cases) {
    SprelaySession session;
    for (const char open : std::string(c.opens)) {
      switch (open) {
        case 'I': ASSERT_EQ(RefusalOf(OpenSpriteImage(session, image_path_)), Refusal::None); break;
        case 'S': ASSERT_TRUE(OpenSpriteFile(session, sprite_path_).ok()); break;
        case 'i': ASSERT_FALSE(OpenSpriteImage(session, dir_ / "missing.img").ok()); break;
        case 's': ASSERT_FALSE(OpenSpriteFile(session, dir_ / "missing.spr").ok()); break;
        case 'X':
          ASSERT_EQ(RefusalOf(OpenSpriteImage(session, outside_path)), Refusal::DirectoryOutsideImage);
          break;
        case 'C': NoteOpenCancelled(session); break;
        default: FAIL() << "unknown open " << open;
      }
    }
    EXPECT_EQ(WritingEnabled(session), c.enabled) << "opens \"" << c.opens << "\"";
    EXPECT_EQ(OpenCount(session), c.count) << "opens \"" << c.opens << "\"";
  }
}

TEST_F(SprelayEngineTest, FailedOrCancelledOpensKeepWhatIsHeldOrLoseTheImage) {
  Start(GameLikeImage(), 10);
  ASSERT_TRUE(WritingEnabled(session_));
  NoteOpenCancelled(session_);
  EXPECT_FALSE(WritingEnabled(session_));
  EXPECT_TRUE(session_.image.has_value());
  EXPECT_EQ(session_.sprite.size, 10u);
  EXPECT_FALSE(OpenSpriteFile(session_, dir_ / "missing.spr").ok());
  EXPECT_EQ(session_.sprite.size, 10u) << "a failed open keeps the sprite";
  LoadSprite(20);
  EXPECT_TRUE(WritingEnabled(session_)) << "a later successful open enables writing again";
  EXPECT_FALSE(OpenSpriteImage(session_, dir_ / "missing.img").ok());
  EXPECT_FALSE(session_.image.has_value()) << "a failed open leaves no usable image";
  EXPECT_EQ(Write(), Refusal::NoImage);
}

TEST_F(SprelayEngineTest, ADirectoryLocationOutsideTheImageRefusesTheOpen) {
  FixtureImage fixture = GameLikeImage();
  fixture.SetLocation(kImageSectors - 5);
  fixture.Save(image_path_);
  auto opened = OpenSpriteImage(session_, image_path_);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened, Refusal::DirectoryOutsideImage);
  EXPECT_FALSE(session_.image.has_value());
  EXPECT_EQ(OpenCount(session_), 0u);
  // Nothing can then be written anywhere.
  EXPECT_EQ(Write(), Refusal::NoImage);
  EXPECT_EQ(Image(), fixture.bytes());
}

TEST_F(SprelayEngineTest, SpritesWithoutAnImageAreNeverWritten) {
  LoadSprite(100);
  LoadSprite(200);
  EXPECT_FALSE(WritingEnabled(session_));
  auto plan = PlanSpriteWrite(session_);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan->refusal, Refusal::NoImage);
  EXPECT_EQ(Write(), Refusal::NoImage);
  auto check = PrepareTargetSector(session_, {100, false});
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(check->refusal, Refusal::NoImage);
}

struct FieldCase {
  const char* text;
  Lba lba;
  bool capped;
};

TEST(TargetFieldTest, TakesLeadingDigitsCappedAt230100) {
  const FieldCase cases[] = {
      {"", 0, false},          {"abc", 0, false},          {"12ab", 12, false},
      {"230100", 230100, false}, {"230101", 230100, true}, {"999999", 230100, true},
      {"99999999999999999999999999", 230100, true},        {"0016", 16, false},
  };
  for (const FieldCase& c : cases) {
    const TargetField field = ReadTargetField(c.text);
    EXPECT_EQ(field.lba, c.lba) << c.text;
    EXPECT_EQ(field.capped, c.capped) << c.text;
  }
}

TEST_F(SprelayEngineTest, SelectingAPositionMakesItsSectorTheTarget) {
  FixtureImage fixture = GameLikeImage();
  fixture.SetRecord(7, 300000, 10);
  Start(fixture, 100);
  EXPECT_EQ(session_.sprite.lba, kSlot0) << "position 0 is shown after the open";
  Select(1);
  EXPECT_EQ(session_.sprite.lba, kSlot1);
  Select(7);
  EXPECT_EQ(session_.sprite.lba, kTargetSectorMax);
  EXPECT_EQ(CurrentEntry(session_).lba, 300000u);
  EXPECT_FALSE(SelectPosition(session_, kSpritePositions).ok());
  EXPECT_EQ(session_.position, 7u);
}

// The field is raised to 16 at once, but sector 16 is the volume descriptor: refused.
TEST_F(SprelayEngineTest, ApplyingBelow16Raises16AndIsRefusedOverTheVolumeDescriptor) {
  Start(GameLikeImage(), 3 * 2048);
  const SpriteDirectory before = session_.directory;
  SetTargetSector(session_, ReadTargetField(""));
  auto check = PrepareTargetSector(session_, ReadTargetField(""));
  ASSERT_TRUE(check.ok());
  EXPECT_TRUE(check->raisedToMinimum);
  EXPECT_EQ(check->lba, 16u);
  EXPECT_EQ(check->refusal, Refusal::OverlapsVolumeStructure);
  EXPECT_EQ(session_.sprite.lba, 16u);
  auto applied = ApplyTargetSector(session_, true);
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(*applied, Refusal::OverlapsVolumeStructure);
  EXPECT_EQ(session_.directory.bytes, before.bytes);
  EXPECT_FALSE(session_.marks[0]);
}

// Volume descriptors 16-17, path tables of 3 sectors (4097 bytes) at 31 (L), 35 (its
// copy), 60 (M) and 64 (its copy), the sprite directory at 22-27; the sprite has 3 sectors.
struct OverlapCase {
  const char* name;
  Lba target;
  bool refused;
};

class StructureOverlapTest : public SprelayEngineTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(StructureOverlapTest, ATargetOverTheVolumesStructuresIsRefusedAndChangesNothing) {
  const OverlapCase c = GetParam();
  FixtureImage fixture = GameLikeImage();
  fixture.SetVolumeDescriptor(4097, 31, 35, 60, 64);
  Start(fixture, 3 * 2048);
  Select(1);
  const SpriteDirectory before = session_.directory;
  const Bytes image_before = Image();
  SetTargetSector(session_, {c.target, false});
  auto check = PrepareTargetSector(session_, {c.target, false});
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(check->refusal, c.refused ? Refusal::OverlapsVolumeStructure : Refusal::None);
  auto applied = ApplyTargetSector(session_, true);
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(*applied, c.refused ? Refusal::OverlapsVolumeStructure : Refusal::None);
  EXPECT_EQ(session_.marks[1], !c.refused);
  if (c.refused) {
    EXPECT_EQ(session_.directory.bytes, before.bytes);
  }
  EXPECT_EQ(Image(), image_before);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, StructureOverlapTest,
    ::testing::Values(OverlapCase{"VolumeDescriptor", 16, true}, OverlapCase{"Terminator", 17, true},
                      OverlapCase{"RunsIntoTheDirectory", 20, true}, OverlapCase{"DirectoryFirst", 22, true},
                      OverlapCase{"DirectoryLast", 27, true}, OverlapCase{"BetweenDirectoryAndLTable", 28, false},
                      OverlapCase{"RunsIntoTheLTable", 29, true}, OverlapCase{"LTableThirdSector", 33, true},
                      OverlapCase{"LCopy", 34, true}, OverlapCase{"AfterTheLCopy", 38, false},
                      OverlapCase{"JustBeforeTheMTable", 57, false}, OverlapCase{"RunsIntoTheMTable", 58, true},
                      OverlapCase{"MCopyThirdSector", 66, true}, OverlapCase{"AfterTheMCopy", 67, false}),
    [](const ::testing::TestParamInfo<OverlapCase>& param) { return std::string(param.param.name); });

TEST_F(SprelayEngineTest, WithoutAPrimaryVolumeDescriptorOnlyTheDescriptorsAndTheDirectoryAreGuarded) {
  Start(GameLikeImage(), 3 * 2048);
  for (const auto& [target, refusal] : {std::pair{Lba{17}, Refusal::OverlapsVolumeStructure},
                                        {Lba{18}, Refusal::None},
                                        {Lba{20}, Refusal::OverlapsVolumeStructure},
                                        {Lba{28}, Refusal::None}}) {
    SetTargetSector(session_, {target, false});
    auto check = PrepareTargetSector(session_, {target, false});
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(check->refusal, refusal) << "target " << target;
  }
}

// An empty sprite covers nothing, so its target is applied; a sprite opened later is
// still refused there by the write.
TEST_F(SprelayEngineTest, ARelocatedWriteIsCheckedAgainWithTheSpriteItWrites) {
  Start(GameLikeImage(), 0);
  Select(1);
  SetTargetSector(session_, {20, false});
  auto applied = ApplyTargetSector(session_, true);
  ASSERT_TRUE(applied.ok());
  ASSERT_EQ(*applied, Refusal::None);
  LoadSprite(3 * 2048);
  const Bytes image_before = Image();
  auto written = WriteSprite(session_, true);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, Refusal::OverlapsVolumeStructure);
  EXPECT_EQ(Image(), image_before);
}

// A record that already points into the directory is not written over in place.
TEST_F(SprelayEngineTest, AnInPlaceWriteOverTheDirectoryIsRefusedAndChangesNothing) {
  FixtureImage fixture = GameLikeImage();
  fixture.SetRecord(3, FixtureImage::kDirectoryLba - 2, 2048);
  Start(fixture, 2048);
  Select(3);
  const Bytes image_before = Image();
  auto plan = PlanSpriteWrite(session_);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan->refusal, Refusal::OverlapsVolumeStructure);
  auto written = WriteSprite(session_, true);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, Refusal::OverlapsVolumeStructure);
  EXPECT_EQ(Image(), image_before);
}

TEST_F(SprelayEngineTest, ApplyingSetsTheExtentInMemoryAndMarksThePosition) {
  Start(GameLikeImage(), 3 * 2048);
  Select(1);
  const Bytes image_before = Image();
  SetTargetSector(session_, {116, false});
  auto check = PrepareTargetSector(session_, {116, false});
  ASSERT_TRUE(check.ok());
  EXPECT_FALSE(check->raisedToMinimum);
  EXPECT_FALSE(check->areaHasData);
  auto applied = ApplyTargetSector(session_, false);
  ASSERT_TRUE(applied.ok());
  ASSERT_EQ(*applied, Refusal::None);
  EXPECT_TRUE(session_.marks[1]);
  const FilePlacement entry = CurrentEntry(session_);
  EXPECT_EQ(entry.lba, 116u);
  EXPECT_EQ(entry.size, 19u * 2048) << "the data length waits for the write";
  EXPECT_EQ(toolkit::read_both_endian32(session_.directory.bytes, entry.recordOffset + 2), 116u);
  EXPECT_EQ(Image(), image_before) << "the image changes only when written";
}

TEST_F(SprelayEngineTest, ABrokenRecordIsNeitherRelocatedNorWritten) {
  FixtureImage fixture = GameLikeImage();
  fixture.WithDirectory([](std::span<std::uint8_t> d) { d[SpriteSlotTable[0].recordOffset + 6] ^= 0xFF; });
  Start(fixture, 2048);
  const SpriteDirectory before = session_.directory;
  auto check = PrepareTargetSector(session_, {100, false});
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(check->refusal, Refusal::NotADirectoryRecord);
  auto applied = ApplyTargetSector(session_, true);
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(*applied, Refusal::NotADirectoryRecord);
  EXPECT_EQ(Write(), Refusal::NotADirectoryRecord);
  EXPECT_EQ(session_.directory.bytes, before.bytes);
  EXPECT_FALSE(session_.marks[0]);
  EXPECT_EQ(Image(), fixture.bytes());
}

struct SizeRuleCase {
  std::size_t position;
  std::uint32_t spriteSectors;
  Refusal refusal;
};

TEST_F(SprelayEngineTest, InPlaceSizeRule) {
  const SizeRuleCase cases[] = {
      {0, 19, Refusal::None},
      {0, 20, Refusal::SpriteExceedsSlot},
      // Position 2's recorded file already overruns its 19 sectors: any size goes.
      {2, 40, Refusal::None},
  };
  GameLikeImage().Save(image_path_);
  ASSERT_TRUE(OpenSpriteImage(session_, image_path_).ok());
  for (const SizeRuleCase& c : cases) {
    LoadSprite(c.spriteSectors * 2048 - 7);
    Select(c.position);
    auto plan = PlanSpriteWrite(session_);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->refusal, c.refusal) << c.position << " " << c.spriteSectors;
    EXPECT_EQ(plan->route, WriteRoute::InPlace);
  }
}

TEST_F(SprelayEngineTest, RefusedInPlaceWriteChangesNothing) {
  const FixtureImage fixture = GameLikeImage();
  Start(fixture, 20 * 2048);
  EXPECT_EQ(Write(), Refusal::SpriteExceedsSlot);
  EXPECT_EQ(Image(), fixture.bytes());
}

TEST_F(SprelayEngineTest, InPlaceWriteClearsAndRefillsTheSlotThenTheRecord) {
  const FixtureImage fixture = GameLikeImage();
  Start(fixture, 19 * 2048 - 100);
  auto plan = PlanSpriteWrite(session_);
  ASSERT_TRUE(plan.ok());
  EXPECT_TRUE(plan->areaHasData);
  EXPECT_EQ(plan->lba, kSlot0);
  EXPECT_EQ(plan->scanSectors, 19u);
  EXPECT_EQ(Write(false), Refusal::Declined);
  EXPECT_EQ(Image(), fixture.bytes()) << "No changes nothing";

  EXPECT_EQ(Write(true), Refusal::None);
  const Bytes after = Image();
  EXPECT_EQ(testing::UserDataOf(after, kSlot0, 19), SpriteSectors(19));
  const FilePlacement record = RecordOnDisc(0);
  EXPECT_EQ(record.lba, kSlot0);
  EXPECT_EQ(record.size, 19u * 2048 - 100);
  EXPECT_EQ(CurrentEntry(session_).size, record.size) << "the entry shown is the written one";
  // Outside the slot's and the directory's user data nothing changed.
  const Bytes& before = fixture.bytes();
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    const Lba sector = static_cast<Lba>(i / kSector);
    const bool in_slot = sector >= kSlot0 && sector < kSlot0 + 19;
    const bool in_directory = sector >= FixtureImage::kDirectoryLba && sector < FixtureImage::kDirectoryLba + 6;
    ASSERT_TRUE(testing::InsideUserData(i) && (in_slot || in_directory)) << "byte " << i;
  }
}

TEST_F(SprelayEngineTest, SmallerSpriteInPlaceLeavesNoTraceOfTheOldFile) {
  Start(GameLikeImage(), 5000);
  EXPECT_EQ(Write(), Refusal::None);
  EXPECT_EQ(testing::UserDataOf(Image(), kSlot0, 19), SpriteSectors(19));
  EXPECT_EQ(RecordOnDisc(0).size, 5000u);
}

TEST_F(SprelayEngineTest, EmptySpriteInPlaceClearsTheSlotAndRecordsLengthZero) {
  Start(GameLikeImage(), 0);
  EXPECT_EQ(Write(), Refusal::None);
  EXPECT_EQ(testing::UserDataOf(Image(), kSlot0, 19), Bytes(19 * kUser, 0));
  EXPECT_EQ(RecordOnDisc(0).lba, kSlot0);
  EXPECT_EQ(RecordOnDisc(0).size, 0u);
}

TEST_F(SprelayEngineTest, OverrunningSpriteIsAskedForOverTheSectorsPastTheSlot) {
  // Position 2's slot is empty, but sectors 19 to 23 after it hold data the sprite overwrites.
  FixtureImage fixture = GameLikeImage();
  fixture.Fill(kSlot2, 19, 0);
  Start(fixture, 24 * 2048);
  Select(2);
  auto plan = PlanSpriteWrite(session_);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan->refusal, Refusal::None);
  EXPECT_EQ(plan->scanSectors, 24u);
  EXPECT_TRUE(plan->areaHasData);
  EXPECT_EQ(Write(false), Refusal::Declined);
  EXPECT_EQ(Image(), fixture.bytes());
}

TEST_F(SprelayEngineTest, RelocatedWriteGoesToTheAppliedSectorWithoutSizeRule) {
  const FixtureImage fixture = GameLikeImage();
  Start(fixture, 30 * 2048 - 1);
  Relocate(kSlot1 + 25);  // sectors 95 to 124, past the end at 120
  auto plan = PlanSpriteWrite(session_);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan->route, WriteRoute::Relocated);
  EXPECT_EQ(plan->refusal, Refusal::None);
  EXPECT_EQ(plan->scanSectors, 30u);
  EXPECT_EQ(Write(), Refusal::None);
  const Bytes after = Image();
  EXPECT_EQ(testing::UserDataOf(after, kSlot1 + 25, 30), SpriteSectors(30));
  EXPECT_EQ(testing::UserDataOf(after, kSlot0, 19), testing::UserDataOf(fixture.bytes(), kSlot0, 19))
      << "the old place stays as it was";
  const FilePlacement record = RecordOnDisc(0);
  EXPECT_EQ(record.lba, kSlot1 + 25);
  EXPECT_EQ(record.size, 30u * 2048 - 1);
}

TEST_F(SprelayEngineTest, ARangePastTheEndIsAppendedInTheRawLayout) {
  const FixtureImage fixture = GameLikeImage();
  Start(fixture, 10 * 2048);
  Relocate(kImageSectors - 4);
  ASSERT_EQ(Write(), Refusal::None);
  const Bytes after = Image();
  ASSERT_EQ(after.size(), (kImageSectors + 6) * kSector);
  EXPECT_EQ(testing::UserDataOf(after, kImageSectors - 4, 10), SpriteSectors(10));
  // Headers and tails inside the image are kept; the appended sectors' are zero.
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (testing::InsideUserData(i)) continue;
    const std::uint8_t expected = i < fixture.bytes().size() ? fixture.bytes()[i] : 0;
    ASSERT_EQ(after[i], expected) << "byte " << i;
  }
  EXPECT_EQ(RecordOnDisc(0).lba, kImageSectors - 4);
}

TEST_F(SprelayEngineTest, ATargetPastTheEndLeavesAZeroGap) {
  Start(GameLikeImage(), 2 * 2048);
  Relocate(kImageSectors + 3);
  ASSERT_EQ(Write(), Refusal::None);
  const Bytes after = Image();
  ASSERT_EQ(after.size(), (kImageSectors + 5) * kSector);
  EXPECT_TRUE(std::all_of(after.begin() + kImageSectors * kSector, after.begin() + (kImageSectors + 3) * kSector,
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(testing::UserDataOf(after, kImageSectors + 3, 2), SpriteSectors(2));
}

TEST_F(SprelayEngineTest, InPlaceSlotRunningPastTheEndAppendsOnlyTheSprite) {
  FixtureImage fixture = GameLikeImage();
  fixture.SetRecord(0, kImageSectors - 5, 0);
  Start(fixture, 8 * 2048);
  auto plan = PlanSpriteWrite(session_);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan->writeSectors, 8u);
  ASSERT_EQ(Write(), Refusal::None);
  const Bytes after = Image();
  EXPECT_EQ(after.size(), (kImageSectors + 3) * kSector) << "the rest of the slot is not appended as zeros";
  EXPECT_EQ(testing::UserDataOf(after, kImageSectors - 5, 8), SpriteSectors(8));
}

struct OutsideCase {
  const char* what;
  bool relocated;
  Lba recorded;
  Refusal refusal;
};

TEST_F(SprelayEngineTest, WritesStartingPastTheEndAreBounded) {
  const OutsideCase cases[] = {
      {"in place at the end", false, kImageSectors, Refusal::WriteOutsideImage},
      {"in place far past the end", false, 3'000'000, Refusal::WriteOutsideImage},
      {"relocated past the end", true, kImageSectors + 10, Refusal::None},
      {"relocated past the highest target", true, kTargetSectorMax + 1, Refusal::WriteOutsideImage},
  };
  for (const OutsideCase& c : cases) {
    session_ = SprelaySession{};
    // A mark made on one image, then an image whose record for the position lies outside.
    Start(GameLikeImage(), 2048);
    if (c.relocated) Relocate(100);
    session_.image.reset();  // the held image shares reading only
    FixtureImage fixture = GameLikeImage();
    fixture.SetRecord(0, c.recorded, 0);
    fixture.Save(image_path_);
    ASSERT_TRUE(OpenSpriteImage(session_, image_path_).ok());
    auto plan = PlanSpriteWrite(session_);
    ASSERT_TRUE(plan.ok()) << c.what;
    EXPECT_EQ(plan->refusal, c.refusal) << c.what;
    if (c.refusal != Refusal::None) {
      EXPECT_EQ(Write(), c.refusal) << c.what;
      EXPECT_EQ(Image(), fixture.bytes()) << c.what;
    }
  }
}

TEST_F(SprelayEngineTest, TheDirectoryCarriesEveryAppliedPosition) {
  Start(GameLikeImage(), 2048);
  Relocate(100);  // position 0, not written
  Select(1);
  ASSERT_EQ(Write(), Refusal::None);
  EXPECT_EQ(RecordOnDisc(0).lba, 100u);
  EXPECT_EQ(RecordOnDisc(0).size, kSlot0Size) << "only its extent location was applied";
  EXPECT_EQ(RecordOnDisc(1).lba, kSlot1);
  EXPECT_EQ(RecordOnDisc(1).size, 2048u);
}

TEST_F(SprelayEngineTest, MarksOutliveAnotherImage) {
  Start(GameLikeImage(), 30 * 2048);
  Relocate(100);
  ASSERT_TRUE(OpenSpriteImage(session_, image_path_).ok());
  EXPECT_TRUE(session_.marks[0]);
  EXPECT_EQ(CurrentEntry(session_).lba, kSlot0) << "the new image's record, not the applied sector";
  auto plan = PlanSpriteWrite(session_);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan->route, WriteRoute::Relocated);
  EXPECT_EQ(plan->refusal, Refusal::None) << "no size rule for a marked position";
}

struct FailureCase {
  const char* what;
  Lba failing_sector;
};

TEST_F(SprelayEngineTest, AFailedWriteIsReportedAndKeepsTheSessionsDirectory) {
  const FailureCase cases[] = {
      {"sprite sectors", kSlot0 + 3},
      {"directory sectors", FixtureImage::kDirectoryLba + 2},
  };
  for (const FailureCase& c : cases) {
    const FixtureImage fixture = GameLikeImage();
    Start(fixture, 2048 * 4);
    session_.image.reset();
    auto file = toolkit::OpenFile(image_path_, toolkit::FileAccess::ReadWriteImage);
    ASSERT_TRUE(file.ok());
    session_.image.emplace(std::make_unique<FailingFile>(std::move(*file), c.failing_sector * kSector,
                                                         (c.failing_sector + 1) * kSector),
                           image_path_, fixture.bytes().size());
    const SpriteDirectory before = session_.directory;
    auto written = WriteSprite(session_, true);
    EXPECT_FALSE(written.ok()) << c.what;
    EXPECT_EQ(session_.directory.bytes, before.bytes) << c.what;
    // The directory is written after the sprite, so a failed sprite leaves the record alone.
    EXPECT_EQ(RecordOnDisc(0).size, kSlot0Size) << c.what;
    session_ = SprelaySession{};
  }
}

}  // namespace
}  // namespace relocate
