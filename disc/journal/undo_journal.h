// The undo journal beside an image: for every kessa edit, the old bytes of each range it
// changes and the checksums of what it writes there, saved and flushed before the image
// is written, so that an edit can be undone and an interrupted one rolled back, each only
// where the image still holds what the record says. The layout is in journal_layout.h.
// Everything read from a journal is untrusted: every length is bounded before use, and a
// record that fails a check ends the usable history there.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disc/image/disc_image.h"
#include "disc/image/sector_range.h"
#include "disc/journal/journal_layout.h"

namespace disc {

// Where the journal of the image at image_path lives: beside its real path, so an image
// reached through a link and through its own name has one journal.
std::filesystem::path UndoJournalPath(const std::filesystem::path& image_path);

enum class RecordState {
  Complete,    // the edit finished
  Unfinished,  // the edit was interrupted: it must be rolled back
  Undoing,     // an undo was interrupted: it must be finished
};

// One entry as found in the journal.
struct JournalEntry {
  std::uint8_t kind = 0;
  std::uint64_t offset = 0;         // in the image
  std::uint64_t length = 0;         // bytes of the image it covers
  std::uint64_t payload_at = 0;     // in the journal
  std::uint64_t payload_bytes = 0;
  std::uint32_t payload_crc = 0;
};

struct JournalRecord {
  std::uint64_t start = 0;           // offset of its header in the journal
  std::uint64_t end = 0;             // offset past its last sound entry (where a seal goes)
  std::uint32_t sequence = 0;
  std::int64_t time = 0;
  std::uint64_t old_size = 0;
  std::uint64_t new_size = 0;        // from the seal; 0 when unfinished
  toolkit::FileIdentity image;       // device and file id of the image it was made on
  std::string image_path;            // its real path then
  std::string command_line;
  RecordState state = RecordState::Unfinished;
  std::vector<JournalEntry> entries; // in the order they were written
};

// What the journal says of its newest record, read without its history.
struct NewestRecord {
  enum class Kind {
    None,      // no records
    Complete,  // start and length known from the slot, its seal sound
    Open,      // an edit began and did not seal its record: read it to know more
    Damaged,   // the slot names a record that is not there or not sound
  };
  Kind kind = Kind::None;
  std::uint64_t start = 0;
  std::uint64_t length = 0;          // up to its seal, when Complete
  std::uint32_t sequence = 0;
  bool undoing = false;              // Complete, with an undo under way
  std::string damage;                // why, when Damaged
};

class UndoJournal {
 public:
  // Opens the journal at path for reading and writing (or reading only); nothing when there
  // is none. A file that is a link, has other names, is not a regular file or fails the
  // header's checks is refused, untouched.
  static Result<std::optional<UndoJournal>> Open(const std::filesystem::path& path, const toolkit::FileOpener& opener,
                                                 bool writable = true);
  // Creates a journal at path (refused when any file or link has that name), flushed.
  static Result<UndoJournal> Create(const std::filesystem::path& path, const toolkit::FileOpener& opener);

  const std::filesystem::path& path() const { return path_; }
  File& file() { return *file_; }
  std::uint64_t size() const { return size_; }
  // The state every record checksum starts from (the journal's id folded in).
  std::uint32_t seed() const { return seed_; }
  const NewestRecord& newest() const { return newest_; }
  // Where a new record goes: past the newest record (any bytes of an edit that never
  // reached its slot after it are cut), or past everything when the newest is damaged.
  std::uint64_t append_at() const { return append_at_; }
  std::uint32_t next_sequence() const { return newest_.sequence + 1; }

  // Reads the record at start: its header and every entry head, checked; its seal, when
  // the record is complete (length from the slot or the seal before the next record).
  Result<JournalRecord> ReadRecord(std::uint64_t start, std::optional<std::uint64_t> length);
  // The newest record in full (not for Kind::None).
  Result<JournalRecord> ReadNewest();
  // The start and length of the record before the one at start, found through the seal
  // just before it; nothing when start is the first record.
  Result<std::optional<std::pair<std::uint64_t, std::uint64_t>>> RecordBefore(std::uint64_t start);

  // Points the newest slot at a record (length 0 while it is open), flushed.
  Status WriteSlot(std::uint64_t start, std::uint64_t length, std::uint32_t sequence);
  // Says on the disk that an undo of the complete record has begun.
  Status MarkUndoing(const JournalRecord& record);
  // Drops the newest record after it was restored: the slot names the one before, and
  // the journal is cut where the record began.
  Status DropNewest(const JournalRecord& record);
  // The record's seal, written twice, and the slot then naming it complete; flushed.
  Status Seal(std::uint64_t start, std::uint64_t end, std::uint32_t sequence, std::uint64_t new_size,
              std::uint32_t entries, std::uint32_t record_crc);
  // Cuts the journal to size bytes (a record that never reached the image).
  Status CutTo(std::uint64_t size);
  // Drops the oldest records, keeping the newest ones that fit in budget bytes (at least
  // the newest): the kept ones are copied into a new journal beside this one, which
  // replaces it. Returns how many were dropped; this object is spent afterwards.
  Result<std::size_t> KeepNewest(std::uint64_t budget);

 private:
  UndoJournal(std::unique_ptr<File> file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}
  Status ReadHeader();
  void FindNewest();

  std::unique_ptr<File> file_;
  std::filesystem::path path_;
  std::uint64_t size_ = 0;
  std::uint32_t seed_ = 0;
  std::uint64_t slot_writes_ = 0;  // of the newer slot
  NewestRecord newest_;
  std::uint64_t append_at_ = journal::FileHeaderLayout::kBytes;
};

// The newest record of the journal of the image at image_path when it is an interrupted
// edit or undo, which the next writing command rolls back or finishes first; read only.
Result<std::optional<JournalRecord>> InterruptedRecord(const std::filesystem::path& image_path);

// A record's time as "YYYY-MM-DD hh:mm:ss UTC" (a time no calendar shows, as a number).
std::string JournalTimeText(std::int64_t time);

// Sector ranges [first, last] the record's entries cover (what the edit wrote, and the old
// bytes it saved), merged; 64-bit, since a
// damaged record may name any offset.
std::vector<SectorRange> RecordSectorRanges(const JournalRecord& record);

// Appends one edit's record to a journal. The owner flushes before the image changes.
class JournalWriter {
 public:
  // Writes the header at the journal's append point, unflushed; the first Flush hands it
  // to the disk with the first entries, and then points the slot at it.
  static Result<JournalWriter> Start(UndoJournal& journal, const std::string& command_line, std::int64_t time,
                                     std::uint64_t old_size, const toolkit::FileIdentity& image,
                                     const std::string& image_path);

  // Entries saving old, the bytes at offset in the image before the edit changes them:
  // runs of whole zero or blank sectors without their bytes, the rest as bytes; appended
  // to entries. Thread-safe: entries can be made on several threads.
  static void EncodeOldBytes(std::uint32_t seed, std::uint64_t offset, std::span<const std::uint8_t> old,
                             std::vector<std::uint8_t>& entries);
  // The entry saving the edges (first 24 and last 280 bytes) of old, whole sectors at
  // offset whose user data the edit writes unchanged. Thread-safe like EncodeOldBytes.
  static void EncodeOldSectorEdges(std::uint32_t seed, std::uint64_t offset, std::span<const std::uint8_t> old,
                                   std::vector<std::uint8_t>& entries);
  // The entry saying the edit writes written at offset (its pieces' checksums).
  static void EncodeWritten(std::uint32_t seed, std::uint64_t offset, std::span<const std::uint8_t> written,
                            std::vector<std::uint8_t>& entries);
  // The same from checksums computed elsewhere, one per piece of [offset, offset + length).
  static void EncodeWrittenChecksums(std::uint32_t seed, std::uint64_t offset, std::uint64_t length,
                                     std::span<const std::uint32_t> checksums, std::vector<std::uint8_t>& entries);
  // The plain CRC-32 of each piece of written at offset, appended to checksums.
  static void PieceChecksums(std::uint64_t offset, std::span<const std::uint8_t> written,
                             std::vector<std::uint32_t>& checksums);

  Status SaveOldBytes(std::uint64_t offset, std::span<const std::uint8_t> old);
  Status SaveWritten(std::uint64_t offset, std::span<const std::uint8_t> written);
  // Appends entries made by the Encode functions (whole entries only).
  Status AppendEntries(std::span<const std::uint8_t> entries);
  // Hands what was saved to the disk; the first time, then points the slot at the record.
  Status Flush();
  // Seals the record: the edit is complete.
  Status MarkDone(std::uint64_t new_size);

  std::uint64_t bytes_written() const { return end_ - start_; }
  std::uint64_t end() const { return end_; }
  std::uint64_t start() const { return start_; }
  File& file() { return journal_->file(); }
  UndoJournal& journal() { return *journal_; }

 private:
  JournalWriter(UndoJournal& journal, std::uint64_t start, std::uint32_t sequence)
      : journal_(&journal), start_(start), end_(start), sequence_(sequence) {}
  Status Append(std::span<const std::uint8_t> bytes);

  UndoJournal* journal_;
  std::uint64_t start_;
  std::uint64_t end_;
  std::uint32_t sequence_;
  std::uint32_t record_crc_ = 0;       // running, over the header and every entry head
  std::uint32_t entry_count_ = 0;
  std::vector<std::uint8_t> pending_;  // entries of one Save, written in one go
  bool unflushed_ = false;             // bytes written since the last flush
  bool slot_written_ = false;
};

}  // namespace disc
