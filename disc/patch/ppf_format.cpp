#include "disc/patch/ppf_format.h"

#include <algorithm>
#include <array>

#include "toolkit/byte_order.h"

namespace disc {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;
using Bytes = std::span<const std::uint8_t>;
using Layout = PpfLayout;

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

std::uint64_t ReadLe64(Bytes b, std::size_t at) {
  return std::uint64_t{toolkit::read_le32(b, at)} | std::uint64_t{toolkit::read_le32(b, at + 4)} << 32;
}

void AppendLe(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendText(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

toolkit::Error Malformed(std::size_t at, const std::string& what) {
  return MakeError(ErrorCode::BadFormat, "at byte " + std::to_string(at) + ": " + what);
}

bool TextAt(Bytes b, std::size_t at, std::string_view text) {
  return at + text.size() <= b.size() && std::equal(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string TrimmedDescription(Bytes b) {
  std::string text(b.begin() + Layout::kDescriptionAt, b.begin() + Layout::kDescriptionAt + Layout::kDescriptionBytes);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// The file id at the end of bytes, if its markers and length agree; records end where it begins.
std::optional<std::size_t> FileIdStart(Bytes b, std::size_t records_at, const VersionForm& form, std::string& text) {
  const std::size_t fixed = Layout::kFileIdBegin.size() + Layout::kFileIdEnd.size() + form.id_length_bytes;
  if (form.id_length_bytes == 0 || b.size() < records_at + fixed) return std::nullopt;
  const std::size_t length_at = b.size() - form.id_length_bytes;
  const std::uint64_t length = form.id_length_bytes == 2 ? toolkit::read_le16(b, length_at) : toolkit::read_le32(b, length_at);
  const std::size_t end_at = length_at - Layout::kFileIdEnd.size();
  if (!TextAt(b, end_at, Layout::kFileIdEnd) || length > b.size() - records_at - fixed) return std::nullopt;
  const std::size_t begin_at = end_at - static_cast<std::size_t>(length) - Layout::kFileIdBegin.size();
  if (!TextAt(b, begin_at, Layout::kFileIdBegin)) return std::nullopt;
  const std::size_t text_at = begin_at + Layout::kFileIdBegin.size();
  text.assign(b.begin() + static_cast<std::ptrdiff_t>(text_at), b.begin() + static_cast<std::ptrdiff_t>(end_at));
  return begin_at;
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
  if (type > 1) return Malformed(Layout::kV3ImageTypeAt, "unknown image type " + std::to_string(type));
  if (check > 1) return Malformed(Layout::kV3BlockCheckAt, "block check flag " + std::to_string(check) + " is neither 0 nor 1");
  if (undo > 1) return Malformed(Layout::kV3UndoAt, "undo flag " + std::to_string(undo) + " is neither 0 nor 1");
  patch.image_type = static_cast<PpfImageType>(type);
  patch.has_undo = undo == 1;
  if (check == 0) return Layout::kV3HeaderBytes;
  if (b.size() < Layout::kV3ValidatedHeaderBytes) return Malformed(b.size(), "the header ends before its validation block");
  patch.block.emplace(b.begin() + Layout::kV3BlockAt, b.begin() + Layout::kV3ValidatedHeaderBytes);
  return Layout::kV3ValidatedHeaderBytes;
}

toolkit::Status ParseRecords(Bytes b, std::size_t at, std::size_t end, const VersionForm& form, PpfPatch& patch) {
  const std::size_t copies = patch.has_undo ? 2 : 1;
  while (at < end) {
    const std::size_t record_at = at;
    if (end - at < form.offset_bytes + 1) return Malformed(record_at, "the record is cut off in its offset or count");
    const std::uint64_t offset = form.offset_bytes == 8 ? ReadLe64(b, at) : toolkit::read_le32(b, at);
    const std::size_t count = b[at + form.offset_bytes];
    at += form.offset_bytes + 1;
    if (count == 0) return Malformed(record_at, "a record of 0 bytes");
    if (offset > UINT64_MAX - count) return Malformed(record_at, "the record ends past the largest file offset");
    if (end - at < count * copies) return Malformed(record_at, "the record is cut off: it needs " + std::to_string(count * copies) + " bytes");
    PpfRecord record;
    record.offset = offset;
    record.bytes.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + count));
    if (patch.has_undo) {
      record.undo.assign(b.begin() + static_cast<std::ptrdiff_t>(at + count), b.begin() + static_cast<std::ptrdiff_t>(at + 2 * count));
    }
    at += count * copies;
    patch.records.push_back(std::move(record));
  }
  return toolkit::Ok();
}

}  // namespace

toolkit::Result<PpfPatch> ParsePpf(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < Layout::kV1HeaderBytes) return Malformed(bytes.size(), "too short for a PPF header");
  const auto form = std::find_if(kVersions.begin(), kVersions.end(),
                                 [&](const VersionForm& f) { return TextAt(bytes, 0, f.magic); });
  if (form == kVersions.end()) return Malformed(0, "not a PPF patch (no PPF10, PPF20 or PPF30 magic)");
  if (bytes[Layout::kMethodAt] != form->method) {
    return Malformed(Layout::kMethodAt, "encoding method " + std::to_string(bytes[Layout::kMethodAt]) +
                                            " does not belong to " + std::string(form->magic));
  }
  PpfPatch patch;
  patch.version = form->version;
  auto records_at = ParseHeader(bytes, *form, patch);
  if (!records_at) return records_at.error();
  std::string text;
  const auto id_at = FileIdStart(bytes, *records_at, *form, text);
  if (id_at) patch.file_id = std::move(text);
  if (toolkit::Status parsed = ParseRecords(bytes, *records_at, id_at.value_or(bytes.size()), *form, patch); !parsed) {
    return parsed.error();
  }
  return patch;
}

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
  out.insert(out.end(), Layout::kDescriptionBytes - fields.description.size(), std::uint8_t{' '});
  out.push_back(static_cast<std::uint8_t>(fields.image_type));
  out.push_back(fields.block ? 1 : 0);
  out.push_back(fields.has_undo ? 1 : 0);
  out.push_back(0);
  if (fields.block) out.insert(out.end(), fields.block->begin(), fields.block->end());
  return toolkit::Ok();
}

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

toolkit::Result<std::vector<std::uint8_t>> EncodePpf3(const PpfPatch& patch) {
  std::vector<std::uint8_t> out;
  const PpfHeaderFields fields{patch.description, patch.image_type, patch.block ? &*patch.block : nullptr, patch.has_undo};
  if (toolkit::Status header = AppendPpf3Header(out, fields); !header) return header.error();
  for (const PpfRecord& record : patch.records) {
    if (patch.has_undo && record.undo.size() != record.bytes.size()) {
      return MakeError(ErrorCode::OutOfRange, "a record of a patch with undo data lacks its undo bytes");
    }
    const std::span<const std::uint8_t> undo = patch.has_undo ? std::span<const std::uint8_t>(record.undo) : std::span<const std::uint8_t>();
    if (toolkit::Status put = AppendPpf3Record(out, record.offset, record.bytes, undo); !put) return put.error();
  }
  if (patch.file_id) {
    if (toolkit::Status id = AppendPpf3FileId(out, *patch.file_id); !id) return id.error();
  }
  return out;
}

}  // namespace disc
