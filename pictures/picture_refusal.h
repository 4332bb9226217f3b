// Why a picture or palette file was refused, as a named reason with its details, and the
// small result type the picture readers return.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace pictures {

enum class PictureRefusal {
  kNotAPicture,        // neither a PNG nor a BMP file
  kDamaged,            // cut short, a checksum that fails, a broken compressed stream
  kUnsupported,        // a valid file in a form we do not read (interlaced, RLE, 16-bit BMP)
  kTooLarge,           // dimensions or sizes past the bounds we read at all
  kWrongWidth,         // not the width the use requires
  kWrongHeight,        // not the height the use requires (also a top-down 4-bit BMP)
  kWrongDepth,         // a 4-bit BMP use given another depth
  kIndexPastPalette,   // an indexed pixel using an entry past 15
  kColorNotInPalette,  // a true-colour pixel whose colour the palette lacks
  kNeedsPalette,       // a true-colour picture and no palette to index it by
  kNotAPalette,        // no palette format recognised
};

// The reason and the English text that tells it (without the file's name).
struct PictureError {
  PictureRefusal reason;
  std::string detail;
};

// A value or the reason it could not be had.
template <class T>
class [[nodiscard]] PictureResult {
 public:
  PictureResult(T value) : state_(std::move(value)) {}
  PictureResult(PictureError error) : state_(std::move(error)) {}

  explicit operator bool() const { return std::holds_alternative<T>(state_); }
  T& operator*() { return std::get<T>(state_); }
  const T& operator*() const { return std::get<T>(state_); }
  T* operator->() { return &std::get<T>(state_); }
  const T* operator->() const { return &std::get<T>(state_); }
  const PictureError& error() const { return std::get<PictureError>(state_); }

 private:
  std::variant<T, PictureError> state_;
};

inline PictureError Refuse(PictureRefusal reason, std::string detail) { return {reason, std::move(detail)}; }

// The text "FILE: detail" for the command line; kNotAPicture reads "FILE is not a BMP or PNG file".
std::string PictureRefusalText(std::string_view file, const PictureError& error);

}  // namespace pictures
