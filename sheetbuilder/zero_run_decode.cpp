#include "sheetbuilder/zero_run_decode.h"

#include <optional>
#include <string>

namespace sheetbuilder {
namespace {

// Reads nibbles high half first and knows the file offset of each.
class NibbleReader {
 public:
  NibbleReader(std::span<const std::uint8_t> bytes, std::size_t offset) : bytes_(bytes), offset_(offset) {}
  std::optional<unsigned> Next() {
    if (at_ >= 2 * bytes_.size()) return std::nullopt;
    const std::uint8_t byte = bytes_[at_ / 2];
    return at_++ % 2 == 0 ? byte >> 4 : byte & 0x0F;
  }
  std::size_t position() const { return at_; }
  std::size_t left() const { return 2 * bytes_.size() - at_; }
  // "file byte 0x9203 (high half)" for the nibble at index.
  std::string Where(std::size_t index) const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::size_t value = offset_ + index / 2;
    std::string hex;
    do {
      hex.insert(hex.begin(), kDigits[value & 15]);
      value >>= 4;
    } while (value != 0);
    return "at file byte 0x" + hex + (index % 2 == 0 ? " (high half)" : " (low half)");
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_;
  std::size_t at_ = 0;
};

toolkit::Error Fault(const NibbleReader& in, std::size_t index, const std::string& what) {
  return toolkit::MakeError(toolkit::ErrorCode::BadFormat, "zero-run section " + in.Where(index) + ": " + what);
}

}  // namespace

toolkit::Result<std::vector<std::uint8_t>> DecodeZeroRuns(std::span<const std::uint8_t> section,
                                                          std::size_t output_bytes, std::size_t section_offset) {
  std::vector<std::uint8_t> out(output_bytes, 0);
  const std::size_t total = 2 * output_bytes;
  std::size_t done = 0;
  auto put = [&](unsigned nibble) {
    out[done / 2] |= static_cast<std::uint8_t>(done % 2 == 0 ? nibble << 4 : nibble);
    ++done;
  };
  NibbleReader in(section, section_offset);
  while (done < total) {
    const std::size_t code_at = in.position();
    const auto nibble = in.Next();
    if (!nibble) {
      return Fault(in, code_at, "the section ends after " + std::to_string(done) + " of " + std::to_string(total) + " pixels");
    }
    if (*nibble != 0) {
      put(*nibble);
      continue;
    }
    // A 0 leads a run: its length follows in one of four forms.
    const auto form = in.Next();
    const std::size_t digits = !form ? 0 : *form == 0 ? 1 : *form == 7 ? 2 : *form == 8 ? 3 : 0;
    if (!form || in.left() < digits) return Fault(in, code_at, "the section ends inside a run code");
    std::size_t length = *form;
    if (digits == 1) {
      length = *in.Next();
      if (length != 7 && length != 8) return Fault(in, code_at, "the escape 0 0 is followed by " + std::to_string(length) + ", not 7 or 8");
    } else if (digits > 1) {
      length = 0;
      for (std::size_t k = 0; k < digits; ++k) length |= std::size_t{*in.Next()} << (4 * k);
      if (length == 0) return Fault(in, code_at, "a run of 0 zeros");
    }
    if (length > total - done) {
      return Fault(in, code_at, "overlong: a run of " + std::to_string(length) + " zeros passes the end of the " +
                                    std::to_string(total) + " pixels");
    }
    done += length;
  }
  if (in.left() == 1 && (section.back() & 0x0F) != 0) {
    return Fault(in, in.position(), "the low half after the last code is not 0");
  }
  if (in.left() > 1) {
    return Fault(in, in.position(), "overlong: " + std::to_string(section.size() - (in.position() + 1) / 2) +
                                        " bytes follow the end of the " + std::to_string(total) + " pixels");
  }
  return out;
}

}  // namespace sheetbuilder
