// Battle entity files for the demo image: every event holds a few units (friends first,
// then enemies) with characters, names, levels, jobs, equipment and distinct squares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace demo {

inline constexpr std::size_t kUnitRecordBytes = 40;
inline constexpr std::uint32_t kSlotsPerEvent = 16;
inline constexpr std::uint32_t kEventsPerEntdFile = 128;
inline constexpr std::uint32_t kEventCount = 4 * kEventsPerEntdFile;
static_assert(kEventsPerEntdFile * kSlotsPerEvent * kUnitRecordBytes == 81'920);

using UnitRecord = std::array<std::uint8_t, kUnitRecordBytes>;

// Number of slots from 0 on that event e fills (3 to 10; all 16 in the last event of a
// file). In events where e % 7 == 3 slot 1 stays empty among them.
std::uint32_t DemoUnitCount(std::uint32_t event);
// True when the slot holds a unit (character not 0).
bool DemoSlotUsed(std::uint32_t event, std::uint32_t slot);
// True for the enemies: the second half of the filled slots.
bool DemoSlotIsEnemy(std::uint32_t event, std::uint32_t slot);

// The 40-byte record of slot (0-15) of event (0-511); all zero for an empty slot.
// Bytes 20h and 21h hold the event number (little-endian) and 22h the slot, so a
// record can be told apart in a raw view.
UnitRecord DemoUnitRecord(std::uint32_t event, std::uint32_t slot);

// The 81,920 bytes of battle entity file 0-3 (events 128 x file to 128 x file + 127).
std::vector<std::uint8_t> BuildEntdFile(std::uint32_t file);

}  // namespace demo
