/*
 * Checks the sprite directory code first on bytes in memory and then on images saved to disk. The
 * in-memory tests round sizes to 2048-byte sectors, derive entries from the slot table's record
 * offsets, and read patched records back through the same lookup. The image tests follow the
 * location stored in sector 20 to the directory's six sectors, and compare whole files to see
 * which bytes a write touched.
 */
#include "relocate/sprite_directory.h"

#include <gtest/gtest.h>

#include "relocate/sprite_slot_table.h"
#include "relocate/tests/sprite_fixture.h"
#include "toolkit/testing/temp_dir.h"

namespace relocate {
namespace {

using testing::Bytes;
using testing::FixtureImage;
using testing::kUser;

// sizeOnDisc is 64 bits wide because the rounded size can reach 2^32, one more than 32 bits can
// hold. The sector count for that size, 2^32 / 2048 = 2097152, still fits in 32.
struct SizeCase {
  std::uint32_t size;
  std::uint64_t sizeOnDisc;
  std::uint32_t sectors;
};

TEST(SizeOnDiscTest, RoundsUpToWholeSectors) {
  const SizeCase cases[] = {
      {0, 0, 0},          {1, 2048, 1},       {2048, 2048, 1},
      {2049, 4096, 2},    {4097, 6144, 3},    {19 * 2048, 19 * 2048, 19},
      // The largest data length rounds up to 4 GiB instead of wrapping to 0.
      {0xFFFFFFFF, 0x100000000, 0x200000},
  };
  for (const SizeCase& c : cases) {
    const DiscSize got = SizeOnDisc(c.size);
    EXPECT_EQ(got.sizeOnDisc, c.sizeOnDisc) << c.size;
    EXPECT_EQ(got.sectors, c.sectors) << c.size;
  }
}

// Directory bytes with distinct values in both halves of a record's fields, so a read of
// the little-endian half instead of the big-endian one shows.
SpriteDirectory DirectoryWithHalves(std::size_t offset, std::uint32_t little, std::uint32_t big) {
  // A record stores each of these fields twice, little-endian and then big-endian: the extent at
  // offsets 2 and 6, the data length at 10 and 14. The length is one more than the extent, so
  // mixing up the two fields shows as well.
  SpriteDirectory directory;
  toolkit::write_le32(directory.bytes, offset + 2, little);
  toolkit::write_be32(directory.bytes, offset + 6, big);
  toolkit::write_le32(directory.bytes, offset + 10, little + 1);
  toolkit::write_be32(directory.bytes, offset + 14, big + 1);
  return directory;
}

struct EntryCase {
  std::size_t position;
  std::uint32_t recordOffset;
  std::uint32_t usableSectors;
};

TEST(DeriveEntryTest, ReadsTheBigEndianHalvesAtTheRowsOffset) {
  // First and last rows, and rows at the start of a directory sector.
  const EntryCase cases[] = {{0, 96, 19}, {29, 2048, 19}, {116, 8192, 22}, {150, 10882, 23}};
  for (const EntryCase& c : cases) {
    // The big-endian extent 4097 makes the length 4098, which takes 3 sectors or 6144 bytes.
    // Reading the wrong half would give 0x11111111 or 0x11111112.
    const SpriteDirectory directory = DirectoryWithHalves(c.recordOffset, 0x11111111, 4097);
    auto entry = DeriveEntry(directory, c.position);
    ASSERT_TRUE(entry.ok()) << c.position;
    EXPECT_EQ(entry->recordOffset, c.recordOffset);
    EXPECT_EQ(entry->usableSectors, c.usableSectors);
    EXPECT_EQ(entry->lba, 4097u);
    EXPECT_EQ(entry->size, 4098u);
    EXPECT_EQ(entry->sizeOnDisc, 6144u);
    EXPECT_EQ(entry->sectors, 3u);
  }
}

TEST(DeriveEntryTest, ZeroDirectoryGivesEmptyEntriesAndPositionsPastTheTableAreRefused) {
  // DeriveEntry does not treat a blank record as an error: length 0 simply takes 0 sectors.
  // kSpritePositions is one past the last row and is refused.
  const SpriteDirectory zero;
  auto entry = DeriveEntry(zero, 5);
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->lba, 0u);
  EXPECT_EQ(entry->size, 0u);
  EXPECT_EQ(entry->sectors, 0u);
  EXPECT_FALSE(DeriveEntry(zero, kSpritePositions).ok());
}

TEST(RecordPatchTest, SetRecordLbaWritesBothHalvesAndNothingElse) {
  SpriteDirectory directory = DirectoryWithHalves(96, 5, 6);
  const SpriteDirectory before = directory;
  ASSERT_TRUE(SetRecordLba(directory, 96, 70000).ok());
  // 70000 is 0x00011170, so the little-endian half is 70 11 01 00 and the big-endian half 00 01 11
  // 70. They fill record bytes 2 to 9, which are 98 to 105 for a record at 96.
  const Bytes expected = {0x70, 0x11, 0x01, 0x00, 0x00, 0x01, 0x11, 0x70};
  EXPECT_EQ(Bytes(directory.bytes.begin() + 98, directory.bytes.begin() + 106), expected);
  for (std::size_t i = 0; i < kDirectoryBytes; ++i) {
    if (i < 98 || i >= 106) {
      EXPECT_EQ(directory.bytes[i], before.bytes[i]) << i;
    }
  }
}

TEST(RecordPatchTest, SetRecordExtentIsWhatDeriveEntryReadsBack) {
  SpriteDirectory directory;
  const SpriteSlot& slot = SpriteSlotTable[77];
  // 38913 is 19 * 2048 + 1, so the entry read back must need 20 sectors.
  ASSERT_TRUE(SetRecordExtent(directory, slot.recordOffset, 123456, 38913).ok());
  auto entry = DeriveEntry(directory, 77);
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->lba, 123456u);
  EXPECT_EQ(entry->size, 38913u);
  EXPECT_EQ(entry->sectors, 20u);
  EXPECT_EQ(toolkit::read_both_endian32(directory.bytes, slot.recordOffset + 2), 123456u);
  EXPECT_EQ(toolkit::read_both_endian32(directory.bytes, slot.recordOffset + 10), 38913u);
}

TEST(RecordPatchTest, OffsetsWhosePatchLeavesTheBufferAreRefused) {
  SpriteDirectory directory;
  const SpriteDirectory before = directory;
  // A patch can reach record byte 17, so the last offset accepted is the buffer size minus 18.
  // SetRecordLba keeps the same limit although its own field ends at byte 9. For 0xFFFFFFFF,
  // adding 18 in 32 bits would wrap to 17 and seem to fit.
  EXPECT_TRUE(SetRecordExtent(directory, kDirectoryBytes - 18, 1, 1).ok());
  // The accepted call changed the buffer. Restoring it lets the last comparison show that the
  // refused calls wrote nothing.
  directory = before;
  EXPECT_FALSE(SetRecordLba(directory, kDirectoryBytes - 17, 1).ok());
  EXPECT_FALSE(SetRecordExtent(directory, kDirectoryBytes - 17, 1, 1).ok());
  EXPECT_FALSE(SetRecordExtent(directory, 0xFFFFFFFF, 1, 1).ok());
  EXPECT_EQ(directory.bytes, before.bytes);
}

struct RecordCase {
  const char* what;
  std::size_t offset;
  void (*spoil)(std::span<std::uint8_t> record);
  bool sound;
};

TEST(DirectoryRecordTest, TellsRecordsFromOtherBytes) {
  // The identifier S000.SPR;1 has 10 characters, so its record takes 33 + 10 bytes, padded to 44.
  // Length 33 leaves no room for an identifier, and an identifier of 12 would need 45 bytes. A
  // record at 2048 - 42 runs 2 bytes into the next sector, while one at 2048 - 44 ends exactly at
  // the boundary.
  const RecordCase cases[] = {
      {"a sound record", 96, [](std::span<std::uint8_t>) {}, true},
      {"a sound record ending at its sector's end", 2048 - 44, [](std::span<std::uint8_t>) {}, true},
      {"length 0", 96, [](std::span<std::uint8_t> r) { r[0] = 0; }, false},
      {"length 33", 96, [](std::span<std::uint8_t> r) { r[0] = 33; }, false},
      {"crossing into the next sector", 2048 - 42, [](std::span<std::uint8_t>) {}, false},
      {"past the buffer", kDirectoryBytes - 20, [](std::span<std::uint8_t>) {}, false},
      {"no identifier", 96, [](std::span<std::uint8_t> r) { r[32] = 0; }, false},
      {"identifier past the record", 96, [](std::span<std::uint8_t> r) { r[32] = 12; }, false},
      {"extent halves disagree", 96, [](std::span<std::uint8_t> r) { r[9] ^= 1; }, false},
      {"data length halves disagree", 96, [](std::span<std::uint8_t> r) { r[10] ^= 0x80; }, false},
  };
  for (const RecordCase& c : cases) {
    Bytes directory(kDirectoryBytes, 0);
    if (c.offset + 44 <= directory.size()) {
      testing::PutRecord(directory, c.offset, 70000, 4097, "S000.SPR;1");
      c.spoil(std::span(directory).subspan(c.offset, 44));
    } else {
      // The 44 bytes would pass the end of the buffer, so only the length byte is written.
      directory[c.offset] = 44;
    }
    EXPECT_EQ(IsDirectoryRecordAt(directory, c.offset), c.sound) << c.what;
  }
  // An offset equal to the buffer size has no length byte to read.
  EXPECT_FALSE(IsDirectoryRecordAt(Bytes(kDirectoryBytes, 0), kDirectoryBytes));
}

TEST(DirectoryRecordTest, NameDropsTheVersionNumber) {
  Bytes directory(kDirectoryBytes, 0);
  testing::PutRecord(directory, 96, 1, 1, "ARUTE.SPR;1");
  testing::PutRecord(directory, 152, 1, 1, "NOVERSION");
  EXPECT_EQ(RecordName(directory, 96), "ARUTE.SPR");
  EXPECT_EQ(RecordName(directory, 152), "NOVERSION");
}

class SpriteDirectoryImageTest : public ::testing::Test {
 protected:
  disc::DiscImage Open(const FixtureImage& fixture) {
    fixture.Save(path_);
    auto image = disc::DiscImage::Open(path_);
    EXPECT_TRUE(image.ok());
    return std::move(*image);
  }

  toolkit::testing::TempDir dir_;
  std::filesystem::path path_ = dir_ / "image.img";
};

TEST_F(SpriteDirectoryImageTest, ReadsTheSixSectorsNamedBySector20) {
  FixtureImage fixture(40);
  disc::DiscImage image = Open(fixture);
  auto directory = ReadSpriteDirectory(image);
  ASSERT_TRUE(directory.ok()) << toolkit::ErrorText(directory.error());
  EXPECT_EQ(directory->lba, FixtureImage::kDirectoryLba);
  const Bytes expected = testing::UserDataOf(fixture.bytes(), FixtureImage::kDirectoryLba, kDirectorySectors);
  EXPECT_EQ(Bytes(directory->bytes.begin(), directory->bytes.end()), expected);
  auto last = DeriveEntry(*directory, 150);
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->lba, 1150u);
  EXPECT_EQ(last->size, 15000u);
}

struct LocationCase {
  const char* what;
  std::size_t sectors;
  disc::Lba location;
  bool inside;
};

TEST_F(SpriteDirectoryImageTest, RefusesADirectoryLocationOutsideTheImage) {
  // Six sectors from 34 end at 39, the last of 40; from 35 they would need a sector 40. 0xFFFFFFFC
  // + 6 wraps to 2 in 32 bits, so comparing a plain 32-bit sum with the sector count would accept
  // it.
  const LocationCase cases[] = {
      {"last six sectors", 40, 34, true},
      {"one sector past the end", 40, 35, false},
      {"far past the end", 40, 900000, false},
      {"largest Lba", 40, 0xFFFFFFFF, false},
      {"Lba that wraps when six are added", 40, 0xFFFFFFFC, false},
  };
  for (const LocationCase& c : cases) {
    FixtureImage fixture(c.sectors);
    fixture.SetLocation(c.location);
    disc::DiscImage image = Open(fixture);
    auto located = LocateSpriteDirectory(image);
    // LocateSpriteDirectory reports a location outside the image as an empty optional and not as
    // an error; ReadSpriteDirectory turns the same case into OutOfRange.
    ASSERT_TRUE(located.ok()) << c.what;
    EXPECT_EQ(located->has_value(), c.inside) << c.what;
    auto directory = ReadSpriteDirectory(image);
    EXPECT_EQ(directory.ok(), c.inside) << c.what;
    if (!c.inside) {
      EXPECT_EQ(directory.error().code, toolkit::ErrorCode::OutOfRange) << c.what;
    }
  }
}

TEST_F(SpriteDirectoryImageTest, AnImageWithoutSector20HasNoDirectory) {
  // Sectors 0 to 19 are whole, but sector 20 has only 100 bytes, so a partial sector must count as
  // absent.
  const Bytes short_image(20 * testing::kSector + 100, 0x55);
  ASSERT_TRUE(toolkit::WriteWholeFile(path_, short_image).ok());
  auto image = disc::DiscImage::Open(path_);
  ASSERT_TRUE(image.ok());
  auto located = LocateSpriteDirectory(*image);
  ASSERT_TRUE(located.ok());
  EXPECT_FALSE(located->has_value());
  EXPECT_FALSE(ReadSpriteDirectory(*image).ok());
}

TEST_F(SpriteDirectoryImageTest, WriteChangesExactlyTheSixDirectorySectorsUserData) {
  FixtureImage fixture(40);
  disc::DiscImage image = Open(fixture);
  auto directory = ReadSpriteDirectory(image);
  ASSERT_TRUE(directory.ok());
  // One patched record; the rest of the buffer differs from the image too, so every
  // user-data byte of the 6 sectors is seen to be written.
  ASSERT_TRUE(SetRecordExtent(*directory, SpriteSlotTable[3].recordOffset, 777, 9999).ok());
  // The filler repeats every 7 bytes and 2048 is not a multiple of 7, so it starts at a different
  // value in each of the six sectors, and swapped sectors would show.
  for (std::size_t i = 0; i < kDirectoryBytes; ++i) {
    if (directory->bytes[i] == 0) directory->bytes[i] = static_cast<std::uint8_t>(0xA0 + i % 7);
  }
  const Bytes before = testing::FileBytes(path_);
  ASSERT_TRUE(WriteSpriteDirectory(image, *directory).ok());
  const Bytes after = testing::FileBytes(path_);
  ASSERT_EQ(after.size(), before.size());
  const std::size_t first = testing::UserByte(FixtureImage::kDirectoryLba, 0);
  const std::size_t end = testing::UserByte(FixtureImage::kDirectoryLba + kDirectorySectors, 0);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    ++changed;
    // The range alone is not enough: between first and end also lie raw sector bytes outside the
    // user data, which must stay as they were.
    EXPECT_TRUE(i >= first && i < end && testing::InsideUserData(i)) << "byte " << i;
  }
  // A write that changed nothing would pass the loop above, so a minimum number of changed bytes
  // is required.
  EXPECT_GT(changed, kDirectoryBytes / 2);
  EXPECT_EQ(testing::UserDataOf(after, FixtureImage::kDirectoryLba, kDirectorySectors),
            Bytes(directory->bytes.begin(), directory->bytes.end()));
}

TEST_F(SpriteDirectoryImageTest, WriteIsRefusedWhenTheDirectoryIsNotInsideTheImage) {
  FixtureImage fixture(40);
  disc::DiscImage image = Open(fixture);
  SpriteDirectory directory;
  // The write goes by the directory's own lba and not by the location in sector 20, which is still
  // valid here. 35 + 6 = 41 exceeds the 40 sectors.
  directory.lba = 35;
  EXPECT_FALSE(WriteSpriteDirectory(image, directory).ok());
  EXPECT_EQ(testing::FileBytes(path_), fixture.bytes());
}

}  // namespace
}  // namespace relocate
