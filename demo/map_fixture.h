// Map and marker bitmaps for the battle map preview: "mapdata/%X.bmp" (288 x 288) and the
// seventeen "unitbmp/" markers (16 x 16), all with 8 bits per pixel and one shared palette,
// since markers are drawn with the indices of the map's palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

inline constexpr int kMapCount = 120;
inline constexpr int kMapPixels = 288;
inline constexpr int kSquarePixels = 16;
inline constexpr int kMapSquares = kMapPixels / kSquarePixels;
inline constexpr int kEnemyMarkerCount = 16;
static_assert(kMapSquares == 18);

// Palette indices of the shared palette.
inline constexpr std::uint8_t kGridIndex = 2;
inline constexpr std::uint8_t kOriginIndex = 3;  // fills square (0, 0), bottom left
inline constexpr std::uint8_t kFriendMarkerIndex = 32;
constexpr std::uint8_t EnemyMarkerIndex(int enemy) { return static_cast<std::uint8_t>(15 + enemy); }  // 1-16
constexpr std::uint8_t MapLightIndex(int map) { return static_cast<std::uint8_t>(4 + 2 * (map % 6)); }
constexpr std::uint8_t MapDarkIndex(int map) { return static_cast<std::uint8_t>(5 + 2 * (map % 6)); }

// "mapdata/0.bmp" ... "mapdata/77.bmp": the map index in uppercase hexadecimal.
std::string MapFileName(int map);
// "unitbmp/enemy-1.bmp" ... "unitbmp/enemy-16.bmp".
std::string EnemyMarkerFileName(int enemy);
inline constexpr const char* kFriendMarkerFileName = "unitbmp/friend.bmp";

// An 18 x 18 grid of checkered squares with grid lines, square (0, 0) marked, and the
// map index in two hexadecimal digits drawn in the middle.
std::vector<std::uint8_t> BuildMapBitmap(int map);
// Enemy markers (1-16) are filled with their own colour and carry their number; the
// friend marker (enemy 0) is blue with a white cross.
std::vector<std::uint8_t> BuildMarkerBitmap(int enemy);

}  // namespace demo
