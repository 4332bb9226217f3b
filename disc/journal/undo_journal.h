// The undo journal beside an image (IMAGE.kessa-undo): for every kessa edit, the exact
// old bytes it changed, saved and flushed before the image is written, so that an edit
// can be undone and an interrupted one rolled back.
//
// Format, all numbers little-endian. The file is a sequence of records, oldest first:
//
//   record header
//     8  magic "KSUNDO\r\n"
//     4  version (1)
//     8  time of the edit, seconds since 1970 (UTC)
//     8  size of the image before the edit, in bytes
//     4  length n of the command line, then n bytes of it (UTF-8)
//     4  checksum of the header bytes before it
//   entries, each
//     1  kind
//     8  image offset
//     8  length in bytes
//     .  payload
//     4  checksum of the entry bytes before it
//
//   kind 1 bytes   the old bytes at offset; payload: the length bytes
//   kind 2 zeros   the old bytes were all zero; no payload
//   kind 3 blank   the old bytes were whole sectors (offset and length multiples of 2352),
//                  each a complete Mode 2 Form 1 sector at its own address with zero user
//                  data; payload: 1 byte, their submode (file, channel, coding 0)
//   kind 4 done    the edit is complete; offset: the image size after it; no payload
//   kind 5 undoing an undo of this record has begun; no payload
//
// The checksum is the CRC-32 of ISO 3309 (polynomial 0x04C11DB7, reflected, initial and
// final value 0xFFFFFFFF). A record ends where the next header's magic starts or the file
// ends; an entry that is cut short or fails its checksum ends its record (the write it
// would have protected never began, because the image is written only after the entry
// is flushed). Restoring a record writes its entries back in reverse order and cuts the
// image to its old size; a part of the image at or past that size is never saved.
// Restoring is idempotent, so an interrupted restore is simply done again. A record
// without "done" (an interrupted edit) or with "undoing" (an interrupted undo) is rolled
// back before anything else touches the image.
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

namespace disc {

// Where the journal of the image at image_path lives.
std::filesystem::path UndoJournalPath(const std::filesystem::path& image_path);

enum class RecordState {
  Complete,    // the edit finished
  Unfinished,  // the edit was interrupted: it must be rolled back
  Undoing,     // an undo was interrupted: it must be finished
};

// One entry as found in the journal.
struct JournalEntry {
  std::uint8_t kind = 0;
  std::uint64_t offset = 0;          // in the image
  std::uint64_t length = 0;          // bytes of the image it covers
  std::uint64_t payload_at = 0;      // in the journal
  std::uint8_t submode = 0;          // of blank sectors
};

struct JournalRecord {
  std::uint64_t start = 0;           // offset of its header in the journal
  std::uint64_t end = 0;             // offset past its last sound entry
  std::int64_t time = 0;
  std::uint64_t old_size = 0;
  std::uint64_t new_size = 0;        // from "done"; 0 when unfinished
  std::string command_line;
  RecordState state = RecordState::Unfinished;
  std::vector<JournalEntry> entries; // saved bytes, in the order they were saved
};

// The sound records of a journal; bytes after the last sound entry are ignored.
Result<std::vector<JournalRecord>> ReadJournalRecords(File& journal);

// The last record of the journal of the image at image_path when it is an interrupted
// edit or undo, which the next writing command rolls back or finishes first; read only.
Result<std::optional<JournalRecord>> InterruptedRecord(const std::filesystem::path& image_path);

// A record's time as "YYYY-MM-DD hh:mm:ss UTC".
std::string JournalTimeText(std::int64_t time);

// Sector ranges [first, last] the record's saved bytes cover, merged; 64-bit, since a
// damaged record may name any offset.
std::vector<std::pair<std::uint64_t, std::uint64_t>> RecordSectorRanges(const JournalRecord& record);

// Restores the image to its state before record: marks the record "undoing" (unless it
// is unfinished, whose edit is simply rolled back), writes back every entry in reverse,
// cuts the image to its old size, flushes it, and drops the record from the journal.
Status RestoreRecord(File& journal, const JournalRecord& record, DiscImage& image);

// Appends one edit's record to a journal. Calls that save bytes are flushed before they
// return unless asked not to be; the owner then flushes before the image changes.
class JournalWriter {
 public:
  // Writes the header at the journal's end (after cutting off any torn bytes at end),
  // unflushed: the first flush of an entry hands both to the disk.
  static Result<JournalWriter> Start(std::unique_ptr<File> journal, std::uint64_t valid_end,
                                     const std::string& command_line, std::int64_t time,
                                     std::uint64_t old_size);

  // Saves old, the bytes at offset in the image before the edit changes them: runs of
  // whole zero or blank sectors as entries without their bytes, the rest as bytes.
  // Flushed at once unless flush is false (then Flush before the image changes).
  Status SaveOldBytes(std::uint64_t offset, std::span<const std::uint8_t> old, bool flush = true);
  // SaveOldBytes in two steps, so that entries can be made on several threads: the
  // entries saving old (appended to entries), then those entries written, in order.
  static void EncodeOldBytes(std::uint64_t offset, std::span<const std::uint8_t> old,
                             std::vector<std::uint8_t>& entries);
  Status AppendEntries(std::span<const std::uint8_t> entries, bool flush) { return Append(entries, flush); }
  // Hands what was saved to the disk; nothing to do when all of it is there.
  Status Flush();
  // Marks the record complete.
  Status MarkDone(std::uint64_t new_size);
  // Bytes of the journal written by this record so far, and where the next go.
  std::uint64_t bytes_written() const { return end_ - start_; }
  std::uint64_t end() const { return end_; }
  File& file() { return *journal_; }
  std::uint64_t start() const { return start_; }

 private:
  JournalWriter(std::unique_ptr<File> journal, std::uint64_t start, std::uint64_t end)
      : journal_(std::move(journal)), start_(start), end_(end) {}
  Status Append(std::span<const std::uint8_t> bytes, bool flush = true);

  std::unique_ptr<File> journal_;
  std::uint64_t start_;
  std::uint64_t end_;
  std::vector<std::uint8_t> pending_;  // entries of one SaveOldBytes, written in one go
  bool unflushed_ = false;             // bytes written since the last flush
};

}  // namespace disc
