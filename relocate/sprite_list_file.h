// "Ferrolist.txt" made from the sprite directory: one line per list position, in table
// order, each starting with its three-digit position so that a sorted list box keeps
// that order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "relocate/sprite_directory.h"
#include "toolkit/list_file.h"

namespace relocate {

// The printable name of a position's file (bytes outside ASCII 0x20-0x7E become '?'),
// or nothing when its bytes are not a directory record.
std::optional<std::string> PositionName(const SpriteDirectory& directory, std::size_t position);

// "000 NAME" to "150 NAME"; "NNN -" for a position without a record.
std::vector<std::u16string> FerrolistLines(const SpriteDirectory& directory);

using toolkit::EncodeListFile;

}  // namespace relocate
