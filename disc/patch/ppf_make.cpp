/*
 * Builds a PPF 3.0 patch by comparing two images piece by piece and passing the parts to a byte
 * sink in file order: header, records, file id. MakePpf drives the work: it checks the inputs,
 * then ReadAhead feeds pairs of pieces to a PpfRecordPlanner, whose finished records are encoded
 * and appended. With validation on, another thread hashes the original meanwhile, and its result
 * goes into the file id, which comes last. The planner keeps its open record between pieces, so
 * pieces must arrive in order and without gaps, and Finish must follow the last one.
 */
#include "disc/patch/ppf_make.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <vector>

#include "disc/image/read_ahead.h"
#include "disc/patch/ppf_image_identity.h"
#include "disc/patch/ppf_output_file.h"
#include "toolkit/file.h"

namespace disc {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;
using toolkit::PathText;
using toolkit::Status;

// Bytes of each image read at a time: large reads, bounded memory.
constexpr std::size_t kPieceBytes = 1 << 20;
// Equal stretches are skipped a block at a time before bytes are looked at.
constexpr std::size_t kScanBlock = 64;

// The first index from `from` at which the pieces differ; every index at or past
// original.size() differs (growth). modified.size() when none.
std::size_t NextDifference(std::span<const std::uint8_t> original, std::span<const std::uint8_t> modified,
                           std::size_t from) {
  // For example, with two 100-byte pieces that differ only at 70, the block 0 to 63 compares
  // equal, a second block would pass the end, and the byte loop finds 70.
  const std::size_t common = std::min(original.size(), modified.size());
  std::size_t i = from;
  while (i + kScanBlock <= common && std::memcmp(original.data() + i, modified.data() + i, kScanBlock) == 0) {
    i += kScanBlock;
  }
  for (; i < common; ++i) {
    if (original[i] != modified[i]) return i;
  }
  // Past the original's end `i` is itself a difference, as growth. With nothing left it equals
  // modified.size(), which ends the loop in Feed.
  return std::min(i, modified.size());
}

// Skips from `from` over bytes that all differ, eight at a time, up to `limit` at most:
// where a word may hold an equal byte (or fewer than eight are left) the byte loop goes on.
std::size_t SameByteFrom(std::span<const std::uint8_t> original, std::span<const std::uint8_t> modified, std::size_t from,
                         std::size_t limit) {
  // The usual zero-byte test: taking 1 from a 0x00 byte borrows and sets its high bit, while `~x`
  // masks bytes whose high bit was set already. 0x00 is flagged; 0x80 becomes 0x7F and is not;
  // 0xFF becomes 0xFE but is masked.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::size_t i = from;
  while (i + 8 <= limit) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    // memcpy because `i` can have any alignment. Both loads read the same offsets, so byte order
    // does not affect the test.
    std::memcpy(&a, original.data() + i, 8);
    std::memcpy(&b, modified.data() + i, 8);
    const std::uint64_t x = a ^ b;
    if (((x - kOnes) & ~x & kHighs) != 0) break;  // a zero byte: an equal pair
    i += 8;
  }
  return i;
}

}  // namespace

bool PpfRecordPlanner::Merges(std::uint64_t position) const {
  const std::uint64_t gap = position - (start_ + used_);
  const std::uint64_t gap_cost = gap * (with_undo_ ? 2 : 1);
  return gap_cost < PpfLayout::kV3RecordOverhead && position - start_ < PpfLayout::kMaxRecordBytes;
}

// Passes on used_ bytes, not held_, so equal bytes copied after the last difference are dropped.
// The spans point into the planner's own buffers, which the next record overwrites, so the sink
// must finish with them before it returns.
Status PpfRecordPlanner::Close() {
  open_ = false;
  ++records_;
  const std::span<const std::uint8_t> undo = with_undo_ ? std::span<const std::uint8_t>(undo_).first(used_)
                                                        : std::span<const std::uint8_t>();
  return sink_(start_, std::span<const std::uint8_t>(bytes_).first(used_), undo);
}

// Goes from one run of differences to the next, extending the open record or closing it and
// starting another. Without undo, differences at 100 and 105 leave a gap of 4 and give one record
// of six bytes, 100 to 105, while changed_ grows by 2. A run of 600 bytes gives records of 255,
// 255 and 90, because a full record no longer merges.
Status PpfRecordPlanner::Feed(std::uint64_t at, std::span<const std::uint8_t> original,
                              std::span<const std::uint8_t> modified) {
  // Copies the bytes of the open record from its held end up to image offset `last`.
  auto hold_up_to = [&](std::uint64_t last) {
    const std::uint64_t from = start_ + held_;
    // Nothing to copy when the record already holds that far. This also returns before the
    // subtraction below could wrap for a full record that ended in an earlier piece.
    if (last < from) return;
    const auto j = static_cast<std::size_t>(from - at);
    const auto count = static_cast<std::size_t>(last - from + 1);
    std::memcpy(bytes_.data() + held_, modified.data() + j, count);
    // Undo bytes exist only as far as the original reaches; the rest become zeros. With 10
    // original bytes, j = 8 and count = 8, two are copied and six are zeroed.
    const std::size_t known = j < original.size() ? std::min(count, original.size() - j) : 0;
    if (known > 0) std::memcpy(undo_.data() + held_, original.data() + j, known);
    std::memset(undo_.data() + held_ + known, 0, count - known);
    held_ += count;
  };
  const auto differs = [&](std::size_t i) { return i >= original.size() || original[i] != modified[i]; };
  for (std::size_t p = NextDifference(original, modified, 0); p < modified.size();) {
    const std::uint64_t position = at + p;
    if (!open_ || !Merges(position)) {
      if (open_) {
        if (Status closed = Close(); !closed) return closed;
      }
      open_ = true;
      start_ = position;
      held_ = 0;
    }
    // The differing bytes that follow join the record at once, as far as it reaches.
    const std::size_t reach = std::min<std::size_t>(modified.size(), p + static_cast<std::size_t>(start_ + PpfLayout::kMaxRecordBytes - position));
    // The word-wise skip reads both pieces, so it must stop at the original's end; the byte loop
    // below then takes in growth as far as `reach`.
    std::size_t q = SameByteFrom(original, modified, p + 1, std::min(reach, original.size()));
    while (q < reach && differs(q)) ++q;
    // Copies from the held end, so a merged gap goes in along with the run and the record stays
    // contiguous.
    hold_up_to(at + q - 1);
    used_ = held_;
    // Counts only the bytes of the run; gap bytes carried by a merge are left out.
    changed_ += q - p;
    p = NextDifference(original, modified, q);
  }
  // A gap that reaches into the next piece must already be held when that piece merges.
  if (open_ && !modified.empty()) {
    // Without this, a merge in the next piece would need bytes of this one, which are gone by
    // then. used_ stays as it was, so Close drops them if no merge follows.
    hold_up_to(std::min(at + modified.size(), start_ + PpfLayout::kMaxRecordBytes) - 1);
  }
  return toolkit::Ok();
}

// Needed after the last Feed, which leaves its record open in case the next piece extends it.
Status PpfRecordPlanner::Finish() {
  if (!open_) return toolkit::Ok();
  return Close();
}

namespace {

struct Inputs {
  std::unique_ptr<toolkit::File> original, modified;
  std::uint64_t original_size = 0, modified_size = 0;
};

// Opens both images and applies the size rules, so later code can count on modified_size being at
// least original_size.
toolkit::Result<Inputs> OpenInputs(const std::filesystem::path& original, const std::filesystem::path& modified,
                                   const PpfMakeOptions& options) {
  Inputs in;
  // The tuples hold pointers into `in`, so one loop body fills the fields of both images.
  for (auto [path, file, size] : {std::tuple{&original, &in.original, &in.original_size},
                                  std::tuple{&modified, &in.modified, &in.modified_size}}) {
    auto opened = toolkit::OpenFile(*path, toolkit::FileAccess::ReadShared);
    if (!opened) return opened.error();
    auto got = (*opened)->Size();
    if (!got) return got.error();
    *file = std::move(*opened);
    *size = *got;
  }
  if (in.modified_size < in.original_size) {
    return MakeError(ErrorCode::Refused, PathText(modified) + " is " + std::to_string(in.modified_size) +
                                             " bytes, shorter than " + PathText(original) + " (" +
                                             std::to_string(in.original_size) + "); a PPF patch cannot shrink an image");
  }
  if (in.modified_size > in.original_size && !options.allow_growth) {
    return MakeError(ErrorCode::Refused, PathText(modified) + " is " + std::to_string(in.modified_size) +
                                             " bytes, " + PathText(original) + " " + std::to_string(in.original_size) +
                                             "; pass --allow-growth to record the extra bytes");
  }
  return in;
}

toolkit::Result<std::vector<std::uint8_t>> ReadBlock(toolkit::File& original, std::uint64_t size,
                                                     const std::filesystem::path& path) {
  // The block ends at 0x9320 + 1024 = 38688, so that is the smallest original accepted with
  // validation on.
  if (size < PpfLayout::kBinBlockOffset + PpfLayout::kBlockBytes) {
    return MakeError(ErrorCode::Refused, PathText(path) + " is too small for a validation block (1024 bytes from 0x9320)" +
                                             "; pass --no-validation");
  }
  std::vector<std::uint8_t> block(PpfLayout::kBlockBytes);
  auto got = original.ReadAt(PpfLayout::kBinBlockOffset, block);
  if (!got) return got.error();
  if (*got != block.size()) return MakeError(ErrorCode::ShortFile, PathText(path) + " ended while reading its validation block");
  return block;
}

// Reads into.size() bytes at `at`, which the file must hold.
Status ReadPiece(toolkit::File& file, std::uint64_t at, std::span<std::uint8_t> into, const std::filesystem::path& path) {
  auto got = file.ReadAt(at, into);
  if (!got) return got.error();
  // The lengths asked for come from the sizes taken at opening, so a short read means that the
  // file has shrunk since.
  if (*got != into.size()) return MakeError(ErrorCode::ShortFile, PathText(path) + " changed size while it was read");
  return toolkit::Ok();
}

}  // namespace

toolkit::Result<PpfMakeReport> MakePpf(const std::filesystem::path& original, const std::filesystem::path& modified,
                                       PpfByteSink& sink, const PpfMakeOptions& options, const PpfProgress& progress) {
  std::vector<std::uint8_t> header;
  std::optional<std::vector<std::uint8_t>> block;
  auto in = OpenInputs(original, modified, options);
  if (!in) return in.error();
  if (options.validation) {
    auto read = ReadBlock(*in->original, in->original_size, original);
    if (!read) return read.error();
    block = std::move(*read);
  }
  // Made in memory before the sink gets anything, so a header that cannot be built leaves the sink
  // untouched.
  if (Status made = AppendPpf3Header(header, {options.description, PpfImageType::kBin, block ? &*block : nullptr, options.undo}); !made) {
    return made.error();
  }
  // With validation the file id ends with the original's size and SHA-1, known once it
  // has been read.
  const std::size_t identity_bytes =
      options.validation ? ImageIdentityLine({in->original_size, std::string(40, '0')}).size() + 2 : 0;
  // A digest has a fixed length, so the line can be measured before the hash is known; the 2 is
  // for the CRLF that may precede it. For 541315152 bytes the line takes 16 + 9 + 14 + 40 = 79,
  // and with the CRLF 81, leaving 2991 of the 3072 bytes for the caller's text.
  if (options.file_id && options.file_id->size() + identity_bytes > PpfLayout::kMaxFileIdBytes) {
    return MakeError(ErrorCode::OutOfRange, "the file id is " + std::to_string(options.file_id->size()) +
                                                " bytes; with the line naming the original image (" +
                                                std::to_string(identity_bytes) + " bytes) at most 3072 fit");
  }
  // The original's SHA-1, read through a handle of its own on another thread while the
  // images are compared.
  std::unique_ptr<toolkit::File> hashed_file;
  // Must stay declared after `in` and `hashed_file`, which the task uses by reference. A future
  // from std::async waits in its destructor, and being destroyed first it ends the task before
  // they go, also on an early return.
  std::future<toolkit::Result<PpfImageIdentity>> identity_of_original;
  if (options.validation) {
    auto opened = toolkit::OpenFile(original, toolkit::FileAccess::ReadShared);
    if (!opened) return opened.error();
    hashed_file = std::move(*opened);
    identity_of_original = std::async(std::launch::async, [&] { return IdentityOf(*hashed_file, in->original_size); });
  }

  if (Status put = sink.Append(header); !put) return put.error();
  std::vector<std::uint8_t> record;
  PpfRecordPlanner planner(options.undo, [&](std::uint64_t offset, std::span<const std::uint8_t> bytes,
                                             std::span<const std::uint8_t> undo) {
    // One buffer serves all records. An error returned here travels through Close and Feed and
    // ends the comparison.
    record.clear();
    if (Status made = AppendPpf3Record(record, offset, bytes, undo); !made) return made;
    return sink.Append(record);
  });

  // A chunk holds a piece of each image, the original's first. Pieces are read on a
  // second thread while the pieces before are compared.
  const auto piece_of = [](std::uint64_t at, std::uint64_t size) {
    // The test keeps the subtraction from wrapping once a grown image has passed the original's
    // end; the original's piece is then empty.
    return static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, size > at ? size - at : 0));
  };
  // Rounded up, and counted on the modified image because it is never the shorter one. 541315152
  // bytes make 517 pieces, the last of 249936 bytes.
  const std::uint64_t pieces = (in->modified_size + kPieceBytes - 1) / kPieceBytes;
  const auto read = [&](std::uint64_t piece, std::span<std::uint8_t> into) -> toolkit::Result<std::size_t> {
    const std::uint64_t at = piece * kPieceBytes;
    const auto first = into.first(piece_of(at, in->original_size));
    // The modified piece starts at kPieceBytes even when the original's is shorter, so `compare`
    // finds it at a fixed place.
    const auto second = into.subspan(kPieceBytes, piece_of(at, in->modified_size));
    if (Status got = ReadPiece(*in->original, at, first, original); !got) return got.error();
    if (Status got = ReadPiece(*in->modified, at, second, modified); !got) return got.error();
    // Reports the whole chunk even when the pieces fill only part of it; `compare` works out the
    // real lengths again with piece_of.
    return into.size();
  };
  const auto compare = [&](std::uint64_t piece, std::span<const std::uint8_t> both) -> Status {
    const std::uint64_t at = piece * kPieceBytes;
    const std::size_t modified_bytes = piece_of(at, in->modified_size);
    if (Status fed = planner.Feed(at, both.first(piece_of(at, in->original_size)), both.subspan(kPieceBytes, modified_bytes));
        !fed) {
      return fed;
    }
    if (progress) progress(at + modified_bytes, in->modified_size);
    return toolkit::Ok();
  };
  if (Status compared = ReadAhead(pieces, 2 * kPieceBytes, read, compare); !compared) return compared.error();
  if (Status finished = planner.Finish(); !finished) return finished.error();
  std::optional<std::string> file_id_text = options.file_id;
  // The future is valid only when validation started the hash. get() waits for it, so the file id
  // cannot be built earlier.
  if (identity_of_original.valid()) {
    auto identity = identity_of_original.get();
    if (!identity) return MakeError(identity.error().code, PathText(original) + ": " + identity.error().detail);
    file_id_text = FileIdWithIdentity(options.file_id.value_or(""), *identity);
  }
  std::vector<std::uint8_t> file_id;
  if (file_id_text) {
    if (Status made = AppendPpf3FileId(file_id, *file_id_text); !made) return made.error();
  }
  // Without a file id the buffer is empty and this adds no bytes.
  if (Status put = sink.Append(file_id); !put) return put.error();
  const std::uint64_t patch_bytes = sink.size();
  if (Status committed = sink.Commit(); !committed) return committed.error();
  // The growth cannot wrap, since OpenInputs refuses a shorter modified image.
  return PpfMakeReport{planner.records(), planner.changed_bytes(), patch_bytes, in->modified_size - in->original_size};
}

// When MakePpf fails, `output` is destroyed uncommitted and removes its new file, so the target
// stays as it was.
toolkit::Result<PpfMakeReport> MakePpfFile(const std::filesystem::path& original, const std::filesystem::path& modified,
                                           const std::filesystem::path& out, const PpfMakeOptions& options) {
  auto output = PpfOutputFile::Create(out);
  if (!output) return output.error();
  return MakePpf(original, modified, **output, options);
}

}  // namespace disc
