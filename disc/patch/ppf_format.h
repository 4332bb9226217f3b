// PPF patch files for raw disc images: versions 1.0 and 2.0 read, 3.0 read and written.
//
//   1.0: "PPF10" 0x00 | description (50)                               | records: le32 offset, count, bytes
//   2.0: "PPF20" 0x01 | description (50) | le32 image size | block (1024) | records: le32 offset, count, bytes
//   3.0: "PPF30" 0x02 | description (50) | type | block check | undo | unused | [block (1024)]
//        | records: le64 offset, count, bytes [, as many undo bytes]
//   2.0 and 3.0 may end with "@BEGIN_FILE_ID.DIZ" text "@END_FILE_ID.DIZ" and the text's
//   length (le32 in 2.0, le16 in 3.0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/aligned_buffer.h"
#include "toolkit/file.h"
#include "toolkit/result.h"

namespace disc {

struct PpfLayout {
  static constexpr std::size_t kMagicBytes = 5;             // "PPF10", "PPF20", "PPF30"
  static constexpr std::size_t kMethodAt = 5;               // 0, 1 or 2 by version
  static constexpr std::size_t kDescriptionAt = 6;
  static constexpr std::size_t kDescriptionBytes = 50;      // space-padded
  static constexpr std::size_t kV1HeaderBytes = kDescriptionAt + kDescriptionBytes;
  static constexpr std::size_t kV2ImageSizeAt = kV1HeaderBytes;        // le32
  static constexpr std::size_t kV2BlockAt = kV2ImageSizeAt + 4;
  static constexpr std::size_t kV3ImageTypeAt = kV1HeaderBytes;        // 0 BIN, 1 GI
  static constexpr std::size_t kV3BlockCheckAt = kV3ImageTypeAt + 1;   // 1: a block follows
  static constexpr std::size_t kV3UndoAt = kV3BlockCheckAt + 1;        // 1: records carry undo bytes
  static constexpr std::size_t kV3HeaderBytes = kV3UndoAt + 2;         // one unused byte
  static constexpr std::size_t kV3BlockAt = kV3HeaderBytes;
  static constexpr std::size_t kBlockBytes = 1024;                     // validation block
  static constexpr std::size_t kV2HeaderBytes = kV2BlockAt + kBlockBytes;
  static constexpr std::size_t kV3ValidatedHeaderBytes = kV3BlockAt + kBlockBytes;
  static constexpr std::uint64_t kBinBlockOffset = 0x9320;             // image bytes the block copies
  static constexpr std::uint64_t kGiBlockOffset = 0x80A0;
  static constexpr std::size_t kMaxRecordBytes = 255;
  static constexpr std::size_t kV3RecordOverhead = 8 + 1;              // offset and count
  static constexpr std::size_t kMaxFileIdBytes = 3072;
  static constexpr std::string_view kFileIdBegin = "@BEGIN_FILE_ID.DIZ";
  static constexpr std::string_view kFileIdEnd = "@END_FILE_ID.DIZ";
};
static_assert(PpfLayout::kV1HeaderBytes == 56);
static_assert(PpfLayout::kV2HeaderBytes == 1084);
static_assert(PpfLayout::kV3HeaderBytes == 60 && PpfLayout::kV3ValidatedHeaderBytes == 1084);

enum class PpfVersion : std::uint8_t { k1 = 1, k2 = 2, k3 = 3 };
enum class PpfImageType : std::uint8_t { kBin = 0, kGi = 1 };

// Where the validation block of an image of this type is taken from.
constexpr std::uint64_t PpfBlockOffset(PpfImageType type) {
  return type == PpfImageType::kGi ? PpfLayout::kGiBlockOffset : PpfLayout::kBinBlockOffset;
}

struct PpfRecord {
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;  // the new bytes, 1 to 255
  std::vector<std::uint8_t> undo;   // the original bytes, as many, when the patch has undo data
  std::uint64_t end() const { return offset + bytes.size(); }
};

struct PpfPatch {
  PpfVersion version = PpfVersion::k3;
  std::string description;                         // trailing padding removed
  PpfImageType image_type = PpfImageType::kBin;    // 3.0 only; older ones are BIN
  std::optional<std::vector<std::uint8_t>> block;  // the validation block, 1024 bytes
  std::optional<std::uint32_t> image_size;         // 2.0: size of the image it was made for
  bool has_undo = false;
  std::vector<PpfRecord> records;
  std::optional<std::string> file_id;
};

// Reads a patch of any of the three versions. Refused (ErrorCode::BadFormat) with the
// byte offset of the fault: an unknown magic or method, a truncated header or record,
// a record count of 0, a record that ends past the largest 64-bit file offset.
toolkit::Result<PpfPatch> ParsePpf(std::span<const std::uint8_t> bytes);

// One record as read from a patch, its bytes viewed where they were read.
struct PpfRecordView {
  std::uint64_t position = 0;  // of the record in the patch
  std::uint64_t next = 0;      // where the next record starts
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes;
  std::span<const std::uint8_t> undo;  // empty without undo data
  std::uint64_t end() const { return offset + bytes.size(); }
};

// What a patch file holds before and after its records, and where the records lie.
struct PpfPatchLayout {
  PpfPatch header;                // every field but the records
  std::uint64_t records_at = 0;   // first record
  std::uint64_t records_end = 0;  // where the file id (or the file) begins
  std::size_t offset_bytes = 8;   // of a record's offset
};

// Reads the header and file id of the patch file, as ParsePpf does, without its records.
toolkit::Result<PpfPatchLayout> ReadPpfLayout(toolkit::File& file);

// Reads a patch file's records one at a time through a window of bounded size.
class PpfRecordReader {
 public:
  // The records from position from (0: the first) up to position until (0: the last).
  PpfRecordReader(toolkit::File& file, const PpfPatchLayout& layout, std::uint64_t from = 0, std::uint64_t until = 0);
  // The next record (its bytes valid until the next call), or none after the last.
  // ErrorCode::BadFormat as ParsePpf gives it.
  toolkit::Result<std::optional<PpfRecordView>> Next();

 private:
  toolkit::File& file_;
  const PpfPatchLayout& layout_;
  std::uint64_t next_;
  std::uint64_t end_;
  toolkit::AlignedBuffer buffer_;
  std::span<const std::uint8_t> window_;
  std::uint64_t window_at_ = 0;
};

// Writes a 3.0 patch's pieces, appended to out.
struct PpfHeaderFields {
  std::string description;                          // at most 50 bytes
  PpfImageType image_type = PpfImageType::kBin;
  const std::vector<std::uint8_t>* block = nullptr;  // 1024 bytes, or none
  bool has_undo = false;
};
// ErrorCode::OutOfRange for a description over 50 bytes or a block of another size.
toolkit::Status AppendPpf3Header(std::vector<std::uint8_t>& out, const PpfHeaderFields& fields);
// undo is empty or as long as bytes (1 to 255 bytes); ErrorCode::OutOfRange otherwise.
toolkit::Status AppendPpf3Record(std::vector<std::uint8_t>& out, std::uint64_t offset,
                                 std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> undo);
// ErrorCode::OutOfRange for a text over 3072 bytes.
toolkit::Status AppendPpf3FileId(std::vector<std::uint8_t>& out, std::string_view text);

// A whole 3.0 patch in memory.
toolkit::Result<std::vector<std::uint8_t>> EncodePpf3(const PpfPatch& patch);

}  // namespace disc
