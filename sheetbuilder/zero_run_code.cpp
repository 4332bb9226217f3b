#include "sheetbuilder/zero_run_code.h"

#include <string>

#include "sheetbuilder/sprite_layout.h"

namespace sheetbuilder {
namespace {

// Appends nibbles to a byte buffer, high half first; a high half clears the low one.
class NibbleWriter {
 public:
  explicit NibbleWriter(std::span<std::uint8_t> out) : out_(out) {}

  void Put(unsigned nibble) {
    const auto value = static_cast<std::uint8_t>(nibble & 0x0F);
    std::uint8_t& byte = out_[count_ / 2];
    byte = (count_ % 2 == 0) ? static_cast<std::uint8_t>(value << 4)
                             : static_cast<std::uint8_t>(byte | value);
    ++count_;
  }
  std::size_t BytesUsed() const { return (count_ + 1) / 2; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t count_ = 0;
};

unsigned NibbleAt(std::span<const std::uint8_t> input, std::size_t index) {
  const std::uint8_t byte = input[index / 2];
  return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// The nibbles that follow the leading 0 of a run of `length` zeros (1 to 4095).
void PutRunLength(NibbleWriter& out, std::size_t length) {
  if (length == 7 || length == 8) {
    // 7 and 8 are the markers of the longer forms, so these lengths are escaped.
    out.Put(0);
    out.Put(static_cast<unsigned>(length));
  } else if (length <= 15) {
    out.Put(static_cast<unsigned>(length));
  } else if (length <= 255) {
    out.Put(7);
    out.Put(static_cast<unsigned>(length & 15));
    out.Put(static_cast<unsigned>(length >> 4));
  } else {
    out.Put(8);
    out.Put(static_cast<unsigned>(length & 15));
    out.Put(static_cast<unsigned>((length >> 4) & 15));
    out.Put(static_cast<unsigned>(length >> 8));
  }
}

}  // namespace

toolkit::Result<std::size_t> EncodeZeroRuns(std::span<const std::uint8_t> input,
                                            std::span<std::uint8_t> output) {
  if (output.size() < MaxZeroRunBytes(input.size())) {
    return toolkit::MakeError(toolkit::ErrorCode::OutOfRange,
                              "zero-run output of " + std::to_string(output.size()) +
                                  " bytes may be too small for " + std::to_string(input.size()) +
                                  " input bytes");
  }
  NibbleWriter out(output);
  const std::size_t nibbles = input.size() * 2;
  std::size_t at = 0;
  while (at < nibbles) {
    const unsigned nibble = NibbleAt(input, at++);
    if (nibble != 0) {
      out.Put(nibble);
      continue;
    }
    std::size_t run = 1;
    while (at < nibbles && run < kMaxZeroRun && NibbleAt(input, at) == 0) {
      ++run;
      ++at;
    }
    out.Put(0);
    PutRunLength(out, run);
  }
  return out.BytesUsed();
}

}  // namespace sheetbuilder
