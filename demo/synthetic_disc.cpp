#include "demo/synthetic_disc.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/demo_sprites.h"
#include "demo/iso9660_records.h"

namespace demo {

// Position: {record offset, usable sectors}.
const std::array<SpriteSlot, kSpritePositions> kSpriteSlots{{
    {96, 19}, {152, 19}, {208, 19}, {264, 19}, {320, 19},  // 0-4
    {376, 19}, {432, 19}, {488, 19}, {544, 23}, {602, 22},  // 5-9
    {660, 22}, {718, 21}, {776, 16}, {834, 22}, {890, 22},  // 10-14
    {948, 22}, {1122, 24}, {1180, 22}, {1240, 22}, {1298, 22},  // 15-19
    {1358, 23}, {1416, 16}, {1474, 22}, {1532, 16}, {1590, 22},  // 20-24
    {1650, 21}, {1706, 16}, {1764, 21}, {1938, 25}, {2048, 19},  // 25-29
    {2108, 19}, {2168, 19}, {2228, 19}, {2288, 22}, {2346, 22},  // 30-34
    {2404, 23}, {2462, 16}, {2522, 22}, {2580, 22}, {2638, 22},  // 35-39
    {2696, 22}, {2754, 23}, {2812, 23}, {2870, 16}, {3454, 22},  // 40-44
    {3510, 19}, {3570, 22}, {3630, 22}, {3690, 22}, {3748, 21},  // 45-49
    {3806, 22}, {3864, 22}, {3922, 21}, {3978, 22}, {4036, 22},  // 50-54
    {4096, 22}, {4152, 22}, {4208, 22}, {4264, 22}, {4320, 22},  // 55-59
    {4376, 22}, {4432, 22}, {4488, 22}, {4544, 22}, {4600, 22},  // 60-64
    {4656, 22}, {4712, 24}, {4770, 24}, {4828, 22}, {4886, 22},  // 65-69
    {4944, 16}, {5002, 21}, {5058, 16}, {5116, 16}, {5174, 16},  // 70-74
    {5232, 16}, {5290, 22}, {5350, 22}, {5410, 22}, {5588, 24},  // 75-79
    {5648, 20}, {5708, 20}, {5768, 23}, {5824, 22}, {5886, 22},  // 80-84
    {5948, 23}, {6008, 22}, {6068, 24}, {6144, 22}, {6202, 21},  // 85-89
    {6260, 22}, {6320, 22}, {6380, 24}, {6440, 16}, {6500, 23},  // 90-94
    {6556, 16}, {6726, 22}, {6786, 22}, {6846, 22}, {6906, 22},  // 95-99
    {6966, 22}, {7024, 22}, {7084, 22}, {7144, 22}, {7204, 22},  // 100-104
    {7264, 22}, {7324, 22}, {7382, 22}, {7612, 22}, {7670, 23},  // 105-109
    {7728, 22}, {7788, 22}, {7848, 22}, {7908, 22}, {7966, 23},  // 110-114
    {8026, 22}, {8192, 22}, {8250, 22}, {8308, 22}, {8368, 22},  // 115-119
    {8428, 22}, {8486, 22}, {8544, 22}, {8602, 23}, {8660, 22},  // 120-124
    {8720, 24}, {8780, 23}, {8840, 21}, {8900, 23}, {8960, 22},  // 125-129
    {9020, 23}, {9078, 22}, {9138, 22}, {9198, 22}, {9258, 22},  // 130-134
    {9318, 22}, {9376, 16}, {9782, 20}, {9838, 16}, {9896, 23},  // 135-139
    {9954, 22}, {10012, 22}, {10072, 22}, {10472, 22}, {10530, 22},  // 140-144
    {10590, 22}, {10650, 21}, {10708, 22}, {10766, 22}, {10824, 23},  // 145-149
    {10882, 23},  // 150-150
}};

namespace {

constexpr std::uint32_t kSectorBytes = disc::RawSectorLayout::kUserDataBytes;
constexpr std::uint32_t kDirectoryBytes = kSpriteDirectorySectors * kSectorBytes;
constexpr std::uint32_t kDotRecordsBytes = 2 * iso::DirectoryRecordLength(1);  // "." and ".."

// Record lengths that 8.3 identifiers with the XA field give. Sprite records are
// named "NNN[SPRIT].SPR;1" after their position NNN (56 to 62 bytes); the fillers after
// them "NNN_L[FIL].TXT;1" (58 to 62 bytes), where '_' sorts them after the sprite; the
// first filler may also be "NNN.TXT;1" (56 bytes) behind a 56-byte "NNN.SPR;1".
constexpr std::uint32_t kShortestRecord = 56;
constexpr std::uint32_t kLongestRecord = 62;
constexpr std::uint32_t kFillerRecord = 58;

struct PlannedRecord {
  std::uint32_t offset;
  std::uint32_t length;
  std::uint32_t position;  // the sprite's, or that of the sprite the filler follows
  std::uint32_t filler;    // 0 for the sprite record, 1, 2, ... for the fillers after it
};

// Lengths of records that fill `bytes` exactly, as few as possible: the sprite record
// first (when with_sprite), then fillers.
std::vector<std::uint32_t> SplitExactly(std::uint32_t bytes, bool with_sprite) {
  const std::uint32_t count = (bytes + kLongestRecord - 1) / kLongestRecord;
  std::vector<std::uint32_t> lengths(count, kFillerRecord);
  std::size_t first_grown = 0;
  if (with_sprite && count > 1 && bytes < kShortestRecord + (count - 1) * kFillerRecord) {
    lengths[0] = lengths[1] = kShortestRecord;  // the short pair "NNN.SPR", "NNN.TXT"
    first_grown = 2;
  } else if (with_sprite) {
    lengths[0] = kShortestRecord;
  }
  std::uint32_t used = 0;
  for (const std::uint32_t length : lengths) used += length;
  for (std::size_t i = first_grown; i < lengths.size() && used < bytes; ++i) {
    const std::uint32_t add = std::min(bytes - used, kLongestRecord - lengths[i]);
    lengths[i] += add;
    used += add;
  }
  if (bytes % 2 != 0 || used != bytes) {
    throw std::logic_error("a sprite directory gap of " + std::to_string(bytes) + " bytes cannot be filled");
  }
  return lengths;
}

void AddRun(std::vector<PlannedRecord>& records, std::uint32_t offset, const std::vector<std::uint32_t>& lengths,
            std::uint32_t position, std::uint32_t first_filler) {
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    records.push_back({offset, lengths[i], position, first_filler + static_cast<std::uint32_t>(i)});
    offset += lengths[i];
  }
}

// Records at exactly the slot table's offsets; a gap inside a sector is filled with filler
// records, the end of a sector may stay empty (records never cross a sector boundary).
std::vector<PlannedRecord> PlanRecords() {
  std::vector<PlannedRecord> records;
  if (kSpriteSlots[0].record_offset != kDotRecordsBytes) throw std::logic_error("first sprite record misplaced");
  for (std::uint32_t p = 0; p < kSpritePositions; ++p) {
    const std::uint32_t start = kSpriteSlots[p].record_offset;
    const std::uint32_t next = p + 1 < kSpritePositions ? kSpriteSlots[p + 1].record_offset : kDirectoryBytes;
    const std::uint32_t sector_end = (start / kSectorBytes + 1) * kSectorBytes;
    if (next < sector_end) {
      AddRun(records, start, SplitExactly(next - start, true), p, 0);
      continue;
    }
    // The record closes its sector; the rest of the sector stays zero.
    const std::uint32_t room = sector_end - start;
    if (room < kShortestRecord) throw std::logic_error("no room for a sprite record");
    records.push_back({start, std::min(room, kShortestRecord + 2 * (p % 4)), p, 0});
    if (next == sector_end || next == kDirectoryBytes) continue;
    if (next / kSectorBytes != sector_end / kSectorBytes) throw std::logic_error("sprite records a sector apart");
    AddRun(records, sector_end, SplitExactly(next - sector_end, false), p, 1);
  }
  return records;
}

// Identifier length for a record length: odd lengths need no pad byte.
std::size_t IdentifierLength(std::uint32_t length) { return length - 47 <= 14 ? length - 47 : length - 48; }

std::string IdentifierFor(const PlannedRecord& record, std::uint32_t sprite_length) {
  std::string number = std::to_string(1000 + record.position).substr(1);
  const std::size_t base = IdentifierLength(record.length) - 6;  // without ".EXT;1"
  std::string identifier;
  if (record.filler == 0) {
    identifier = number + std::string("SPRIT").substr(0, base - 3) + ".SPR;1";
  } else if (record.length == kShortestRecord) {
    if (record.filler != 1 || sprite_length != kShortestRecord) throw std::logic_error("short filler misplaced");
    identifier = number + ".TXT;1";
  } else {
    const char letter = static_cast<char>('A' + record.filler - 1);
    identifier = number + "_" + letter + std::string("FIL").substr(0, base - 5) + ".TXT;1";
  }
  if (record.filler > 26 || iso::DirectoryRecordLength(identifier.size()) != record.length) {
    throw std::logic_error("no identifier for a record of " + std::to_string(record.length) + " bytes");
  }
  return identifier;
}

struct Plan {
  std::vector<SpriteDirectoryRecord> records;
  std::array<SpriteFile, kSpritePositions> sprites;
  Lba sprite_area_end = 0;
};

Plan BuildPlan() {
  Plan plan;
  Lba next_filler = kFirstFillerLba;
  Lba next_sprite = kFirstSpriteLba;
  std::uint32_t sprite_length = 0;
  for (const PlannedRecord& r : PlanRecords()) {
    if (r.filler == 0) sprite_length = r.length;
    SpriteDirectoryRecord record{r.offset, r.length, IdentifierFor(r, sprite_length), 0, 0,
                                 r.filler == 0 ? static_cast<int>(r.position) : -1};
    if (record.position < 0) {
      record.lba = next_filler++;
      record.size = static_cast<std::uint32_t>(FillerText(record).size());
    } else {
      const std::uint32_t p = r.position;
      const SpriteSlot slot = kSpriteSlots[p];
      record.lba = next_sprite;
      record.size = static_cast<std::uint32_t>(BuildDemoSprite(p, slot.usable_sectors).size());
      next_sprite += slot.usable_sectors;
      plan.sprites[p] = SpriteFile{p, slot.record_offset, slot.usable_sectors,
                                   record.identifier.substr(0, record.identifier.size() - 2), record.lba,
                                   record.size};
    }
    plan.records.push_back(record);
  }
  if (next_filler > kFirstSpriteLba) throw std::logic_error("filler files run into the sprite files");
  if (next_sprite > kEntdFirstLba) throw std::logic_error("sprite files run into the battle entity files");
  plan.sprite_area_end = next_sprite;
  return plan;
}

const Plan& ThePlan() {
  static const Plan plan = BuildPlan();
  return plan;
}


}  // namespace

std::span<const SpriteDirectoryRecord> SpriteDirectoryRecords() { return ThePlan().records; }

std::span<const SpriteFile, kSpritePositions> SpriteFiles() { return ThePlan().sprites; }

Lba SpriteAreaEnd() { return ThePlan().sprite_area_end; }

std::string ReadmeText() {
  return "Kessa demo image, written by \"kessa demo\".\r\n"
         "SPRITES holds 151 sprite files at the places the sprite tools expect: SPR files,\r\n"
         "and SP2 files (under SPR names) in the places of 16 sectors,\r\n"
         "with filler files (TXT) between their records. STAGE holds the four battle\r\n"
         "entity files ENTD1.ENT to ENTD4.ENT at sectors 60353 to 60512. UNIT.BIN is a\r\n"
         "unit image file of 82 slots.\r\n";
}

std::string FillerText(const SpriteDirectoryRecord& filler) {
  return "Filler file " + filler.identifier.substr(0, filler.identifier.size() - 2) +
         ": its record fills a gap between two sprite records.\r\n";
}

std::vector<std::uint8_t> SpriteFileBytes(const SpriteFile& sprite) { return BuildDemoSprite(sprite.position, sprite.usable_sectors); }

}  // namespace demo
