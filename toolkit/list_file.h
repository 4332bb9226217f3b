// List files: a UTF-16LE text with a byte-order mark, one list-box item per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/result.h"

namespace toolkit {

// Texts the tools show when a list file cannot be loaded (UTF-8).
constexpr std::string_view kListOpenFailedMessage = "リストの読み込みに失敗しました。";
constexpr std::string_view kListNotUnicodeMessage = "リストがUnicodeではありません。";

struct ListFile {
  // One string per slot: line i of the text, or empty past the last line.
  std::vector<std::u16string> slots;
  // Index of the slot that holds the last line shown.
  std::size_t count = 0;

  // Slots 0 to count, the ones the list box shows (in file order; the list box sorts).
  std::vector<std::u16string> Items() const;
};

// Splits the bytes of a list file into slot_count slots.
// The first code unit is skipped as the mark; a big-endian mark (bytes FE FF) is refused
// with ErrorCode::BadFormat. Only CR LF ends a line; a CR not followed by LF is part of the
// line together with the unit after it. The text after the last CR LF is a line too, even
// when empty. A text with more lines than slots fills every slot with its first lines and
// drops the rest. An odd trailing byte is ignored; a file shorter than the mark is an
// empty text. slot_count 0 is refused with ErrorCode::OutOfRange.
Result<ListFile> ParseListFile(std::span<const std::uint8_t> bytes, std::size_t slot_count);

// A list file of the lines: byte-order mark, UTF-16LE, CR LF between lines and none after
// the last, so a list box of as many slots reads exactly these items.
std::vector<std::uint8_t> EncodeListFile(std::span<const std::u16string> lines);

}  // namespace toolkit
