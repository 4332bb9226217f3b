// Why a picture or palette file was refused for a use, as a value each caller turns into
// its own text: the windows into their Japanese messages, the command line into English.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "toolkit/game_color.h"
#include "toolkit/result.h"

namespace toolkit {

enum class PictureRefusal {
  kWidth,               // the bitmap is not as wide as the use needs
  kHeight,              // not as high (a top-down bitmap has a negative height)
  kDepth,               // not 4 bits per pixel
  kBrokenBitmap,        // the file ends before what its header describes
  kUnsupportedPalette,  // a palette file without the "EDGE" signature (kessa: of no format it reads)
  kBrokenPalette,       // a palette file that ends before its 16th colour (kessa: or has a bad line)
  // The pictures only the command line reads (PNG, BMP of other depths):
  kNotAPicture,         // neither a PNG nor a BMP file
  kDamagedPicture,      // cut short, a CRC that fails, a broken compressed stream
  kUnsupportedPicture,  // a valid file in a form not read (interlaced, RLE, 16-bit BMP)
  kTooLarge,            // larger than any picture is read
  kIndexPastPalette,    // a pixel using a palette entry past 15 (at x, y: index)
  kColorNotInPalette,   // a pixel whose colour the palette lacks (at x, y: color)
  kNeedsPalette,        // a true-colour picture and no palette to index it by
};

// A refused file: why, and the size its header gives (zero where it ends first); for the
// pixel refusals the first pixel at fault; detail, where set, says the rest in English
// as it follows the file's name ("is damaged: ...").
struct PictureRefused {
  PictureRefusal reason;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bits_per_pixel = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t index = 0;
  Rgb color{};
  std::string detail{};
};

// A value read from a picture or palette file, the refusal of the file for its use, or
// an error of something else (a slot that does not exist, a failed read).
template <class T>
class [[nodiscard]] PictureResult {
 public:
  PictureResult(T value) : state_(std::move(value)) {}
  PictureResult(PictureRefused refused) : state_(std::move(refused)) {}
  PictureResult(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& operator*() { return std::get<T>(state_); }
  const T& operator*() const { return std::get<T>(state_); }
  T* operator->() { return &std::get<T>(state_); }
  const T* operator->() const { return &std::get<T>(state_); }
  // The refusal, or null when the file was not refused.
  const PictureRefused* refused() const { return std::get_if<PictureRefused>(&state_); }
  // The error, when the result is neither a value nor a refusal.
  const Error& error() const { return std::get<Error>(state_); }

  // The same refusal or error for a result of another type.
  template <class U>
  PictureResult<U> Failure() const {
    if (const PictureRefused* refusal = refused()) return *refusal;
    return error();
  }

 private:
  std::variant<T, PictureRefused, Error> state_;
};

using PictureStatus = PictureResult<std::monostate>;

struct BitmapUse;

// The command line's English text for the file at path refused as role ("an attack
// bitmap", "a palette file"); use gives the size a bitmap must have (null for palettes).
std::string PictureRefusalText(const PictureRefused& refused, std::string_view path, std::string_view role,
                               const BitmapUse* use);

inline PictureStatus PictureOk() { return std::monostate{}; }

// PictureResult from a Status of the steps after the checks.
inline PictureStatus FromStatus(const Status& status) {
  if (!status) return status.error();
  return PictureOk();
}

}  // namespace toolkit
