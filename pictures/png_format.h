// The PNG file as we read and write it: the signature, the chunk frame and the header
// chunk's fields (PNG standard, ISO/IEC 15948).
//
//   signature (8) | chunk ... | IEND chunk
//   chunk:  length (4, big-endian, data only) | type (4 ASCII) | data | CRC-32 of type and data (4)
//   IHDR:   width (4) | height (4) | bit depth | colour type | compression | filter | interlace
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pictures::png {

inline constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct ChunkLayout {
  static constexpr std::size_t kLengthBytes = 4;
  static constexpr std::size_t kTypeBytes = 4;
  static constexpr std::size_t kCrcBytes = 4;
  static constexpr std::size_t kFrameBytes = kLengthBytes + kTypeBytes + kCrcBytes;
  static constexpr std::uint32_t kMaxLength = 0x7FFF'FFFF;  // 2^31 - 1
};
static_assert(ChunkLayout::kFrameBytes == 12);

inline constexpr std::string_view kHeaderType = "IHDR";
inline constexpr std::string_view kPaletteType = "PLTE";
inline constexpr std::string_view kDataType = "IDAT";
inline constexpr std::string_view kEndType = "IEND";

struct HeaderLayout {
  static constexpr std::size_t kWidthAt = 0;
  static constexpr std::size_t kHeightAt = 4;
  static constexpr std::size_t kBitDepthAt = 8;
  static constexpr std::size_t kColorTypeAt = 9;
  static constexpr std::size_t kCompressionAt = 10;  // 0: deflate
  static constexpr std::size_t kFilterAt = 11;       // 0: the five adaptive row filters
  static constexpr std::size_t kInterlaceAt = 12;    // 0: none, 1: Adam7
  static constexpr std::size_t kBytes = 13;
};

enum class ColorType : std::uint8_t { kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgba = 6 };

// The row filter named by the byte that starts each row.
enum class Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

inline constexpr std::size_t kPaletteEntryBytes = 3;  // red, green, blue
inline constexpr std::size_t kMaxPaletteEntries = 256;

}  // namespace pictures::png
