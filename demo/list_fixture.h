// The three list files of the demo workspace, in the tools' list file syntax: UTF-16LE
// with a byte-order mark, lines separated by CR LF, no line break after the last line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

inline constexpr std::string_view kFerrolistFileName = "Ferrolist.txt";
inline constexpr std::string_view kUnitNoFileName = "unitNo.txt";
inline constexpr std::string_view kLbaListFileName = "LBAリスト.txt";  // UTF-8

inline constexpr std::size_t kUnitImageSlots = 82;
inline constexpr std::size_t kLbaListSlots = 100;

// The bytes of a list file holding lines (UTF-8 text) in order.
std::vector<std::uint8_t> EncodeListFile(const std::vector<std::string>& lines);

// "000 000.SPR" ... : one line per sprite position; the three-digit prefix makes the
// sorted list follow the slot table.
std::vector<std::string> FerrolistLines();
// "00 unit image 24x40" ... "81 unit image 48x48".
std::vector<std::string> UnitNoLines();
// Sector addresses of the image's structures and files ("060353 ENTD1.ENT"), six digits,
// so that they sort by address; the last line is the first sector past the image's end.
std::vector<std::string> LbaListLines(std::uint32_t sector_count);

}  // namespace demo
