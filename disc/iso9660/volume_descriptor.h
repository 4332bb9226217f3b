// The ISO 9660 primary volume descriptor of an image, as far as the tools show it.
#pragma once

#include <optional>
#include <string>

#include "disc/image/disc_image.h"

namespace disc {

// The volume identifier (trailing spaces removed) when sector 16 holds a primary
// volume descriptor; nothing when it does not or cannot be read.
std::optional<std::string> ReadVolumeIdentifier(DiscImage& image);

}  // namespace disc
