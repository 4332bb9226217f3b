#include "relocate/sprite_list_file.h"

#include "relocate/sprite_slot_table.h"

namespace relocate {

std::optional<std::string> PositionName(const SpriteDirectory& directory, std::size_t position) {
  if (position >= kSpritePositions) return std::nullopt;
  const std::size_t offset = SpriteSlotTable[position].recordOffset;
  if (!IsDirectoryRecordAt(directory.bytes, offset)) return std::nullopt;
  std::string name = RecordName(directory.bytes, offset);
  // A CR LF inside a name would split its line and shift every later position.
  for (char& c : name) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return name;
}

std::vector<std::u16string> FerrolistLines(const SpriteDirectory& directory) {
  std::vector<std::u16string> lines;
  lines.reserve(kSpritePositions);
  for (std::size_t position = 0; position < kSpritePositions; ++position) {
    std::u16string line;
    line.push_back(static_cast<char16_t>(u'0' + position / 100));
    line.push_back(static_cast<char16_t>(u'0' + position / 10 % 10));
    line.push_back(static_cast<char16_t>(u'0' + position % 10));
    line.push_back(u' ');
    const std::string name = PositionName(directory, position).value_or("-");
    line.append(name.begin(), name.end());
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace relocate
