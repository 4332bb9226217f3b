/*
 * Keeps the undo history of an image in a file made of a header with two slots, then records, each
 * holding a header, entries and two seal copies, with a mark behind them once an undo begins.
 * Opening reads the header and the newer sound slot, from which FindNewest derives the newest
 * record's kind and the append point; ReadRecord walks one record forward, RecordBefore steps back
 * over the seals. A JournalWriter is used in the order Start, Save calls, Flush before the image
 * is written, MarkDone. Slots, heads, seals and marks carry checksums seeded from the journal's
 * id, which ties them to this journal.
 */
#include "disc/journal/undo_journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <random>

#include "disc/journal/journal_checksum.h"
#include "disc/sectors/sector_ecc.h"
#include "toolkit/byte_order.h"

namespace disc {
namespace {

using namespace journal;
using Layout = RawSectorLayout;
using toolkit::read_le32;
using toolkit::read_le64;
using toolkit::write_le32;
using toolkit::write_le64;

using Bytes = std::vector<std::uint8_t>;

// Reads exactly into.size() bytes at offset; false when the journal ends first.
Result<bool> ReadExactly(File& file, std::uint64_t offset, std::span<std::uint8_t> into) {
  // A read that fails is an error, while one that stops short is only false, so callers can tell
  // an unreadable file from one that ends early.
  auto got = file.ReadAt(offset, into);
  if (!got) return got.error();
  return *got == into.size();
}

// The seed is the running checksum over the journal's id (see ReadHeader), so the result covers
// the id followed by bytes. The same bytes taken from a journal with another id do not match.
std::uint32_t SeededCrc(std::uint32_t seed, std::span<const std::uint8_t> bytes) {
  return FinishCrc(UpdateCrc(seed, bytes));
}

// Reads 8 bytes without looking at the size of bytes, so the caller has to make sure that many are
// there.
bool HasMagic(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, 8>& magic) {
  return std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Appends a head with its payload and both checksums to out.
void PutEntry(std::uint32_t seed, Bytes& out, std::uint8_t kind, std::uint64_t offset, std::uint64_t length,
              std::span<const std::uint8_t> payload) {
  // The head's own checksum is computed last because it covers the fields before it, the payload's
  // checksum among them. length counts image bytes and the payload size counts journal bytes: two
  // zero sectors have length 4704 and a payload of 0.
  std::array<std::uint8_t, EntryHeadLayout::kBytes> head{};
  head[EntryHeadLayout::kKindAt] = kind;
  write_le32(head, EntryHeadLayout::kPayloadCrcAt, SeededCrc(seed, payload));
  write_le64(head, EntryHeadLayout::kOffsetAt, offset);
  write_le64(head, EntryHeadLayout::kLengthAt, length);
  write_le64(head, EntryHeadLayout::kPayloadBytesAt, payload.size());
  write_le32(head, EntryHeadLayout::kCrcAt, SeededCrc(seed, std::span(head).first(EntryHeadLayout::kCrcAt)));
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), payload.begin(), payload.end());
}

// A blank sector of a submode: its EDC and ECC do not depend on its address, so it is
// built once and only readdressed.
class BlankSectors {
 public:
  // Returns the one sector this object holds, so the reference shows another address, and perhaps
  // another submode, after the next call.
  const RawSector& At(Lba lba, std::uint8_t submode) {
    // built_ is needed because submode_ starts at 0: without it a first request for submode 0
    // would count as built and get the all-zero sector.
    if (!built_ || submode != submode_) {
      const std::array<std::uint8_t, Layout::kUserDataBytes> zeros{};
      sector_ = BuildMode2Form1Sector(lba, zeros, submode);
      submode_ = submode;
      built_ = true;
    }
    WriteSectorAddress(sector_, lba);
    return sector_;
  }

 private:
  RawSector sector_{};
  std::uint8_t submode_ = 0;
  bool built_ = false;
};

// Decides what an entry stores for a piece of old bytes: nothing for zeros, one submode byte for a
// blank sector, the bytes themselves for data.
enum class PieceClass { Zeros, Blank, Data };

// length runs from the record's start to the end of its entries, without the seals. The copy
// number is part of the checked bytes, so a copy is accepted only in its own place.
Bytes SealBytes(std::uint32_t seed, std::uint32_t sequence, std::uint32_t copy, std::uint64_t length,
                std::uint64_t new_size, std::uint32_t entries, std::uint32_t record_crc) {
  Bytes seal(SealLayout::kBytes, 0);
  std::copy(kSealMagic.begin(), kSealMagic.end(), seal.begin());
  write_le32(seal, SealLayout::kSequenceAt, sequence);
  write_le32(seal, SealLayout::kCopyAt, copy);
  write_le64(seal, SealLayout::kLengthAt, length);
  write_le64(seal, SealLayout::kNewSizeAt, new_size);
  write_le32(seal, SealLayout::kEntriesAt, entries);
  write_le32(seal, SealLayout::kRecordCrcAt, record_crc);
  write_le32(seal, SealLayout::kCrcAt, SeededCrc(seed, std::span(seal).first(SealLayout::kCrcAt)));
  return seal;
}

struct Seal {
  std::uint32_t sequence = 0;
  std::uint32_t copy = 0;
  std::uint64_t length = 0;
  std::uint64_t new_size = 0;
  std::uint32_t entries = 0;
  std::uint32_t record_crc = 0;
};

// The size is tested first because the magic and the checksum are read without further bounds
// checks. No value means that these bytes are not a sound seal, which callers treat as a case of
// its own and not as a failed read.
std::optional<Seal> ParseSeal(std::uint32_t seed, std::span<const std::uint8_t> bytes) {
  if (bytes.size() < SealLayout::kBytes || !HasMagic(bytes, kSealMagic) ||
      read_le32(bytes, SealLayout::kCrcAt) != SeededCrc(seed, bytes.first(SealLayout::kCrcAt))) {
    return std::nullopt;
  }
  Seal seal{read_le32(bytes, SealLayout::kSequenceAt), read_le32(bytes, SealLayout::kCopyAt),
            read_le64(bytes, SealLayout::kLengthAt),   read_le64(bytes, SealLayout::kNewSizeAt),
            read_le32(bytes, SealLayout::kEntriesAt),  read_le32(bytes, SealLayout::kRecordCrcAt)};
  if (seal.copy != 1 && seal.copy != 2) return std::nullopt;
  return seal;
}

// The seal of the record [start, start + length): the first sound copy of the two.
Result<std::optional<Seal>> ReadSeal(File& file, std::uint32_t seed, std::uint64_t start, std::uint64_t length,
                                     std::uint32_t sequence) {
  // Both copies are fetched in one read that may end early. If the file stops inside the second
  // copy, the first is still tried and the loop ends before the second.
  std::array<std::uint8_t, 2 * SealLayout::kBytes> both{};
  auto got = file.ReadAt(start + length, both);
  if (!got) return got.error();
  for (std::uint32_t copy = 1; copy <= 2; ++copy) {
    const std::size_t at = (copy - 1) * SealLayout::kBytes;
    if (*got < at + SealLayout::kBytes) break;
    auto seal = ParseSeal(seed, std::span(both).subspan(at, SealLayout::kBytes));
    // A sound checksum alone is not enough, since the bytes could be the seal of another record of
    // this journal. Length and sequence have to match the record asked for as well.
    if (seal && seal->copy == copy && seal->length == length && seal->sequence == sequence) {
      return std::optional<Seal>(*seal);
    }
  }
  return std::optional<Seal>();
}

// The mark depends only on the seed and the sequence, so readers build the expected bytes and
// compare them whole instead of parsing what they find.
Bytes UndoMarkBytes(std::uint32_t seed, std::uint32_t sequence) {
  Bytes mark(UndoMarkLayout::kBytes, 0);
  std::copy(kUndoMarkMagic.begin(), kUndoMarkMagic.end(), mark.begin());
  write_le32(mark, UndoMarkLayout::kSequenceAt, sequence);
  write_le32(mark, UndoMarkLayout::kCrcAt, SeededCrc(seed, std::span(mark).first(UndoMarkLayout::kCrcAt)));
  return mark;
}

Error Damaged(const std::string& what) { return MakeError(ErrorCode::BadFormat, what); }

}  // namespace

std::filesystem::path UndoJournalPath(const std::filesystem::path& image_path) {
  // Links are resolved first, so an image reached through a symbolic link has the same journal as
  // under its real name: x.img gets x.img.kessa-undo beside the real file. If the path cannot be
  // resolved, it is used as given.
  std::error_code unresolved;
  std::filesystem::path journal = std::filesystem::weakly_canonical(image_path, unresolved);
  if (unresolved || journal.empty()) journal = image_path;
  journal += ".kessa-undo";
  return journal;
}

Result<std::optional<UndoJournal>> UndoJournal::Open(const std::filesystem::path& path,
                                                     const toolkit::FileOpener& opener, bool writable) {
  std::error_code missing;
  // symlink_status looks at the name itself, so a link that leads nowhere counts as present and
  // goes on to the opener instead of passing for an image without a journal.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing))) return std::optional<UndoJournal>();
  auto file = toolkit::OpenFileWith(opener, path,
                                    writable ? toolkit::FileAccess::ReadWriteSideFile : toolkit::FileAccess::ReadSideFile);
  if (!file) return file.error();
  UndoJournal journal(std::move(*file), path);
  // Only an unreadable or unsound header makes Open fail. Damage to the newest record is kept in
  // newest_ by FindNewest, so the caller still gets a journal and can ask what is wrong.
  if (Status read = journal.ReadHeader(); !read) return read.error();
  journal.FindNewest();
  return std::optional<UndoJournal>(std::move(journal));
}

Result<UndoJournal> UndoJournal::Create(const std::filesystem::path& path, const toolkit::FileOpener& opener) {
  // Made whole under a name of its own and renamed into place, so a crash never leaves a
  // journal with half a header. A stale file under that name (a crash) is unlinked: that
  // removes a name, never what a planted link points to.
  std::filesystem::path staged = path;
  staged += ".kessa-new";
  std::error_code ignored;
  std::filesystem::remove(staged, ignored);
  auto file = toolkit::OpenFileWith(opener, staged, toolkit::FileAccess::CreateNew);
  if (!file) return file.error();
  Bytes header(FileHeaderLayout::kBytes, 0);
  std::copy(kFileMagic.begin(), kFileMagic.end(), header.begin());
  write_le32(header, FileHeaderLayout::kVersionAt, kFormatVersion);
  write_le32(header, FileHeaderLayout::kHeaderBytesAt, FileHeaderLayout::kBytes);
  std::random_device random;
  // The shift binds tighter than the ^, so the first draw fills the upper 32 bits and the second
  // the lower ones. The id becomes the checksum seed of all that is written later.
  const std::uint64_t id = std::uint64_t{random()} << 32 ^ random();
  write_le64(header, FileHeaderLayout::kIdAt, id);
  // This checksum has no seed, because the seed comes from the id, which a reader takes from the
  // header only after this check. It leaves out the slots, so WriteSlot can rewrite them without
  // touching it.
  write_le32(header, FileHeaderLayout::kCrcAt, Crc32(std::span(header).first(FileHeaderLayout::kCrcAt)));
  UndoJournal journal(std::move(*file), path);
  Status made = journal.file_->WriteAt(0, header);
  // Flushed before the rename, so the final name does not come to stand for a header that is not
  // on the disk yet.
  if (made) made = journal.file_->Flush();
  auto identity = journal.file_->Identity();
  if (made && !identity) made = identity.error();
  if (made) made = toolkit::RenameCreated(*identity, staged, path);
  if (!made) {
    std::filesystem::remove(staged, ignored);
    return made.error();
  }
  // Used by its own name from now on (in messages too), and still the file made here;
  // Windows opens it again only once the first handle is closed.
  journal.file_.reset();
  auto named = toolkit::OpenFileWith(opener, path, toolkit::FileAccess::ReadWriteSideFile);
  if (!named) return named.error();
  auto same = (*named)->Identity();
  if (!same) return same.error();
  // The name was free to change hands between closing the first handle and opening the second. The
  // identity taken before the rename shows whether this is still the file just written.
  if (!same->SameFile(*identity)) {
    return MakeError(ErrorCode::OpenFailed, toolkit::PathText(path) + " was replaced while it was made");
  }
  journal.file_ = std::move(*named);
  // A journal made now must still be found after a crash.
  if (Status flushed = toolkit::FlushFolderOf(path); !flushed) return flushed.error();
  if (Status read = journal.ReadHeader(); !read) return read.error();
  journal.FindNewest();
  return journal;
}

// Sets size_, seed_, slot_writes_ and the start, length and sequence of newest_. The kind of
// newest_ and append_at_ are left to FindNewest, which therefore has to run after this.
Status UndoJournal::ReadHeader() {
  auto size = file_->Size();
  if (!size) return size.error();
  size_ = *size;
  std::array<std::uint8_t, FileHeaderLayout::kBytes> header{};
  auto got = file_->ReadAt(0, header);
  if (!got) return got.error();
  const std::string name = toolkit::PathText(path_);
  // Asks only for the bytes before the header size field, which is enough for the version check. A
  // shorter file of another version thus gets the version message and not the one about being cut
  // short.
  if (*got < FileHeaderLayout::kHeaderBytesAt || !HasMagic(header, kFileMagic)) {
    return Damaged(name + " is not an undo journal kessa can read");
  }
  // The version first: an older journal has the same magic and another layout after it.
  if (read_le32(header, FileHeaderLayout::kVersionAt) != kFormatVersion) {
    return Damaged(name + " was written by another version of kessa (journal version " +
                   std::to_string(read_le32(header, FileHeaderLayout::kVersionAt)) + ", this kessa reads version " +
                   std::to_string(kFormatVersion) + ")");
  }
  if (*got < header.size()) return Damaged(name + " is damaged (cut short inside its header)");
  if (read_le32(header, FileHeaderLayout::kCrcAt) != Crc32(std::span(header).first(FileHeaderLayout::kCrcAt)) ||
      read_le32(header, FileHeaderLayout::kHeaderBytesAt) != FileHeaderLayout::kBytes) {
    return Damaged(name + " is damaged (its header fails its checksum)");
  }
  const auto id = std::span(header).subspan(FileHeaderLayout::kIdAt, 8);
  // Kept as a running value, not finished, so that later checksums can continue from it.
  seed_ = UpdateCrc(kCrcStart, id);
  // The newer of the two slots that pass their checksum.
  newest_ = {};
  slot_writes_ = 0;
  bool found = false;
  for (int i = 0; i < 2; ++i) {
    const auto slot = std::span(header).subspan(FileHeaderLayout::kSlotsAt + i * SlotLayout::kBytes, SlotLayout::kBytes);
    // A slot that fails its checksum is skipped without an error: a slot write torn by a crash
    // leaves the other slot, which names the state before that write.
    if (read_le32(slot, SlotLayout::kCrcAt) != SeededCrc(seed_, slot.first(SlotLayout::kCrcAt))) continue;
    const std::uint64_t writes = read_le64(slot, SlotLayout::kWriteCountAt);
    // The higher write count wins. With counts 6 and 7 the second slot replaces the first; with 8
    // and 7 the second is skipped. found lets the first sound slot count whatever its number is.
    if (found && writes <= slot_writes_) continue;
    found = true;
    slot_writes_ = writes;
    newest_.start = read_le64(slot, SlotLayout::kRecordAt);
    newest_.length = read_le64(slot, SlotLayout::kLengthAt);
    newest_.sequence = read_le32(slot, SlotLayout::kSequenceAt);
  }
  return Ok();
}

// Settles the kind of the newest record and the place where the next one starts, from the slot,
// the file size, the seal and the mark. Entries are not read here, so a record called Complete may
// still turn out damaged in ReadRecord.
void UndoJournal::FindNewest() {
  const std::uint64_t start = newest_.start;
  append_at_ = FileHeaderLayout::kBytes;
  if (start == 0) {
    newest_.kind = NewestRecord::Kind::None;
    return;
  }
  // The append point moves to the end of the file, so Start cuts nothing off and a new record
  // lands behind the damaged bytes.
  const auto damaged = [&](const std::string& why) {
    newest_.kind = NewestRecord::Kind::Damaged;
    newest_.damage = why;
    append_at_ = std::max<std::uint64_t>(size_, FileHeaderLayout::kBytes);
  };
  if (start < FileHeaderLayout::kBytes || start >= size_) return damaged("its last record is missing (cut short)");
  // Length 0 is what the writer's first Flush puts into the slot, and it stays until Seal writes
  // the real one. Appending at the end of the file keeps the interrupted record from being cut
  // away.
  if (newest_.length == 0) {
    newest_.kind = NewestRecord::Kind::Open;
    append_at_ = size_;
    return;
  }
  // Written as a subtraction because start + length could wrap for a wild length; start is already
  // known to lie below size_.
  if (newest_.length > size_ - start) return damaged("its last record is cut short");
  auto seal = ReadSeal(*file_, seed_, start, newest_.length, newest_.sequence);
  if (!seal) return damaged("its last record cannot be read (" + seal.error().detail + ")");
  if (!*seal) return damaged("the seal of its last record is damaged");
  newest_.kind = NewestRecord::Kind::Complete;
  // This is also exactly where MarkUndoing puts its mark, so the next read looks there. A short or
  // failed read, or other bytes, count as no mark.
  append_at_ = start + newest_.length + 2 * SealLayout::kBytes;
  std::array<std::uint8_t, UndoMarkLayout::kBytes> mark{};
  auto read = ReadExactly(*file_, append_at_, mark);
  if (read && *read && std::ranges::equal(mark, UndoMarkBytes(seed_, newest_.sequence))) newest_.undoing = true;
}

// Reads the header and the entry heads; payloads are located but neither read nor checked. With a
// length, the entries have to fill it exactly and match the seal, or the result is an error.
// Without one, the walk ends at the first unsound entry, and the record is Unfinished unless a
// matching seal stands there.
Result<JournalRecord> UndoJournal::ReadRecord(std::uint64_t start, std::optional<std::uint64_t> length) {
  // A record being written makes the journal grow under this object.
  auto size = file_->Size();
  if (!size) return size.error();
  size_ = *size;
  JournalRecord record;
  record.start = start;
  // The fixed part is read first because it holds the lengths of the rest. They are checked
  // against the limits and the file before any memory is sized by them.
  std::array<std::uint8_t, RecordHeaderLayout::kFixedBytes> fixed{};
  auto read = ReadExactly(*file_, start, fixed);
  if (!read) return read.error();
  if (!*read || !HasMagic(fixed, kRecordMagic)) return Damaged("a record header is missing or damaged");
  if (read_le32(fixed, RecordHeaderLayout::kVersionAt) != kFormatVersion) {
    return Damaged("a record was written by another version of kessa");
  }
  const std::uint32_t path_bytes = read_le32(fixed, RecordHeaderLayout::kPathBytesAt);
  const std::uint32_t command_bytes = read_le32(fixed, RecordHeaderLayout::kCommandBytesAt);
  const std::uint64_t header_bytes = read_le32(fixed, RecordHeaderLayout::kHeaderBytesAt);
  // The 4 is the header's own checksum at its end. The min turns a start past the end of the file
  // into zero bytes left instead of a wrapped, huge number.
  if (path_bytes > kMaxPathBytes || command_bytes > kMaxCommandBytes ||
      header_bytes != RecordHeaderLayout::kFixedBytes + path_bytes + command_bytes + 4 ||
      header_bytes > size_ - std::min(size_, start)) {
    return Damaged("a record header is damaged (its lengths do not fit)");
  }
  Bytes header(static_cast<std::size_t>(header_bytes));
  read = ReadExactly(*file_, start, header);
  if (!read) return read.error();
  if (!*read) return Damaged("a record header is cut short");
  const std::size_t crc_at = header.size() - 4;
  if (read_le32(header, crc_at) != SeededCrc(seed_, std::span(header).first(crc_at))) {
    return Damaged("a record header fails its checksum");
  }
  record.sequence = read_le32(header, RecordHeaderLayout::kSequenceAt);
  record.time = static_cast<std::int64_t>(read_le64(header, RecordHeaderLayout::kTimeAt));
  record.old_size = read_le64(header, RecordHeaderLayout::kOldSizeAt);
  record.image.device = read_le64(header, RecordHeaderLayout::kDeviceAt);
  record.image.id = read_le64(header, RecordHeaderLayout::kFileIdAt);
  const auto text_at = header.begin() + RecordHeaderLayout::kFixedBytes;
  record.image_path.assign(text_at, text_at + path_bytes);
  record.command_line.assign(text_at + path_bytes, text_at + path_bytes + command_bytes);
  // Covers the whole header including its checksum field, just as JournalWriter::Start does. The
  // two have to stay alike, or no seal would match its record.
  std::uint32_t record_crc = UpdateCrc(seed_, header);

  // The entries, up to the seal (its length known) or the first unsound one (open).
  const std::uint64_t stop = length ? start + *length : size_;
  if (stop > size_) return Damaged("a record is cut short");
  std::uint64_t at = start + header_bytes;
  while (at < stop) {
    std::array<std::uint8_t, EntryHeadLayout::kBytes> head{};
    if (stop - at < head.size()) break;
    read = ReadExactly(*file_, at, head);
    if (!read) return read.error();
    // In an open record this is the normal way out: a torn tail fails here, and so does a seal,
    // which stands where the next head would be. With a known length, leaving early is caught
    // after the loop.
    if (!*read || read_le32(head, EntryHeadLayout::kCrcAt) != SeededCrc(seed_, std::span(head).first(EntryHeadLayout::kCrcAt))) {
      break;
    }
    JournalEntry entry;
    entry.kind = head[EntryHeadLayout::kKindAt];
    entry.offset = read_le64(head, EntryHeadLayout::kOffsetAt);
    entry.length = read_le64(head, EntryHeadLayout::kLengthAt);
    entry.payload_bytes = read_le64(head, EntryHeadLayout::kPayloadBytesAt);
    entry.payload_crc = read_le32(head, EntryHeadLayout::kPayloadCrcAt);
    entry.payload_at = at + head.size();
    // payload_at cannot lie past stop, as a whole head fitted, so the subtraction does not wrap.
    // The test keeps a wild payload size from carrying the walk beyond the record.
    if (entry.payload_bytes > stop - entry.payload_at) break;
    // Only the head enters the record's checksum, as in AppendEntries; the payload is bound to it
    // through the payload checksum inside the head. An entry rejected above leaves no trace in the
    // sum.
    record_crc = UpdateCrc(record_crc, head);
    record.entries.push_back(entry);
    at = entry.payload_at + entry.payload_bytes;
  }
  // The end of the entries, where the first seal stands or would stand. MarkUndoing counts from
  // here.
  record.end = at;
  if (!length) {
    // Its seal may follow although the slot did not say so (a damaged newer slot).
    auto seal = ReadSeal(*file_, seed_, start, at - start, record.sequence);
    // A read failure is reported and not taken for a missing seal, which would make a finished
    // record look interrupted.
    if (!seal) return seal.error();
    // The seal has to agree with the walk in both entry count and checksum; otherwise the record
    // is treated as one whose edit did not finish.
    if (!*seal || (*seal)->entries != record.entries.size() || (*seal)->record_crc != FinishCrc(record_crc)) {
      record.state = RecordState::Unfinished;
      return record;
    }
    record.new_size = (*seal)->new_size;
    record.state = RecordState::Complete;
    // FindNewest does not look for a mark when the slot calls the record open, so it is looked for
    // here.
    std::array<std::uint8_t, UndoMarkLayout::kBytes> mark{};
    read = ReadExactly(*file_, at + 2 * SealLayout::kBytes, mark);
    if (read && *read && std::ranges::equal(mark, UndoMarkBytes(seed_, record.sequence))) {
      record.state = RecordState::Undoing;
    }
    return record;
  }
  // The loop left early, so some head or payload inside the sealed length is unsound. Here that is
  // damage, because the slot or the next record's position vouched for the whole length.
  if (at != stop) return Damaged("an entry of a record is damaged");
  auto seal = ReadSeal(*file_, seed_, start, *length, record.sequence);
  if (!seal) return seal.error();
  if (!*seal) return Damaged("the seal of a record is damaged");
  if ((*seal)->entries != record.entries.size() || (*seal)->record_crc != FinishCrc(record_crc)) {
    return Damaged("a record does not match its seal");
  }
  record.new_size = (*seal)->new_size;
  // No mark is looked for on this path; ReadNewest sets Undoing from what FindNewest saw.
  record.state = RecordState::Complete;
  return record;
}

Result<JournalRecord> UndoJournal::ReadNewest() {
  switch (newest_.kind) {
    case NewestRecord::Kind::None: return Damaged("the journal holds no record");
    case NewestRecord::Kind::Damaged: return Damaged(newest_.damage);
    case NewestRecord::Kind::Open: {
      auto record = ReadRecord(newest_.start, std::nullopt);
      if (!record) return Damaged("its last record is damaged: " + record.error().detail);
      // The slot and the record header each carry the sequence. If they differ, a sound record
      // stands at this place but it is not the one the slot was written for.
      if (record->sequence != newest_.sequence) return Damaged("its last record is not the one it names");
      return record;
    }
    case NewestRecord::Kind::Complete: break;
  }
  auto record = ReadRecord(newest_.start, newest_.length);
  if (!record) return Damaged("its last record is damaged: " + record.error().detail);
  if (newest_.undoing) record->state = RecordState::Undoing;
  return record;
}

// Steps back from a record's start to the record in front of it, using the seals that end right
// there. Returns its start and length, an empty value when start is the first record's place, and
// an error when no sound seal leads further back.
Result<std::optional<std::pair<std::uint64_t, std::uint64_t>>> UndoJournal::RecordBefore(std::uint64_t start) {
  using Found = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  if (start <= FileHeaderLayout::kBytes) return Found();
  // Makes room for two seals a precondition of the subtraction below, which would otherwise reach
  // into the file header or wrap.
  if (start < FileHeaderLayout::kBytes + 2 * SealLayout::kBytes) return Damaged("the record before is missing");
  std::array<std::uint8_t, 2 * SealLayout::kBytes> both{};
  auto read = ReadExactly(*file_, start - both.size(), both);
  if (!read) return read.error();
  if (!*read) return Damaged("the record before is missing");
  // Either copy gives the length; the other may be damaged.
  for (std::uint32_t copy = 1; copy <= 2; ++copy) {
    auto seal = ParseSeal(seed_, std::span(both).subspan((copy - 1) * SealLayout::kBytes, SealLayout::kBytes));
    if (!seal || seal->copy != copy) continue;
    // The entries end where the seals begin. If the seals begin 1000 bytes after the file header
    // and give length 1000, the record starts right behind the header; a length of 1001 would
    // reach into the header and counts as damage.
    const std::uint64_t before = start - both.size();
    if (seal->length > before - FileHeaderLayout::kBytes) break;
    return Found(std::pair(before - seal->length, seal->length));
  }
  return Damaged("the seal of the record before is damaged");
}

Status UndoJournal::WriteSlot(std::uint64_t start, std::uint64_t length, std::uint32_t sequence) {
  // The older slot is rewritten, so the newer one survives a torn write.
  ++slot_writes_;
  Bytes slot(SlotLayout::kBytes, 0);
  write_le64(slot, SlotLayout::kWriteCountAt, slot_writes_);
  write_le64(slot, SlotLayout::kRecordAt, start);
  write_le64(slot, SlotLayout::kLengthAt, length);
  write_le32(slot, SlotLayout::kSequenceAt, sequence);
  write_le32(slot, SlotLayout::kCrcAt, SeededCrc(seed_, std::span(slot).first(SlotLayout::kCrcAt)));
  // The parity of the count picks the slot: count 7 goes to the second slot, count 8 to the first,
  // over count 6.
  const std::uint64_t at = FileHeaderLayout::kSlotsAt + (slot_writes_ % 2) * SlotLayout::kBytes;
  if (Status written = file_->WriteAt(at, slot); !written) return written;
  // This flushes the file and not just the slot, so record bytes appended earlier go to the disk
  // with it. JournalWriter::Flush and Seal count on that and do not flush separately.
  if (Status flushed = file_->Flush(); !flushed) return flushed;
  // Changed only after the flush succeeded, so after a failure newest_ still describes the record
  // named before. The kind follows the slot's own code: start 0 is no record, length 0 an open
  // one.
  newest_.start = start;
  newest_.length = length;
  newest_.sequence = sequence;
  newest_.undoing = false;
  newest_.kind = start == 0 ? NewestRecord::Kind::None
                 : length == 0 ? NewestRecord::Kind::Open
                               : NewestRecord::Kind::Complete;
  return Ok();
}

// Expects a sealed record, since the mark goes right behind its two seals. It is on the disk when
// this returns Ok, so an undo that touches the image only afterwards is recognised as half done
// after a crash.
Status UndoJournal::MarkUndoing(const JournalRecord& record) {
  const Bytes mark = UndoMarkBytes(seed_, record.sequence);
  if (Status written = file_->WriteAt(record.end + 2 * SealLayout::kBytes, mark); !written) return written;
  return file_->Flush();
}

Status UndoJournal::DropNewest(const JournalRecord& record) {
  auto before = RecordBefore(record.start);
  // A damaged record before ends the history: the slot then names none.
  std::uint64_t previous = 0, length = 0;
  if (before && *before) std::tie(previous, length) = **before;
  // Sequences run without gaps, so the record before 5 is 4. The number has to be right, because
  // FindNewest accepts a seal only if its sequence equals the slot's.
  const std::uint32_t sequence = previous == 0 ? 0 : record.sequence - 1;
  // The slot moves before the file is cut. A crash between the two leaves bytes behind the append
  // point, which the next Start removes; the other order would leave a slot naming a record that
  // is gone.
  if (Status pointed = WriteSlot(previous, length, sequence); !pointed) return pointed;
  return CutTo(record.start);
}

Status UndoJournal::Seal(std::uint64_t start, std::uint64_t end, std::uint32_t sequence, std::uint64_t new_size,
                         std::uint32_t entries, std::uint32_t record_crc) {
  // Both copies hold the same values and differ in the copy number and their checksum, so one
  // damaged copy does not cost the record.
  Bytes seals = SealBytes(seed_, sequence, 1, end - start, new_size, entries, record_crc);
  const Bytes second = SealBytes(seed_, sequence, 2, end - start, new_size, entries, record_crc);
  seals.insert(seals.end(), second.begin(), second.end());
  if (Status written = file_->WriteAt(end, seals); !written) return written;
  // The seal and the slot go to the disk together: a slot naming a record complete
  // whose seal did not arrive only ends the history there (the image is already whole).
  if (Status flushed = WriteSlot(start, end - start, sequence); !flushed) return flushed;
  // The writer's appends do not raise size_, so it catches up here with the entries and both
  // seals.
  size_ = std::max(size_, end + seals.size());
  append_at_ = end + seals.size();
  return Ok();
}

Status UndoJournal::CutTo(std::uint64_t size) {
  if (Status cut = file_->Resize(size); !cut) return cut;
  if (Status flushed = file_->Flush(); !flushed) return flushed;
  size_ = size;
  // The append point can only move back here, and not into the file header. After DropNewest it is
  // the dropped record's start, where the next record goes.
  append_at_ = std::min(append_at_, std::max<std::uint64_t>(size, FileHeaderLayout::kBytes));
  return Ok();
}

Result<std::optional<JournalRecord>> InterruptedRecord(const std::filesystem::path& image_path) {
  auto journal = UndoJournal::Open(UndoJournalPath(image_path), {}, /*writable=*/false);
  if (!journal) return journal.error();
  if (!*journal) return std::optional<JournalRecord>();
  const NewestRecord& newest = (*journal)->newest();
  // Only an open record, or a sealed one with an undo mark, goes on to be read. No journal, no
  // record, a finished edit and a newest record that FindNewest found damaged give the empty
  // answer.
  if (newest.kind != NewestRecord::Kind::Open && !(newest.kind == NewestRecord::Kind::Complete && newest.undoing)) {
    return std::optional<JournalRecord>();
  }
  auto record = (*journal)->ReadNewest();
  if (!record) return record.error();
  return std::optional<JournalRecord>(std::move(*record));
}

// Drops the oldest records by copying the newest ones into a new file and renaming it over the
// journal; returns how many were dropped. Does nothing unless the newest record is complete.
Result<std::size_t> UndoJournal::KeepNewest(std::uint64_t budget) {
  if (newest_.kind != NewestRecord::Kind::Complete) return std::size_t{0};
  // The kept records are the newest, so they lie together at the journal's end.
  const std::uint64_t end = append_at_;
  std::uint64_t keep_from = newest_.start;
  for (;;) {
    auto before = RecordBefore(keep_from);
    if (!before || !*before) break;
    // Sizes include the seals, and the newest record is kept even if it alone exceeds the budget.
    // With records of 300, 500 and 400 bytes, oldest first, and a budget of 1000, the last two
    // (900) stay and the first, which would make 1200, goes.
    if (end - (*before)->first > budget) break;
    keep_from = (*before)->first;
  }
  if (keep_from == FileHeaderLayout::kBytes) return std::size_t{0};
  std::size_t dropped = 0;
  // Walks on from the oldest kept record only to count what is left behind; these records are not
  // copied.
  for (std::uint64_t at = keep_from;;) {
    auto before = RecordBefore(at);
    if (!before || !*before) {
      if (!before) ++dropped;  // the damaged rest counts as one
      break;
    }
    at = (*before)->first;
    ++dropped;
  }
  std::filesystem::path staged = path_;
  staged += ".kessa-new";
  auto file = toolkit::OpenFile(staged, toolkit::FileAccess::CreateNew);
  if (!file) return file.error();
  auto identity = (*file)->Identity();
  // Gives up the new file and leaves the journal as it was. The handle is closed first because
  // Windows does not normally delete a file that is open.
  const auto fail = [&](const Error& error) -> Result<std::size_t> {
    file->reset();
    std::error_code ignored;
    std::filesystem::remove(staged, ignored);
    return error;
  };
  if (!identity) return fail(identity.error());
  // The same id, so the kept records' checksums hold; one slot naming the newest.
  Bytes header(FileHeaderLayout::kBytes, 0);
  auto read = ReadExactly(*file_, 0, std::span(header).first(FileHeaderLayout::kSlotsAt));
  if (!read) return fail(read.error());
  // Each kept record moves down by the same distance: if 900 bytes are dropped, a record 1400
  // bytes behind the header ends up 500 behind it. Records hold lengths and image offsets but no
  // journal positions, so their bytes are copied unchanged.
  const std::uint64_t shift = keep_from - FileHeaderLayout::kBytes;
  const auto slot = std::span(header).subspan(FileHeaderLayout::kSlotsAt, SlotLayout::kBytes);
  write_le64(slot, SlotLayout::kWriteCountAt, 1);
  write_le64(slot, SlotLayout::kRecordAt, newest_.start - shift);
  write_le64(slot, SlotLayout::kLengthAt, newest_.length);
  write_le32(slot, SlotLayout::kSequenceAt, newest_.sequence);
  write_le32(slot, SlotLayout::kCrcAt, SeededCrc(seed_, slot.first(SlotLayout::kCrcAt)));
  if (Status written = (*file)->WriteAt(0, header); !written) return fail(written.error());
  Bytes chunk;
  for (std::uint64_t at = keep_from; at < end;) {
    // Copies at most 1 MiB at a time, so memory use does not grow with the size of the history.
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{1} << 20, end - at)));
    read = ReadExactly(*file_, at, chunk);
    if (!read) return fail(read.error());
    if (!*read) return fail(Damaged(toolkit::PathText(path_) + " ended while it was copied"));
    if (Status written = (*file)->WriteAt(at - shift, chunk); !written) return fail(written.error());
    at += chunk.size();
  }
  // The copy has to be on the disk before it takes the journal's name, or a crash could leave that
  // name on an incomplete file.
  if (Status flushed = (*file)->Flush(); !flushed) return fail(flushed.error());
  file->reset();
  // From here on this object holds no file, whether or not the rename succeeds. The journal has to
  // be opened anew before it is read or written again.
  file_.reset();  // Windows renames over a file only once nobody holds it
  if (Status renamed = toolkit::RenameCreated(*identity, staged, path_); !renamed) return renamed.error();
  if (Status flushed = toolkit::FlushFolderOf(path_); !flushed) return flushed.error();
  return dropped;
}

std::string JournalTimeText(std::int64_t time) {
  // Years 1970 to 9999 only: anything else did not come from a clock.
  constexpr std::int64_t kLastTime = 253'402'300'799;
  // A value outside the range is shown as its number, so -1 gives "time -1". The check comes
  // before the conversion to time_t and keeps the year at four digits, which text has room for.
  if (time < 0 || time > kLastTime) return "time " + std::to_string(time);
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm utc{};
#ifdef _WIN32
  // The two platform functions take their arguments in opposite order. Both fill the caller's tm
  // instead of a shared static one.
  gmtime_s(&utc, &t);
#else
  gmtime_r(&t, &utc);
#endif
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

std::vector<SectorRange> RecordSectorRanges(const JournalRecord& record) {
  constexpr std::uint64_t kNoOffset = std::numeric_limits<std::uint64_t>::max();
  std::vector<SectorRange> sectors;
  for (const JournalEntry& entry : record.entries) {
    // An empty entry touches no sector, and length - 1 below would wrap for it.
    if (entry.length == 0) continue;
    // The last byte is capped where offset + length would pass 2^64. Offset 2^64 - 11 with length
    // 100 leaves room for 10 more bytes, and 99 are asked for, so the last byte becomes 2^64 - 1.
    const std::uint64_t last_byte =
        entry.length - 1 > kNoOffset - entry.offset ? kNoOffset : entry.offset + entry.length - 1;
    // Both ends are inclusive. Entries of old and of written bytes both count, so a sector usually
    // turns up more than once until the ranges are merged.
    sectors.push_back({entry.offset / Layout::kSectorBytes, last_byte / Layout::kSectorBytes});
  }
  MergeRanges(sectors);
  return sectors;
}

// Writes the record header at the append point but does not flush it or touch a slot. Until the
// first Flush the journal still names the record before, so a crash here costs nothing. The writer
// works through journal, which has to outlive it.
Result<JournalWriter> JournalWriter::Start(UndoJournal& journal, const std::string& command_line, std::int64_t time,
                                           std::uint64_t old_size, const toolkit::FileIdentity& image,
                                           const std::string& image_path) {
  const std::uint64_t start = journal.append_at();
  // Bytes past the append point are an edit's that never reached its slot, or damage.
  if (journal.size() > start) {
    if (Status cut = journal.CutTo(start); !cut) return cut.error();
  }
  // Cut to the limits that ReadRecord enforces; a longer text would make the record unreadable
  // later.
  const std::string path = image_path.substr(0, kMaxPathBytes);
  const std::string command = command_line.substr(0, kMaxCommandBytes);
  Bytes header(RecordHeaderLayout::kFixedBytes, 0);
  std::copy(kRecordMagic.begin(), kRecordMagic.end(), header.begin());
  write_le32(header, RecordHeaderLayout::kVersionAt, kFormatVersion);
  write_le32(header, RecordHeaderLayout::kHeaderBytesAt,
             static_cast<std::uint32_t>(RecordHeaderLayout::kFixedBytes + path.size() + command.size() + 4));
  write_le32(header, RecordHeaderLayout::kSequenceAt, journal.next_sequence());
  write_le64(header, RecordHeaderLayout::kTimeAt, static_cast<std::uint64_t>(time));
  write_le64(header, RecordHeaderLayout::kOldSizeAt, old_size);
  write_le64(header, RecordHeaderLayout::kDeviceAt, image.device);
  write_le64(header, RecordHeaderLayout::kFileIdAt, image.id);
  write_le32(header, RecordHeaderLayout::kPathBytesAt, static_cast<std::uint32_t>(path.size()));
  write_le32(header, RecordHeaderLayout::kCommandBytesAt, static_cast<std::uint32_t>(command.size()));
  header.insert(header.end(), path.begin(), path.end());
  header.insert(header.end(), command.begin(), command.end());
  // Adds the four checksum bytes that the header size above already counts. The checksum then
  // covers everything before them.
  header.resize(header.size() + 4);
  write_le32(header, header.size() - 4, SeededCrc(journal.seed(), std::span(header).first(header.size() - 4)));
  JournalWriter writer(journal, start, journal.next_sequence());
  writer.record_crc_ = UpdateCrc(journal.seed(), header);
  if (Status written = writer.file().WriteAt(start, header); !written) return written.error();
  writer.end_ += header.size();
  writer.unflushed_ = true;
  return writer;
}

Status JournalWriter::Append(std::span<const std::uint8_t> bytes) {
  if (Status written = file().WriteAt(end_, bytes); !written) return written;
  unflushed_ = true;
  end_ += bytes.size();
  return Ok();
}

Status JournalWriter::AppendEntries(std::span<const std::uint8_t> entries) {
  // The seal's checksum covers every head; each head covers its payload.
  for (std::size_t at = 0; at + EntryHeadLayout::kBytes <= entries.size();) {
    // entries has to hold whole encoded entries back to back, possibly several from one call. The
    // payload size in each head leads to the next one, and count and checksum have to come out as
    // ReadRecord will compute them.
    const auto head = entries.subspan(at, EntryHeadLayout::kBytes);
    record_crc_ = UpdateCrc(record_crc_, head);
    ++entry_count_;
    at += EntryHeadLayout::kBytes + static_cast<std::size_t>(read_le64(head, EntryHeadLayout::kPayloadBytesAt));
  }
  return Append(entries);
}

Status JournalWriter::Flush() {
  // With nothing appended since the last flush there is nothing to bring to the disk. Callers have
  // to flush after saving old bytes and before overwriting them in the image, or a crash could
  // lose the only copy.
  if (!unflushed_) return Ok();
  if (!slot_written_) {
    // The slot names the record from the first flush on, which hands it to the disk with
    // the header and the first entries; the image is written after this.
    if (Status pointed = journal_->WriteSlot(start_, 0, sequence_); !pointed) return pointed;
    slot_written_ = true;
  } else if (Status flushed = file().Flush(); !flushed) {
    return flushed;
  }
  unflushed_ = false;
  return Ok();
}

Status JournalWriter::SaveOldBytes(std::uint64_t offset, std::span<const std::uint8_t> old) {
  // pending_ is a buffer reused between calls to save allocations; it holds nothing that has to
  // last beyond one call.
  pending_.clear();
  EncodeOldBytes(journal_->seed(), offset, old, pending_);
  return AppendEntries(pending_);
}

Status JournalWriter::SaveWritten(std::uint64_t offset, std::span<const std::uint8_t> written) {
  pending_.clear();
  EncodeWritten(journal_->seed(), offset, written, pending_);
  return AppendEntries(pending_);
}

void JournalWriter::PieceChecksums(std::uint64_t offset, std::span<const std::uint8_t> written,
                                   std::vector<std::uint32_t>& checksums) {
  for (std::size_t at = 0; at < written.size();) {
    const std::uint64_t position = offset + at;
    // Pieces are aligned to the image and not to the start of the write. With piece size P, a
    // write of 2P bytes at offset P/2 gives three checksums, over P/2, P and P/2 bytes.
    const std::size_t piece = static_cast<std::size_t>(
        std::min<std::uint64_t>(kWrittenPieceBytes - position % kWrittenPieceBytes, written.size() - at));
    checksums.push_back(Crc32(written.subspan(at, piece)));
    at += piece;
  }
}

void JournalWriter::EncodeWrittenChecksums(std::uint32_t seed, std::uint64_t offset, std::uint64_t length,
                                           std::span<const std::uint32_t> checksums, Bytes& entries) {
  // checksums has to be what PieceChecksums yields for this offset and length, as the entry stores
  // no piece boundaries, only the values in order.
  Bytes payload(checksums.size() * 4);
  for (std::size_t i = 0; i < checksums.size(); ++i) write_le32(payload, 4 * i, checksums[i]);
  PutEntry(seed, entries, kWritten, offset, length, payload);
}

void JournalWriter::EncodeWritten(std::uint32_t seed, std::uint64_t offset, std::span<const std::uint8_t> written,
                                  Bytes& entries) {
  if (written.empty()) return;
  std::vector<std::uint32_t> checksums;
  PieceChecksums(offset, written, checksums);
  EncodeWrittenChecksums(seed, offset, written.size(), checksums, entries);
}

void JournalWriter::EncodeOldSectorEdges(std::uint32_t seed, std::uint64_t offset, std::span<const std::uint8_t> old,
                                         Bytes& entries) {
  using Edges = SectorEdgesLayout;
  // Keeps only the head and tail of each sector; the bytes between them are not in the journal.
  // Sectors are counted from the start of old, so offset has to be the start of a sector.
  Bytes payload;
  payload.reserve(old.size() / Edges::kSectorBytes * Edges::kBytes);
  for (std::size_t at = 0; at + Edges::kSectorBytes <= old.size(); at += Edges::kSectorBytes) {
    const auto sector = old.subspan(at, Edges::kSectorBytes);
    payload.insert(payload.end(), sector.begin(), sector.begin() + Edges::kHeadBytes);
    payload.insert(payload.end(), sector.begin() + Edges::kTailAt, sector.end());
  }
  // The length is rounded down to whole sectors to match the payload: two and a half sectors are
  // recorded as two.
  PutEntry(seed, entries, kOldSectorEdges, offset, old.size() / Edges::kSectorBytes * Edges::kSectorBytes, payload);
}

void JournalWriter::EncodeOldBytes(std::uint32_t seed, std::uint64_t offset, std::span<const std::uint8_t> old,
                                   Bytes& entries) {
  // Cuts the old bytes into pieces, classifies each one and joins neighbours of one class into a
  // run, so long empty stretches cost one small entry.
  BlankSectors blanks;
  // Pieces end at sector boundaries of the image; runs of one class become one entry.
  std::uint64_t run_start = offset;
  PieceClass run_class = PieceClass::Data;
  std::uint8_t run_submode = 0;
  std::size_t run_from = 0;  // index in old
  auto flush_run = [&](std::size_t until) {
    // Also covers the first piece, which has no run before it, and an empty old, which produces no
    // entry.
    if (until == run_from) return;
    const auto bytes = old.subspan(run_from, until - run_from);
    switch (run_class) {
      case PieceClass::Zeros: PutEntry(seed, entries, kOldZeros, run_start, bytes.size(), {}); break;
      case PieceClass::Blank: PutEntry(seed, entries, kOldBlank, run_start, bytes.size(), std::span(&run_submode, 1)); break;
      case PieceClass::Data: PutEntry(seed, entries, kOldBytes, run_start, bytes.size(), bytes); break;
    }
  };
  for (std::size_t at = 0; at < old.size();) {
    const std::uint64_t position = offset + at;
    // For 3000 bytes at offset 2000 the pieces are 352 bytes up to the boundary at 2352, one full
    // sector, and 296 bytes.
    const std::size_t to_boundary = Layout::kSectorBytes - static_cast<std::size_t>(position % Layout::kSectorBytes);
    const std::size_t piece_bytes = std::min(to_boundary, old.size() - at);
    const auto piece = old.subspan(at, piece_bytes);
    PieceClass piece_class = PieceClass::Data;
    std::uint8_t submode = 0;
    if (std::all_of(piece.begin(), piece.end(), [](std::uint8_t b) { return b == 0; })) {
      piece_class = PieceClass::Zeros;
    } else if (piece_bytes == Layout::kSectorBytes) {
      // The submode is taken from the sector itself, a blank one is built with it for this
      // address, and all bytes are compared. Any difference, even in the error correction, leaves
      // the piece as data, so nothing is lost by trying.
      submode = piece[Mode2Form1Layout::kSubheaderAt + 2];
      const Lba lba = static_cast<Lba>(position / Layout::kSectorBytes);
      const RawSector& blank = blanks.At(lba, submode);
      if (std::memcmp(blank.data(), piece.data(), Layout::kSectorBytes) == 0) piece_class = PieceClass::Blank;
    }
    // Blank sectors of different submodes get separate entries because an entry has room for one
    // submode byte.
    if (at == 0 || piece_class != run_class || (piece_class == PieceClass::Blank && submode != run_submode)) {
      flush_run(at);
      run_start = position;
      run_from = at;
      run_class = piece_class;
      run_submode = submode;
    }
    at += piece_bytes;
  }
  // A run is written when the next one starts, so the last one is still waiting here.
  flush_run(old.size());
}

Status JournalWriter::MarkDone(std::uint64_t new_size) {
  // Brings the entries to the disk before a seal vouches for them. To be called once the image is
  // fully written, and last: end_ is not moved past the seals, so a later append would overwrite
  // them.
  if (Status flushed = Flush(); !flushed) return flushed;
  return journal_->Seal(start_, end_, sequence_, new_size, entry_count_, FinishCrc(record_crc_));
}

}  // namespace disc
