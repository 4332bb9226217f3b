#include "demo/entd_fixture.h"

#include <algorithm>

#include "toolkit/byte_order.h"

namespace demo {
namespace {

// Offsets of the unit record's fields.
enum UnitField : std::size_t {
  kCharacter = 0x00, kSexFlags = 0x01, kName = 0x02, kLevel = 0x03, kBirthMonth = 0x04,
  kBirthDay = 0x05, kBrave = 0x06, kFaith = 0x07, kReachedJob = 0x08, kJobLevel = 0x09,
  kJob = 0x0A, kSecondaryAction = 0x0B, kReaction = 0x0C, kSupport = 0x0E, kMovement = 0x10,
  kHead = 0x12, kBody = 0x13, kAccessory = 0x14, kRightHand = 0x15, kLeftHand = 0x16,
  kUnion = 0x17, kPlacementFlags = 0x18, kX = 0x19, kY = 0x1A, kDirection = 0x1B,
  kOpaque1C = 0x1C, kForcedAction = 0x1D, kTrophyItem = 0x1E, kGil = 0x1F,
  kEventLow = 0x20, kEventHigh = 0x21, kSlotMark = 0x22,
};

constexpr std::uint8_t kRandom = 0xFE;           // "random" in every field that has it
constexpr std::uint8_t kRandomName = 0xFF;
constexpr std::uint16_t kRandomAbility = 0x1FE;
constexpr std::uint16_t kFirstAbility = 0x1A1;
constexpr std::uint8_t kMale = 0x80, kFemale = 0x40, kMonster = 0x20;
constexpr std::uint8_t kStatusHidden = 0x04;
constexpr std::uint8_t kAppears = 0x80, kEnemy = 0x10, kControllable = 0x08;
constexpr std::uint8_t kUpperLevel = 0x80;
constexpr std::uint8_t kGenericMale = 0x80;  // 80h-82h: generic male, female, monster
constexpr std::uint32_t kGridSquares = 18;

std::uint8_t Byte(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

void FillFriend(UnitRecord& r, std::uint32_t e, std::uint32_t n) {
  const std::uint8_t character = Byte(1 + (e * 3 + n * 11) % 0x7F);
  r[kCharacter] = character;
  r[kSexFlags] = static_cast<std::uint8_t>((character % 2 ? kMale : kFemale) | ((e + n) % 5 == 0 ? kStatusHidden : 0));
  r[kName] = character;
  r[kLevel] = Byte(1 + (e + 3 * n) % 60);
  r[kBirthMonth] = Byte(1 + (e + n) % 12);
  r[kBirthDay] = Byte(1 + (3 * e + n) % 28);
  r[kBrave] = Byte(40 + (e + 7 * n) % 41);
  r[kFaith] = Byte(50 + (3 * e + n) % 31);
  r[kJob] = Byte(0x4A + (e + n) % 20);
  r[kSecondaryAction] = Byte((e + n) % 0x20);
  toolkit::write_le16(r, kReaction, static_cast<std::uint16_t>(kFirstAbility + (e + 5 * n) % 94));
  toolkit::write_le16(r, kSupport, static_cast<std::uint16_t>(kFirstAbility + (2 * e + n) % 94));
  toolkit::write_le16(r, kMovement, (e + n) % 3 == 0 ? 0 : static_cast<std::uint16_t>(kFirstAbility + (e + n) % 94));
  r[kHead] = Byte(0x9A + n);
  r[kBody] = Byte(0xB0 + (e % 16));
  r[kAccessory] = Byte(0xD0 + n);
  r[kRightHand] = Byte(0x01 + (e + n) % 0x40);
  r[kLeftHand] = n % 2 ? Byte(0x80 + n) : 0;
  r[kPlacementFlags] = static_cast<std::uint8_t>(kAppears | (n == 0 ? kControllable : 0));
}

void FillEnemy(UnitRecord& r, std::uint32_t e, std::uint32_t n) {
  const std::uint8_t character = Byte(kGenericMale + (e + n) % 3);
  static constexpr std::uint8_t kSexOfGeneric[3] = {kMale, kFemale, kMonster};
  r[kCharacter] = character;
  r[kSexFlags] = kSexOfGeneric[character - kGenericMale];
  r[kName] = kRandomName;
  r[kLevel] = Byte(10 + (7 * e + n) % 80);
  r[kBirthMonth] = kRandom;
  r[kBirthDay] = kRandom;
  r[kBrave] = kRandom;
  r[kFaith] = kRandom;
  r[kJob] = Byte(0x4A + (2 * e + n) % 40);
  r[kSecondaryAction] = kRandom;
  toolkit::write_le16(r, kReaction, kRandomAbility);
  toolkit::write_le16(r, kSupport, kRandomAbility);
  toolkit::write_le16(r, kMovement, kRandomAbility);
  std::fill(r.begin() + kHead, r.begin() + kLeftHand + 1, kRandom);
  r[kPlacementFlags] = kAppears | kEnemy;
  r[kTrophyItem] = Byte(1 + e % 0xFD);
  r[kGil] = Byte(e % 50);
}

}  // namespace

std::uint32_t DemoUnitCount(std::uint32_t event) {
  return event % kEventsPerEntdFile == kEventsPerEntdFile - 1 ? kSlotsPerEvent : 3 + (event * 5) % 8;
}

bool DemoSlotUsed(std::uint32_t event, std::uint32_t slot) {
  return slot < DemoUnitCount(event) && !(event % 7 == 3 && slot == 1);
}

bool DemoSlotIsEnemy(std::uint32_t event, std::uint32_t slot) {
  return DemoSlotUsed(event, slot) && slot >= (DemoUnitCount(event) + 1) / 2;
}

UnitRecord DemoUnitRecord(std::uint32_t e, std::uint32_t n) {
  UnitRecord r{};
  if (e >= kEventCount || !DemoSlotUsed(e, n)) return r;
  if (DemoSlotIsEnemy(e, n)) {
    FillEnemy(r, e, n);
  } else {
    FillFriend(r, e, n);
  }
  r[kReachedJob] = Byte((e + n) % 20);
  r[kJobLevel] = Byte((e + n) % 9);
  r[kUnion] = Byte((e + n) % 9);
  // Distinct squares for the slots of an event: 19 is prime to the 324 squares.
  const std::uint32_t square = (e * 37 + n * 19) % (kGridSquares * kGridSquares);
  r[kX] = Byte(square % kGridSquares);
  r[kY] = Byte(square / kGridSquares);
  r[kDirection] = static_cast<std::uint8_t>((e + n) % 4 | (n % 3 == 2 ? kUpperLevel : 0));
  r[kOpaque1C] = Byte(n);
  r[kEventLow] = Byte(e);
  r[kEventHigh] = Byte(e >> 8);
  r[kSlotMark] = Byte(n);
  return r;
}

std::vector<std::uint8_t> BuildEntdFile(std::uint32_t file) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kEventsPerEntdFile * kSlotsPerEvent * kUnitRecordBytes);
  for (std::uint32_t e = file * kEventsPerEntdFile; e < (file + 1) * kEventsPerEntdFile; ++e) {
    for (std::uint32_t n = 0; n < kSlotsPerEvent; ++n) {
      const UnitRecord record = DemoUnitRecord(e, n);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
  }
  return bytes;
}

}  // namespace demo
