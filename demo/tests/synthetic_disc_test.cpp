// The sprite directory plan: records at the slot table's offsets, valid ISO 9660 names
// and lengths, files that fit their places.
#include "demo/synthetic_disc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "demo/iso9660_records.h"
#include "sheetbuilder/sprite_build.h"
#include "sheetbuilder/sprite_split.h"

namespace demo {
namespace {

constexpr std::uint32_t kBlock = 2048;

// ISO 9660 order: name, then extension, each padded with spaces; the version last.
bool IsoLess(const std::string& a, const std::string& b) {
  auto split = [](const std::string& id) {
    const std::string bare = id.substr(0, id.find(';'));
    const std::size_t dot = bare.find('.');
    return std::pair(bare.substr(0, dot), dot == std::string::npos ? "" : bare.substr(dot + 1));
  };
  auto padded_less = [](std::string x, std::string y) {
    const std::size_t n = std::max(x.size(), y.size());
    x.resize(n, ' ');
    y.resize(n, ' ');
    return x < y;
  };
  const auto [name_a, ext_a] = split(a);
  const auto [name_b, ext_b] = split(b);
  if (name_a != name_b) return padded_less(name_a, name_b);
  return padded_less(ext_a, ext_b);
}

// An 8.3 identifier of d-characters with the version ";1".
bool IsLevelOneIdentifier(const std::string& id) {
  if (id.size() < 3 || id.substr(id.size() - 2) != ";1") return false;
  const std::string bare = id.substr(0, id.size() - 2);
  const std::size_t dot = bare.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 8 || bare.size() - dot - 1 > 3) return false;
  return std::all_of(bare.begin(), bare.end(), [](char c) {
    return c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
  });
}

TEST(SpriteDirectoryPlan, SlotTableCopyHasTheKnownRows) {
  ASSERT_EQ(kSpriteSlots.size(), 151u);
  EXPECT_EQ(kSpriteSlots[0].record_offset, 96u);
  EXPECT_EQ(kSpriteSlots[0].usable_sectors, 19u);
  EXPECT_EQ(kSpriteSlots[29].record_offset, 2048u);
  EXPECT_EQ(kSpriteSlots[150].record_offset, 10882u);
  EXPECT_EQ(kSpriteSlots[150].usable_sectors, 23u);
  for (std::size_t p = 1; p < kSpriteSlots.size(); ++p) {
    EXPECT_LT(kSpriteSlots[p - 1].record_offset, kSpriteSlots[p].record_offset) << p;
  }
}

TEST(SpriteDirectoryPlan, SpriteRecordsSitAtTheTableOffsets) {
  const auto sprites = SpriteFiles();
  for (std::uint32_t p = 0; p < kSpritePositions; ++p) {
    EXPECT_EQ(sprites[p].position, p);
    EXPECT_EQ(sprites[p].record_offset, kSpriteSlots[p].record_offset);
    EXPECT_EQ(sprites[p].usable_sectors, kSpriteSlots[p].usable_sectors);
    const auto records = SpriteDirectoryRecords();
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const SpriteDirectoryRecord& r) { return r.position == static_cast<int>(p); });
    ASSERT_NE(record, records.end());
    EXPECT_EQ(record->offset, kSpriteSlots[p].record_offset);
    EXPECT_EQ(record->identifier, sprites[p].name + ";1");
  }
  EXPECT_EQ(sprites[0].name, "000.SPR");
}

TEST(SpriteDirectoryPlan, RecordsTileEachSectorWithoutGapsOrCrossing) {
  std::uint32_t end_of_previous = 96;  // after "." and ".."
  std::string previous_identifier;
  for (const SpriteDirectoryRecord& r : SpriteDirectoryRecords()) {
    SCOPED_TRACE(r.identifier);
    EXPECT_EQ(r.offset / kBlock, (r.offset + r.length - 1) / kBlock) << "crosses a sector";
    if (r.offset / kBlock == end_of_previous / kBlock && end_of_previous % kBlock != 0) {
      EXPECT_EQ(r.offset, end_of_previous) << "a zero gap inside a sector would end the sector for a reader";
    } else {
      EXPECT_EQ(r.offset % kBlock, 0u) << "a record that starts a sector";
    }
    EXPECT_EQ(r.length, iso::DirectoryRecordLength(r.identifier.size()));
    EXPECT_TRUE(IsLevelOneIdentifier(r.identifier));
    if (!previous_identifier.empty()) {
      EXPECT_TRUE(IsoLess(previous_identifier, r.identifier)) << previous_identifier;
    }
    previous_identifier = r.identifier;
    end_of_previous = r.offset + r.length;
  }
  EXPECT_LE(end_of_previous, kSpriteDirectorySectors * kBlock);
}

TEST(SpriteDirectoryPlan, FilesFitTheirPlacesAndDoNotOverlap) {
  Lba expected_lba = kFirstSpriteLba;
  for (const SpriteFile& sprite : SpriteFiles()) {
    SCOPED_TRACE(sprite.name);
    EXPECT_EQ(sprite.lba, expected_lba);
    EXPECT_GT(sprite.size, 0u);
    EXPECT_LE(sprite.size, sprite.usable_sectors * kBlock);
    EXPECT_EQ(SpriteFileBytes(sprite).size(), sprite.size);
    expected_lba += sprite.usable_sectors;
  }
  EXPECT_EQ(SpriteAreaEnd(), expected_lba);
  EXPECT_EQ(SpriteAreaEnd(), 3312u);
  std::set<Lba> filler_sectors;
  for (const SpriteDirectoryRecord& r : SpriteDirectoryRecords()) {
    if (r.position >= 0) continue;
    EXPECT_GE(r.lba, kFirstFillerLba);
    EXPECT_LT(r.lba, kUnitImageLba);
    EXPECT_LE(r.size, kBlock);
    EXPECT_TRUE(filler_sectors.insert(r.lba).second);
  }
  EXPECT_FALSE(filler_sectors.empty());
}

// Every slot holds a real sprite file: the sheet builder's reader takes it apart without a
// warning, as SP2 in the slots of 16 sectors and as SPR with all its parts elsewhere.
TEST(SpriteDirectoryPlan, EverySlotHoldsASpriteFileTheSheetToolsRead) {
  std::size_t sp2_files = 0;
  for (const SpriteFile& sprite : SpriteFiles()) {
    SCOPED_TRACE(sprite.name);
    const std::vector<std::uint8_t> bytes = SpriteFileBytes(sprite);
    const bool sp2 = sprite.usable_sectors == 16;
    auto split = sp2 ? sheetbuilder::SplitSp2File(bytes) : sheetbuilder::SplitSprFile(bytes);
    ASSERT_TRUE(split.ok()) << split.error().detail;
    EXPECT_TRUE(split->warnings.empty());
    EXPECT_TRUE(split->face.has_value());
    EXPECT_EQ(split->attack.has_value(), !sp2);
    if (sp2) {
      ++sp2_files;
      continue;
    }
    // Every palette holds 16 different colours, so a true-colour edit indexes back exactly.
    for (std::size_t slot : sheetbuilder::kPaletteFileSlots) {
      ASSERT_TRUE(split->palettes[slot].has_value()) << slot;
      const std::set<std::uint32_t> colours = [&] {
        std::set<std::uint32_t> seen;
        for (const toolkit::Rgb& c : *split->palettes[slot]) seen.insert(c.red << 16 | c.green << 8 | c.blue);
        return seen;
      }();
      EXPECT_EQ(colours.size(), 16u) << "slot " << slot;
    }
  }
  EXPECT_GT(sp2_files, 0u);
  EXPECT_EQ(SpriteFiles()[12].usable_sectors, 16u);
  EXPECT_EQ(SpriteFileBytes(SpriteFiles()[12]).size(), 32'768u) << "position 12 holds an SP2 file";
}

}  // namespace
}  // namespace demo
