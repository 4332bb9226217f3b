/*
 * Decodes PPF patches from memory or from a file, and builds 3.0 patches by appending to a byte
 * vector. Both ways of reading share ReadLayout, which takes bytes through a PatchReader callback,
 * finds the header's form by its magic, and then looks from the end backwards for a file id, so
 * that the span of the records is known before one is parsed. ParsePpf then walks that span in the
 * caller's bytes and copies the records, while PpfRecordReader slides a window over the file and
 * hands out views; both decode with ParseRecordAt. When writing, the header goes first, then the
 * records, then the file id.
 */
#include "disc/patch/ppf_format.h"

#include <algorithm>
#include <array>
#include <functional>

#include "toolkit/byte_order.h"

namespace disc {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;
using Bytes = std::span<const std::uint8_t>;
using Layout = PpfLayout;

// What differs between the versions as plain data, so that the parsing below needs few branches on
// the version itself.
struct VersionForm {
  PpfVersion version;
  std::string_view magic;
  std::uint8_t method;
  std::size_t offset_bytes;     // of a record's offset field
  std::size_t id_length_bytes;  // of the file id's closing length, 0: no file id
};
constexpr std::array kVersions{
    VersionForm{PpfVersion::k1, "PPF10", 0, 4, 0},
    VersionForm{PpfVersion::k2, "PPF20", 1, 4, 4},
    VersionForm{PpfVersion::k3, "PPF30", 2, 8, 2},
};

// Needs 8 bytes from at on; the low half comes first, and is widened before the shift so that the
// high half is not lost.
std::uint64_t ReadLe64(Bytes b, std::size_t at) {
  return std::uint64_t{toolkit::read_le32(b, at)} | std::uint64_t{toolkit::read_le32(b, at + 4)} << 32;
}

// Lowest byte first: 0x1234 in 2 bytes gives 34 12. bytes may be at most 8, since a longer shift
// of a 64-bit value is undefined.
void AppendLe(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendText(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

toolkit::Error Malformed(std::size_t at, const std::string& what) {
  return MakeError(ErrorCode::BadFormat, "at byte " + std::to_string(at) + ": " + what);
}

// False, not an error, when the text would run past the end of b, so callers can probe short
// input.
bool TextAt(Bytes b, std::size_t at, std::string_view text) {
  return at + text.size() <= b.size() && std::equal(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Reads b[6] to b[55] unchecked; ReadLayout has made sure of 56 bytes before this is reached.
// Spaces and zero bytes are dropped at the end only, and a description of nothing but padding
// becomes empty.
std::string TrimmedDescription(Bytes b) {
  std::string text(b.begin() + Layout::kDescriptionAt, b.begin() + Layout::kDescriptionAt + Layout::kDescriptionBytes);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Longest file id read; a longer one is a fault (the format's own limit is 3072 bytes).
constexpr std::uint64_t kLongestFileId = 1 << 20;
// Bytes of records read from a patch file at a time.
constexpr std::size_t kRecordWindowBytes = 1 << 20;
// The most bytes one record takes: an 8-byte offset, its count, 255 bytes and their undo.
constexpr std::size_t kLargestRecordBytes = 8 + 1 + 2 * Layout::kMaxRecordBytes;

// Reads bytes of the patch at a file position (fewer only at its end).
using PatchReader = std::function<toolkit::Result<std::size_t>(std::uint64_t at, std::span<std::uint8_t> into)>;

// The bytes [at, at + count) of the patch, which must all be there.
toolkit::Result<std::vector<std::uint8_t>> ReadExactly(const PatchReader& read, std::uint64_t at, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  auto got = read(at, bytes);
  if (!got) return got.error();
  // The error names the first missing byte: 10 bytes wanted at 100 with 4 delivered is reported at
  // byte 104.
  if (*got != count) return Malformed(at + *got, "the patch ends early");
  return bytes;
}

// The file id at the end of the patch, if its markers and length agree; records end where it begins.
toolkit::Result<std::optional<std::uint64_t>> FileIdStart(const PatchReader& read, std::uint64_t size,
                                                          std::uint64_t records_at, const VersionForm& form,
                                                          std::string& text) {
  // The bytes a file id takes besides its text: 18 + 16 + 2 = 36 in 3.0, and 38 in 2.0.
  const std::size_t fixed = Layout::kFileIdBegin.size() + Layout::kFileIdEnd.size() + form.id_length_bytes;
  // This guard also keeps the unsigned subtractions below from wrapping, since the closing marker
  // and both markers together are known to fit after records_at.
  if (form.id_length_bytes == 0 || size < records_at + fixed) return std::optional<std::uint64_t>();
  // Example for 3.0: with size 200, records_at 60 and a 10-byte text, the closing marker is at 200
  // - 2 - 16 = 182 and the opening one at 182 - 10 - 18 = 154, where the records end.
  const std::uint64_t end_at = size - form.id_length_bytes - Layout::kFileIdEnd.size();
  auto closing = ReadExactly(read, end_at, Layout::kFileIdEnd.size() + form.id_length_bytes);
  if (!closing) return closing.error();
  const Bytes b(*closing);
  const std::size_t length_at = Layout::kFileIdEnd.size();
  const std::uint64_t length = form.id_length_bytes == 2 ? toolkit::read_le16(b, length_at) : toolkit::read_le32(b, length_at);
  // A tail that does not fit the pattern is no error: those bytes are then taken as records up to
  // the end of the patch. The length may at most reach back to records_at (in the example 200 - 60
  // - 36 = 104), so the file id cannot overlap the header.
  if (!TextAt(b, 0, Layout::kFileIdEnd) || length > size - records_at - fixed) return std::optional<std::uint64_t>();
  // Reached only once the closing marker matched and the length fits the patch. It bounds the
  // allocation for the text; a 16-bit length cannot exceed it, so only 2.0 can fail here.
  if (length > kLongestFileId) {
    return Malformed(end_at, "the file id is " + std::to_string(length) + " bytes, more than kessa reads");
  }
  const std::uint64_t begin_at = end_at - length - Layout::kFileIdBegin.size();
  auto opening = ReadExactly(read, begin_at, Layout::kFileIdBegin.size() + static_cast<std::size_t>(length));
  if (!opening) return opening.error();
  if (!TextAt(*opening, 0, Layout::kFileIdBegin)) return std::optional<std::uint64_t>();
  text.assign(opening->begin() + static_cast<std::ptrdiff_t>(Layout::kFileIdBegin.size()), opening->end());
  return std::optional<std::uint64_t>(begin_at);
}

// Parses the header after the magic and method; returns where the records start.
toolkit::Result<std::size_t> ParseHeader(Bytes b, const VersionForm& form, PpfPatch& patch) {
  patch.description = TrimmedDescription(b);
  if (form.version == PpfVersion::k1) return Layout::kV1HeaderBytes;
  if (form.version == PpfVersion::k2) {
    if (b.size() < Layout::kV2HeaderBytes) return Malformed(b.size(), "the header ends before its validation block");
    patch.image_size = toolkit::read_le32(b, Layout::kV2ImageSizeAt);
    patch.block.emplace(b.begin() + Layout::kV2BlockAt, b.begin() + Layout::kV2HeaderBytes);
    return Layout::kV2HeaderBytes;
  }
  if (b.size() < Layout::kV3HeaderBytes) return Malformed(b.size(), "the header ends early");
  const std::uint8_t type = b[Layout::kV3ImageTypeAt], check = b[Layout::kV3BlockCheckAt], undo = b[Layout::kV3UndoAt];
  // Values above 1 are refused before the cast, so image_type always holds one of its named
  // values.
  if (type > 1) return Malformed(Layout::kV3ImageTypeAt, "unknown image type " + std::to_string(type));
  if (check > 1) return Malformed(Layout::kV3BlockCheckAt, "block check flag " + std::to_string(check) + " is neither 0 nor 1");
  if (undo > 1) return Malformed(Layout::kV3UndoAt, "undo flag " + std::to_string(undo) + " is neither 0 nor 1");
  patch.image_type = static_cast<PpfImageType>(type);
  patch.has_undo = undo == 1;
  // The flag decides where records start: at byte 60 without a block, at byte 1084 with one.
  if (check == 0) return Layout::kV3HeaderBytes;
  if (b.size() < Layout::kV3ValidatedHeaderBytes) return Malformed(b.size(), "the header ends before its validation block");
  patch.block.emplace(b.begin() + Layout::kV3BlockAt, b.begin() + Layout::kV3ValidatedHeaderBytes);
  return Layout::kV3ValidatedHeaderBytes;
}

// The header, the file id and where the records lie, read through read.
toolkit::Result<PpfPatchLayout> ReadLayout(const PatchReader& read, std::uint64_t size) {
  // 1084 bytes is the longest header of the three versions, so one read serves them all; a shorter
  // patch gives a shorter head, which the length checks then judge.
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, Layout::kV2HeaderBytes)));
  auto got = read(0, head);
  if (!got) return got.error();
  head.resize(*got);
  const Bytes bytes(head);
  // With 56 bytes present, the magic, the method and the description can be read without further
  // checks, and a 1.0 header is complete.
  if (bytes.size() < Layout::kV1HeaderBytes) return Malformed(bytes.size(), "too short for a PPF header");
  const auto form = std::find_if(kVersions.begin(), kVersions.end(),
                                 [&](const VersionForm& f) { return TextAt(bytes, 0, f.magic); });
  if (form == kVersions.end()) return Malformed(0, "not a PPF patch (no PPF10, PPF20 or PPF30 magic)");
  if (bytes[Layout::kMethodAt] != form->method) {
    return Malformed(Layout::kMethodAt, "encoding method " + std::to_string(bytes[Layout::kMethodAt]) +
                                            " does not belong to " + std::string(form->magic));
  }
  PpfPatchLayout layout;
  layout.header.version = form->version;
  layout.offset_bytes = form->offset_bytes;
  // Must come before the file id search, which needs records_at as the lowest position a file id
  // may begin at.
  auto records_at = ParseHeader(bytes, *form, layout.header);
  if (!records_at) return records_at.error();
  layout.records_at = *records_at;
  std::string text;
  auto id_at = FileIdStart(read, size, *records_at, *form, text);
  if (!id_at) return id_at.error();
  if (*id_at) layout.header.file_id = std::move(text);
  layout.records_end = id_at->value_or(size);
  return layout;
}

// The record at b[at], with the records ending at b[end]; base is the patch position of b[0].
toolkit::Result<PpfRecordView> ParseRecordAt(Bytes b, std::size_t at, std::size_t end, const PpfPatchLayout& layout,
                                             std::uint64_t base) {
  const std::size_t copies = layout.header.has_undo ? 2 : 1;
  const std::uint64_t record_at = base + at;
  // Compares what is left, not a sum, so nothing can overflow. A 3.0 record needs 9 bytes here, a
  // 1.0 or 2.0 record 5.
  if (end - at < layout.offset_bytes + 1) return Malformed(record_at, "the record is cut off in its offset or count");
  const std::uint64_t offset = layout.offset_bytes == 8 ? ReadLe64(b, at) : toolkit::read_le32(b, at);
  const std::size_t count = b[at + layout.offset_bytes];
  at += layout.offset_bytes + 1;
  if (count == 0) return Malformed(record_at, "a record of 0 bytes");
  // Keeps offset + count, which end() computes, from wrapping around. A 32-bit offset cannot
  // trigger it.
  if (offset > UINT64_MAX - count) return Malformed(record_at, "the record ends past the largest file offset");
  if (end - at < count * copies) return Malformed(record_at, "the record is cut off: it needs " + std::to_string(count * copies) + " bytes");
  PpfRecordView record;
  record.position = record_at;
  record.offset = offset;
  record.bytes = b.subspan(at, count);
  if (layout.header.has_undo) record.undo = b.subspan(at + count, count);
  // at already stands past the count. A 3.0 record at 60 with 10 bytes and undo has its data at
  // 69, its undo at 79 and its next record at 89. As count is at least 1, next always moves
  // forward and the loops over records end.
  record.next = base + at + count * copies;
  return record;
}

}  // namespace

toolkit::Result<PpfPatch> ParsePpf(std::span<const std::uint8_t> bytes) {
  // Follows the PatchReader rule over memory: a read at or past the end yields 0 bytes, and one
  // reaching over it yields what is there.
  const PatchReader read = [bytes](std::uint64_t at, std::span<std::uint8_t> into) -> toolkit::Result<std::size_t> {
    if (at >= bytes.size()) return std::size_t{0};
    const std::size_t count = std::min<std::size_t>(into.size(), bytes.size() - static_cast<std::size_t>(at));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), count, into.begin());
    return count;
  };
  auto layout = ReadLayout(read, bytes.size());
  if (!layout) return layout.error();
  // Only the strings, vectors and the like are emptied by the move; has_undo is a plain bool and
  // keeps its value in layout, where ParseRecordAt still reads it.
  PpfPatch patch = std::move(layout->header);
  const auto end = static_cast<std::size_t>(layout->records_end);
  for (auto at = static_cast<std::size_t>(layout->records_at); at < end;) {
    auto record = ParseRecordAt(bytes, at, end, *layout, 0);
    if (!record) return record.error();
    // The view points into the caller's bytes, so they are copied and the returned patch owns its
    // data.
    PpfRecord& kept = patch.records.emplace_back();
    kept.offset = record->offset;
    kept.bytes.assign(record->bytes.begin(), record->bytes.end());
    kept.undo.assign(record->undo.begin(), record->undo.end());
    at = static_cast<std::size_t>(record->next);
  }
  return patch;
}

toolkit::Result<PpfPatchLayout> ReadPpfLayout(toolkit::File& file) {
  auto size = file.Size();
  if (!size) return size.error();
  return ReadLayout([&file](std::uint64_t at, std::span<std::uint8_t> into) { return file.ReadAt(at, into); }, *size);
}

// from has to be the start of a record, such as the position or next of an earlier view, since
// nothing in the bytes marks a boundary. until is capped at records_end and should be a boundary
// too: a record reaching over it is reported as cut off. The layout is kept by reference and must
// outlive the reader.
PpfRecordReader::PpfRecordReader(toolkit::File& file, const PpfPatchLayout& layout, std::uint64_t from,
                                 std::uint64_t until)
    : file_(file),
      layout_(layout),
      next_(from == 0 ? layout.records_at : from),
      end_(until == 0 ? layout.records_end : std::min(until, layout.records_end)) {}

toolkit::Result<std::optional<PpfRecordView>> PpfRecordReader::Next() {
  if (next_ >= end_) return std::optional<PpfRecordView>();
  // The window holds at least one whole record from next_, unless the records end first.
  const std::uint64_t window_end = window_at_ + window_.size();
  // A record takes at most 8 + 1 + 2 * 255 = 519 bytes, so the window is reloaded when fewer are
  // left in it and the records go on. With a window from 60 to 1048636 and next_ at 1048200,
  // 1048719 lies past its end, and a new window starts at 1048200. The first call finds an empty
  // window and loads it the same way.
  if (next_ < window_at_ || next_ + std::min<std::uint64_t>(kLargestRecordBytes, end_ - next_) > window_end) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kRecordWindowBytes, end_ - next_));
    const auto into = buffer_.First(want);
    auto got = file_.ReadAt(next_, into);
    if (!got) return got.error();
    if (*got != want) return Malformed(next_ + *got, "the patch changed size while it was read");
    // Set only after a full read, so after a failed one the window still looks too short and the
    // next call reads again.
    window_ = into;
    window_at_ = next_;
  }
  const auto at = static_cast<std::size_t>(next_ - window_at_);
  // The window can reach no further than the records do, and when it ends earlier the check above
  // has left room for a whole record, so a cut-off error means the patch itself is cut off.
  const auto end = static_cast<std::size_t>(std::min<std::uint64_t>(end_ - window_at_, window_.size()));
  auto record = ParseRecordAt(window_, at, end, layout_, window_at_);
  if (!record) return record.error();
  // Advanced only on success: calling again after a malformed record gives the same error instead
  // of skipping it.
  next_ = record->next;
  return std::optional<PpfRecordView>(*record);
}

// Both checks come before the first append, so a refused header leaves out untouched. The result
// is 60 bytes, or 1084 with a block.
toolkit::Status AppendPpf3Header(std::vector<std::uint8_t>& out, const PpfHeaderFields& fields) {
  if (fields.description.size() > Layout::kDescriptionBytes) {
    return MakeError(ErrorCode::OutOfRange, "the description is " + std::to_string(fields.description.size()) +
                                                " bytes; a PPF description holds at most 50");
  }
  if (fields.block && fields.block->size() != Layout::kBlockBytes) {
    return MakeError(ErrorCode::OutOfRange, "a validation block is 1024 bytes");
  }
  AppendText(out, "PPF30");
  out.push_back(2);
  AppendText(out, fields.description);
  // Fills the field to its fixed 50 bytes, so "abc" gets 47 spaces. Reading strips them again,
  // along with spaces the description itself ended in.
  out.insert(out.end(), Layout::kDescriptionBytes - fields.description.size(), std::uint8_t{' '});
  out.push_back(static_cast<std::uint8_t>(fields.image_type));
  // Taken from the presence of the block, so flag and block agree; a reader finds the first record
  // by this flag alone.
  out.push_back(fields.block ? 1 : 0);
  out.push_back(fields.has_undo ? 1 : 0);
  out.push_back(0);
  if (fields.block) out.insert(out.end(), fields.block->begin(), fields.block->end());
  return toolkit::Ok();
}

// Whether undo is given must match the has_undo written in the header, which is not known here. A
// reader relies on that flag for the length of each record: 10 bytes take 19 with no undo and 29
// with it.
toolkit::Status AppendPpf3Record(std::vector<std::uint8_t>& out, std::uint64_t offset,
                                 std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> undo) {
  if (bytes.empty() || bytes.size() > Layout::kMaxRecordBytes || (!undo.empty() && undo.size() != bytes.size())) {
    return MakeError(ErrorCode::OutOfRange, "a record holds 1 to 255 bytes (and as many undo bytes)");
  }
  AppendLe(out, offset, 8);
  out.push_back(static_cast<std::uint8_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), undo.begin(), undo.end());
  return toolkit::Ok();
}

// Has to be the last piece appended, because reading looks for it backwards from the end of the
// patch. The limit of 3072 also fits the 2-byte length; "abc" takes 18 + 3 + 16 + 2 = 39 bytes,
// the last two being 03 00.
toolkit::Status AppendPpf3FileId(std::vector<std::uint8_t>& out, std::string_view text) {
  if (text.size() > Layout::kMaxFileIdBytes) {
    return MakeError(ErrorCode::OutOfRange, "the file id is " + std::to_string(text.size()) +
                                                " bytes; a PPF file id holds at most 3072");
  }
  AppendText(out, Layout::kFileIdBegin);
  AppendText(out, text);
  AppendText(out, Layout::kFileIdEnd);
  AppendLe(out, text.size(), 2);
  return toolkit::Ok();
}

// Writes the 3.0 form whatever patch.version says, and image_size is left out, as that form has no
// field for it.
toolkit::Result<std::vector<std::uint8_t>> EncodePpf3(const PpfPatch& patch) {
  std::vector<std::uint8_t> out;
  const PpfHeaderFields fields{patch.description, patch.image_type, patch.block ? &*patch.block : nullptr, patch.has_undo};
  if (toolkit::Status header = AppendPpf3Header(out, fields); !header) return header.error();
  for (const PpfRecord& record : patch.records) {
    // AppendPpf3Record accepts empty undo, so the mismatch has to be caught here; otherwise a
    // reader would take the start of the next record for undo bytes.
    if (patch.has_undo && record.undo.size() != record.bytes.size()) {
      return MakeError(ErrorCode::OutOfRange, "a record of a patch with undo data lacks its undo bytes");
    }
    // Without has_undo, undo bytes a record may still hold are not written, which keeps the
    // records in step with the header's flag.
    const std::span<const std::uint8_t> undo = patch.has_undo ? std::span<const std::uint8_t>(record.undo) : std::span<const std::uint8_t>();
    if (toolkit::Status put = AppendPpf3Record(out, record.offset, record.bytes, undo); !put) return put.error();
  }
  if (patch.file_id) {
    if (toolkit::Status id = AppendPpf3FileId(out, *patch.file_id); !id) return id.error();
  }
  return out;
}

}  // namespace disc
