// A synthetic unit image file for demos and tests: every slot shows its own number
// over a frame and a colour bar, and every palette has its own hue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace demo {

// Bytes past the palette area, so the demo file also shows that they are kept.
constexpr std::size_t kDemoUnitImageFileBytes = 0x10000;

// The bytes of the demo unit image file (kDemoUnitImageFileBytes long).
std::vector<std::uint8_t> BuildDemoUnitImageFile();

}  // namespace demo
