// The battle entity store: the user data of the four battle entity files back to back,
// 512 events of sixteen 40-byte unit records, and how events and slots are addressed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "disc/image/disc_image.h"

namespace corvane {

inline constexpr std::size_t kUnitBytes = 40;     // one EntdUnit
inline constexpr std::size_t kSlotsPerEvent = 16;
inline constexpr std::size_t kEventBytes = kSlotsPerEvent * kUnitBytes;  // one EntdEvent
inline constexpr std::size_t kEventsPerFile = 128;
inline constexpr std::size_t kEntityFileCount = 4;
inline constexpr std::size_t kEventCount = kEventsPerFile * kEntityFileCount;
inline constexpr std::uint32_t kSectorsPerFile = 40;
inline constexpr std::size_t kEntityFileBytes = kSectorsPerFile * disc::RawSectorLayout::kUserDataBytes;
inline constexpr std::size_t kStoreBytes = kEntityFileCount * kEntityFileBytes;
static_assert(kEventBytes == 640);
static_assert(kEventsPerFile * kEventBytes == kEntityFileBytes);
static_assert(kEntityFileBytes == 81'920);
static_assert(kStoreBytes == 327'680 && kStoreBytes == 0x50000);

// One battle entity file: its export name, its place in the image and in the store.
struct EntityFile {
  std::string_view name;
  disc::Lba first_lba;
  std::size_t store_offset;
};

// The four files lie at fixed sectors, 160 in a row; nothing in the image locates them.
inline constexpr std::array<EntityFile, kEntityFileCount> kEntityFiles{{
    {"ENTD1.ENT", 60353, 0 * kEntityFileBytes},
    {"ENTD2.ENT", 60393, 1 * kEntityFileBytes},
    {"ENTD3.ENT", 60433, 2 * kEntityFileBytes},
    {"ENTD4.ENT", 60473, 3 * kEntityFileBytes},
}};
static_assert(kEntityFiles[1].first_lba == kEntityFiles[0].first_lba + kSectorsPerFile);
static_assert(kEntityFiles[3].first_lba == kEntityFiles[2].first_lba + kSectorsPerFile);
// The last sector of the four files.
inline constexpr disc::Lba kLastEntityLba = kEntityFiles[3].first_lba + kSectorsPerFile - 1;
static_assert(kLastEntityLba == 60512);

// One unit record, byte for byte as the files hold it (fields: unit_fields.h).
using EntdUnit = std::array<std::uint8_t, kUnitBytes>;

// An index known to lie in 0 to Count - 1, so no offset is ever formed from another.
template <std::size_t Count, class Tag>
class BoundedIndex {
 public:
  // The index, or nothing when it lies outside the range (a list without a selected row gives -1).
  static std::optional<BoundedIndex> From(std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= Count) return std::nullopt;
    return BoundedIndex(static_cast<std::size_t>(index));
  }
  std::size_t value() const { return value_; }

 private:
  explicit BoundedIndex(std::size_t value) : value_(value) {}
  std::size_t value_;
};

using EventIndex = BoundedIndex<kEventCount, struct EventTag>;  // 0-511
using SlotIndex = BoundedIndex<kSlotsPerEvent, struct SlotTag>;  // 0-15

// Offset of the event's first record in the store.
inline std::size_t EventOffset(EventIndex event) { return event.value() * kEventBytes; }
// The entity file that holds the event (0 for ENTD1.ENT).
inline std::size_t EntityFileOf(EventIndex event) { return event.value() / kEventsPerFile; }

// One unit slot of one event.
struct UnitLocation {
  EventIndex event;
  SlotIndex slot;
  std::size_t store_offset() const { return EventOffset(event) + slot.value() * kUnitBytes; }
};

// The unit a pair of list selections names, or nothing when either lies outside
// 0-511 or 0-15 (a list without a selected row gives -1).
std::optional<UnitLocation> SelectedUnit(std::int64_t event, std::int64_t slot);

// Store offset event x 640 + slot x 40 of the selected unit, or nothing as above.
std::optional<std::size_t> SelectedUnitOffset(std::int64_t event, std::int64_t slot);

// The 327,680-byte store, zero-filled until an image is loaded.
class EntdStore {
 public:
  EntdStore() : bytes_(kStoreBytes, 0) {}

  std::span<std::uint8_t, kStoreBytes> bytes() { return std::span<std::uint8_t, kStoreBytes>(bytes_.data(), kStoreBytes); }
  std::span<const std::uint8_t, kStoreBytes> bytes() const {
    return std::span<const std::uint8_t, kStoreBytes>(bytes_.data(), kStoreBytes);
  }
  // The 81,920 bytes of one entity file (index 0-3).
  std::span<std::uint8_t, kEntityFileBytes> file_bytes(std::size_t file);
  std::span<const std::uint8_t, kEntityFileBytes> file_bytes(std::size_t file) const;

  friend bool operator==(const EntdStore&, const EntdStore&) = default;

 private:
  std::vector<std::uint8_t> bytes_;
};

// A copy of one unit record.
EntdUnit ReadUnit(const EntdStore& store, UnitLocation unit);

// Overwrites one whole unit record.
void WriteUnit(EntdStore& store, UnitLocation unit, const EntdUnit& record);

}  // namespace corvane
