// Making PPF 3.0 patches: the records that turn one image into another, found by
// streaming both through once.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "disc/patch/ppf_format.h"
#include "disc/patch/ppf_output_file.h"

namespace disc {

// Receives each finished record: its offset, new bytes and (with undo data) original bytes.
using PpfRecordSink = std::function<toolkit::Status(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                                                    std::span<const std::uint8_t> undo)>;

// Turns the differing bytes of two images, fed in consecutive pieces, into records. Runs
// are merged across a gap when carrying the gap costs less than a new record's offset and
// count (a gap byte costs 1, or 2 with undo data); no record exceeds 255 bytes.
class PpfRecordPlanner {
 public:
  PpfRecordPlanner(bool with_undo, PpfRecordSink sink) : with_undo_(with_undo), sink_(std::move(sink)) {}

  // The next piece, starting at image offset `at` right after the previous one. original
  // may be shorter than modified: the bytes it lacks are growth, all recorded (undo 0).
  toolkit::Status Feed(std::uint64_t at, std::span<const std::uint8_t> original, std::span<const std::uint8_t> modified);
  // Hands over the last open record.
  toolkit::Status Finish();

  std::uint64_t records() const { return records_; }
  std::uint64_t changed_bytes() const { return changed_; }

 private:
  toolkit::Status Close();
  bool Merges(std::uint64_t position) const;

  bool with_undo_;
  PpfRecordSink sink_;
  bool open_ = false;
  std::uint64_t start_ = 0;    // offset of the open record
  std::size_t used_ = 0;       // its bytes up to and including the last differing one
  std::size_t held_ = 0;       // bytes copied so far (a gap after used_ may be held)
  std::array<std::uint8_t, PpfLayout::kMaxRecordBytes> bytes_{};
  std::array<std::uint8_t, PpfLayout::kMaxRecordBytes> undo_{};
  std::uint64_t records_ = 0;
  std::uint64_t changed_ = 0;
};

struct PpfMakeOptions {
  std::string description;
  bool undo = false;
  bool validation = true;
  std::optional<std::string> file_id;
  bool allow_growth = false;
};

struct PpfMakeReport {
  std::uint64_t records = 0;
  std::uint64_t changed_bytes = 0;
  std::uint64_t patch_bytes = 0;
  std::uint64_t grown_bytes = 0;  // bytes the modified image has beyond the original
};

// Told the bytes compared so far and the total, now and then.
using PpfProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Compares original with modified and writes the patch into out, committing it at the
// end. Refused before anything is appended: images of different sizes (unless
// allow_growth and the modified one is larger), an original too small for its validation
// block, a description or file id over its limit. Errors name the file and the reason.
toolkit::Result<PpfMakeReport> MakePpf(const std::filesystem::path& original, const std::filesystem::path& modified,
                                       PpfByteSink& out, const PpfMakeOptions& options, const PpfProgress& progress = {});

// MakePpf into the file out, written beside it first and then renamed over it.
toolkit::Result<PpfMakeReport> MakePpfFile(const std::filesystem::path& original, const std::filesystem::path& modified,
                                           const std::filesystem::path& out, const PpfMakeOptions& options);

}  // namespace disc
