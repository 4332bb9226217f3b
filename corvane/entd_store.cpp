#include "corvane/entd_store.h"

#include <algorithm>

namespace corvane {

std::optional<UnitLocation> SelectedUnit(std::int64_t event, std::int64_t slot) {
  const auto event_index = EventIndex::From(event);
  const auto slot_index = SlotIndex::From(slot);
  if (!event_index || !slot_index) return std::nullopt;
  return UnitLocation{*event_index, *slot_index};
}

std::optional<std::size_t> SelectedUnitOffset(std::int64_t event, std::int64_t slot) {
  const auto unit = SelectedUnit(event, slot);
  if (!unit) return std::nullopt;
  return unit->store_offset();
}

std::span<std::uint8_t, kEntityFileBytes> EntdStore::file_bytes(std::size_t file) {
  return bytes().subspan(kEntityFiles.at(file).store_offset).first<kEntityFileBytes>();
}

std::span<const std::uint8_t, kEntityFileBytes> EntdStore::file_bytes(std::size_t file) const {
  return bytes().subspan(kEntityFiles.at(file).store_offset).first<kEntityFileBytes>();
}

EntdUnit ReadUnit(const EntdStore& store, UnitLocation unit) {
  EntdUnit record{};
  const auto from = store.bytes().subspan(unit.store_offset(), kUnitBytes);
  std::copy(from.begin(), from.end(), record.begin());
  return record;
}

void WriteUnit(EntdStore& store, UnitLocation unit, const EntdUnit& record) {
  std::copy(record.begin(), record.end(), store.bytes().begin() + static_cast<std::ptrdiff_t>(unit.store_offset()));
}

}  // namespace corvane
