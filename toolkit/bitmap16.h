// 16-colour Windows bitmap files as the image tools read and write them, and the
// checks each use of such a file applies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "toolkit/game_color.h"
#include "toolkit/result.h"

namespace toolkit {

// Fields of the file the reader looks at, by absolute offset, little-endian.
struct Bitmap16Layout {
  static constexpr std::size_t kPixelOffsetAt = 10;   // 4 bytes: start of the pixel rows
  static constexpr std::size_t kInfoHeaderAt = 14;    // 4 bytes: size of the info header
  static constexpr std::size_t kWidthAt = 18;         // 4 bytes, signed
  static constexpr std::size_t kHeightAt = 22;        // 4 bytes, signed; positive = bottom-up
  static constexpr std::size_t kPlanesAt = 26;        // 2 bytes
  static constexpr std::size_t kBitsPerPixelAt = 28;  // 2 bytes
  static constexpr std::size_t kHeaderEnd = 30;       // a file must hold at least this much
  static constexpr std::size_t kColorTableAt = 54;    // 16 entries: blue, green, red, reserved
  static constexpr std::size_t kColorEntryBytes = 4;
  static constexpr std::size_t kColorTableEnd = kColorTableAt + 16 * kColorEntryBytes;
  static constexpr std::size_t kFileHeaderBytes = 14;  // as written
  static constexpr std::size_t kInfoHeaderBytes = 40;  // as written
  static constexpr std::uint16_t kBitsPerPixel = 4;
};
static_assert(Bitmap16Layout::kColorTableAt ==
              Bitmap16Layout::kFileHeaderBytes + Bitmap16Layout::kInfoHeaderBytes);
static_assert(Bitmap16Layout::kColorTableEnd == 118);

struct Bitmap16Header {
  std::uint32_t pixel_offset = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 0;
  std::uint16_t bits_per_pixel = 0;
};

// The header fields; ErrorCode::ShortFile if the file ends before byte 30.
Result<Bitmap16Header> ReadBitmap16Header(std::span<const std::uint8_t> file);

// The 16 colours of the table at offset 54 (the reserved byte dropped), whatever the
// file's colour count; ErrorCode::ShortFile if the file ends before byte 118.
Result<Colors16> ReadBitmap16Colors(std::span<const std::uint8_t> file);

// The pixel rows exactly as stored (bitmap order): width / 2 x height bytes from the
// pixel-data offset. ErrorCode::OutOfRange for a width or height that is not positive,
// an odd width, or an offset past the end; ErrorCode::ShortFile if the rows are cut off.
Result<std::vector<std::uint8_t>> ReadBitmap16Pixels(std::span<const std::uint8_t> file,
                                                     const Bitmap16Header& header);

// Text shown when a bitmap file is too short for what its header says.
constexpr std::string_view kBrokenBitmapMessage = "BMPファイルが壊れています。";

// One use of a bitmap file: the size it must have and the texts of its refusals.
struct BitmapUse {
  std::string_view name;
  std::int32_t width;
  std::int32_t height;
  std::string_view width_message;
  std::string_view height_message;
  std::string_view depth_message;
  std::string_view caption;
  bool takes_palette;  // the colour table becomes a palette

  constexpr std::size_t PixelBytes() const {
    return static_cast<std::size_t>(width / 2) * static_cast<std::size_t>(height);
  }
};

// Hadrex: the attack sheet, the wait sheet, the SP2 sheet and the face.
constexpr BitmapUse kAttackBitmap{"attack", 256, 232, "幅256ピクセル。", "高さ232ピクセル。",
                                  "16色。", "error", true};
constexpr BitmapUse kWaitBitmap{"wait", 256, 256, "幅256ピクセル。", "高さ256ピクセル。",
                                "16色。", "error", false};
constexpr BitmapUse kSp2Bitmap{"SP2bmp", 256, 256, "幅256ピクセル。", "高さ256ピクセル。",
                               "16色。", "error", false};
// The face's bit-count message has no closing full stop.
constexpr BitmapUse kFaceBitmap{"face", 32, 48, "幅32ピクセル。", "高さ48ピクセル。", "16色",
                                "error", true};
// Ostrel: a bitmap stored into a 24 x 40 or a 48 x 48 unit image slot.
constexpr BitmapUse kSlot24x40Bitmap{"ﾋﾞｯﾄﾏｯﾌﾟ",
                                     24,
                                     40,
                                     "幅24ピクセルのBMPを読み込んでください。",
                                     "高さ40ピクセルのBMPを読み込んでください。",
                                     "16色のBMPをお願いします。",
                                     "error",
                                     true};
constexpr BitmapUse kSlot48x48Bitmap{"ﾋﾞｯﾄﾏｯﾌﾟ",
                                     48,
                                     48,
                                     "幅48ピクセルのBMPを読み込んでください。",
                                     "高さ48ピクセルのBMPを読み込んでください。",
                                     "16色のBMPをお願いします。",
                                     "error",
                                     true};

static_assert(kAttackBitmap.PixelBytes() == 29'696);
static_assert(kWaitBitmap.PixelBytes() == 32'768 && kSp2Bitmap.PixelBytes() == 32'768);
static_assert(kFaceBitmap.PixelBytes() == 768);
static_assert(kSlot24x40Bitmap.PixelBytes() == 480 && kSlot48x48Bitmap.PixelBytes() == 1152);

// A bitmap that passed its use's checks.
struct LoadedBitmap {
  Bitmap16Header header;
  std::optional<Colors16> colors;    // the colour table, for uses that take a palette
  std::optional<Palette16> palette;  // the same as game colours
  // The rows as stored: bottom row first, left pixel in the high nibble (Hadrex's face
  // is turned from these).
  std::vector<std::uint8_t> bitmap_rows;
  // The rows in game order: top row first, left pixel in the low nibble (every other use).
  std::vector<std::uint8_t> game_rows;
};

// Checks a bitmap file against a use and reads it. Width, then height, then bits per
// pixel are checked; the first mismatch is refused (ErrorCode::BadFormat) with the use's
// message for it as the error's detail. A file too short for its header, colour table
// (palette uses only) or pixel rows, or with its pixel offset past its end, is refused
// with kBrokenBitmapMessage. The caller shows the detail with use.caption.
Result<LoadedBitmap> LoadBitmapForUse(std::span<const std::uint8_t> file, const BitmapUse& use);

// Text shown (under kCaptionError) when a bitmap file cannot be written.
constexpr std::string_view kBitmapCreateFailedMessage = "ファイル生成エラー。";

// The bytes of a 16-colour bitmap file: 118-byte header and colour table, then
// width / 2 x height bytes of rows in bitmap order. Throws std::invalid_argument for a
// width that is not positive and even, a height that is not positive, or too few rows.
std::vector<std::uint8_t> EncodeBitmap16(int width, int height, const Colors16& colors,
                                         std::span<const std::uint8_t> bitmap_order_rows);

// Creates or replaces path with EncodeBitmap16's bytes; any open or write error is returned
// (ErrorCode::OutOfRange for arguments EncodeBitmap16 would refuse, nothing written).
Status WriteBitmap16(const std::filesystem::path& path, int width, int height,
                     const Colors16& colors, std::span<const std::uint8_t> bitmap_order_rows);

}  // namespace toolkit
