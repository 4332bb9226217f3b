#include "toolkit/list_file.h"

#include <algorithm>

#include "toolkit/byte_order.h"

namespace toolkit {
namespace {

constexpr char16_t kCr = 0x000D;
constexpr char16_t kLf = 0x000A;
constexpr std::uint16_t kSwappedMark = 0xFFFE;  // a big-endian mark read little-endian
constexpr std::size_t kMarkBytes = 2;

// The code units of the text after the mark; an odd trailing byte is no whole unit.
std::u16string DecodeText(std::span<const std::uint8_t> bytes) {
  std::u16string text;
  if (bytes.size() <= kMarkBytes) return text;
  const std::size_t units = (bytes.size() - kMarkBytes) / 2;
  text.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    const std::size_t at = kMarkBytes + 2 * i;
    text.push_back(static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8)));
  }
  return text;
}

}  // namespace

std::vector<std::u16string> ListFile::Items() const {
  const std::size_t shown = slots.empty() ? 0 : std::min(count + 1, slots.size());
  return std::vector<std::u16string>(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(shown));
}

Result<ListFile> ParseListFile(std::span<const std::uint8_t> bytes, std::size_t slot_count) {
  if (slot_count == 0) return MakeError(ErrorCode::OutOfRange, "a list needs at least one slot");
  if (bytes.size() >= kMarkBytes && (bytes[0] | (bytes[1] << 8)) == kSwappedMark) {
    return MakeError(ErrorCode::BadFormat, "the list file is big-endian UTF-16");
  }
  const std::u16string text = DecodeText(bytes);

  ListFile list;
  list.slots.resize(slot_count);
  std::size_t at = 0;
  for (std::size_t slot = 0; slot < slot_count; ++slot) {
    std::u16string& line = list.slots[slot];
    bool line_ended = false;
    while (at < text.size()) {
      const char16_t unit = text[at++];
      if (unit == kCr && at < text.size()) {
        // CR LF ends the line; after any other CR the next unit is taken as it is.
        const char16_t next = text[at++];
        if (next == kLf) {
          line_ended = true;
          break;
        }
        line.push_back(unit);
        line.push_back(next);
        continue;
      }
      line.push_back(unit);
    }
    if (!line_ended) {
      // The end of the text: this slot holds the last line.
      list.count = slot;
      return list;
    }
  }
  // More lines than slots: every slot is shown and the remaining lines are dropped.
  list.count = slot_count - 1;
  return list;
}

std::vector<std::uint8_t> EncodeListFile(std::span<const std::u16string> lines) {
  std::u16string text(1, u'\xFEFF');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u"\r\n";
    text += lines[i];
  }
  std::vector<std::uint8_t> bytes(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) write_le16(bytes, 2 * i, text[i]);
  return bytes;
}

}  // namespace toolkit
