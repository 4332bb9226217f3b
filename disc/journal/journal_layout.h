// The byte layout of the undo journal beside an image (IMAGE.kessa-undo, the image's real
// path with links resolved). All numbers are little-endian.
//
//   file header (96 bytes, at 0)
//     fixed part, then two slots that name the newest record; a slot is rewritten in
//     place, the older of the two each time, so a torn slot write leaves the other
//   records, oldest first, each
//     record header   which image (real path, device, file id, size before), when, what
//     entries         the old bytes of every range the edit changes, and the checksums of
//                     the bytes it writes there, each flushed before those bytes are written
//     seal            written twice after the image is flushed: the record is complete;
//                     it holds the size after and a checksum over the header and every
//                     entry head (each head holds the checksum of its payload)
//     undo mark       only while an undo of the record is under way
//
// Every checksum is the CRC-32 of ISO 3309 seeded with the journal's random id (so a
// record copied from another journal fails it), except the written-bytes checksums: the
// plain CRC-32 of the image bytes, which any reader can recompute.
//
// Reading: an edit reads the header, the newest record's header and its seal, never the
// history. The slot says where the newest record starts and, once it is complete, its
// length, so a journal cut short or a damaged seal is told from an interrupted edit. A
// slot goes to the disk with the record header and first entries, and the image is
// written only after that: a record without a slot never changed the image.
//
// Entry kinds: a reader refuses to restore a record holding a kind it does not know (its
// head still gives its length, so the record can be listed). A new kind of old bytes
// defines how it rebuilds the old bytes of its range from its payload and, where it
// keeps only part of them, from the image's present bytes (then its payload must prove
// the part it relies on, with a checksum of the whole old range); it gets the next
// number below and a line in kEntryKinds' comments, and the format version stays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace disc::journal {

constexpr std::uint32_t kFormatVersion = 2;

// File header.
struct FileHeaderLayout {
  static constexpr std::size_t kMagicAt = 0;       // 8  "KSUNDO\r\n"
  static constexpr std::size_t kVersionAt = 8;     // 4  kFormatVersion
  static constexpr std::size_t kHeaderBytesAt = 12;// 4  kBytes
  static constexpr std::size_t kIdAt = 16;         // 8  random id, seeds the checksums
  static constexpr std::size_t kCrcAt = 24;        // 4  checksum of the bytes before it
  static constexpr std::size_t kSlotsAt = 32;      // 2 x SlotLayout::kBytes
  static constexpr std::size_t kBytes = 96;
};
constexpr std::array<std::uint8_t, 8> kFileMagic{'K', 'S', 'U', 'N', 'D', 'O', '\r', '\n'};

// A slot: the newest record.
struct SlotLayout {
  static constexpr std::size_t kWriteCountAt = 0;  // 8  the slot with the larger count is newer
  static constexpr std::size_t kRecordAt = 8;      // 8  offset of its header; 0: no record
  static constexpr std::size_t kLengthAt = 16;     // 8  its bytes up to the seal once complete; 0: open
  static constexpr std::size_t kSequenceAt = 24;   // 4  its sequence number
  static constexpr std::size_t kCrcAt = 28;        // 4  checksum of the bytes before it
  static constexpr std::size_t kBytes = 32;
};
static_assert(FileHeaderLayout::kSlotsAt + 2 * SlotLayout::kBytes == FileHeaderLayout::kBytes);

// Record header; the path and the command line follow the fixed part, then its checksum.
struct RecordHeaderLayout {
  static constexpr std::size_t kMagicAt = 0;       // 8  "KSEDIT\r\n"
  static constexpr std::size_t kVersionAt = 8;     // 4  kFormatVersion
  static constexpr std::size_t kHeaderBytesAt = 12;// 4  bytes of the whole header, checksum included
  static constexpr std::size_t kSequenceAt = 16;   // 4  one more than the record before
  static constexpr std::size_t kTimeAt = 20;       // 8  seconds since 1970 (UTC)
  static constexpr std::size_t kOldSizeAt = 28;    // 8  image size before the edit
  static constexpr std::size_t kDeviceAt = 36;     // 8  image's device
  static constexpr std::size_t kFileIdAt = 44;     // 8  image's inode or file index
  static constexpr std::size_t kPathBytesAt = 52;  // 4  p: its real path, UTF-8
  static constexpr std::size_t kCommandBytesAt = 56;// 4 c: the command line, UTF-8
  static constexpr std::size_t kFixedBytes = 60;   // then p + c bytes, then a 4-byte checksum
};
constexpr std::array<std::uint8_t, 8> kRecordMagic{'K', 'S', 'E', 'D', 'I', 'T', '\r', '\n'};
// Longer texts mean a damaged or foreign header, not one we wrote.
constexpr std::uint32_t kMaxPathBytes = 1u << 16;
constexpr std::uint32_t kMaxCommandBytes = 1u << 16;

// Entry head; its payload follows.
struct EntryHeadLayout {
  static constexpr std::size_t kKindAt = 0;         // 1  EntryKind
  static constexpr std::size_t kPayloadCrcAt = 4;   // 4  checksum of the payload (bytes 1-3 zero)
  static constexpr std::size_t kOffsetAt = 8;       // 8  image offset of the range
  static constexpr std::size_t kLengthAt = 16;      // 8  its length in bytes
  static constexpr std::size_t kPayloadBytesAt = 24;// 8  payload bytes after the head
  static constexpr std::size_t kCrcAt = 36;         // 4  checksum of head bytes 0-35
  static constexpr std::size_t kBytes = 40;
};

enum EntryKind : std::uint8_t {
  kOldBytes = 1,   // payload: the old bytes of the range
  kOldZeros = 2,   // the old bytes were all zero; no payload
  kOldBlank = 3,   // whole sectors, each a complete Mode 2 Form 1 sector at its own address
                   // with zero user data; payload: 1 byte, their submode
  kWritten = 4,    // the edit writes the range: payload, the plain CRC-32 of each piece of
                   // it between multiples of kWrittenPieceBytes of the image, in order;
                   // bytes of it without saved old bytes are ones it writes unchanged
  kOldSectorEdges = 5,  // whole sectors whose user data the edit writes unchanged (a repair):
                        // payload, for each sector, its old first 24 bytes (sync, header,
                        // subheader) and its old last 280 (EDC and parities); the user data
                        // between is saved by no entry
  // 6 and up: free for new kinds (see above)
};

// A sector's part of a kOldSectorEdges payload: its bytes [0, 24), then [2072, 2352).
struct SectorEdgesLayout {
  static constexpr std::size_t kHeadBytes = 24;
  static constexpr std::size_t kTailAt = 2072;
  static constexpr std::size_t kTailBytes = 280;
  static constexpr std::size_t kSectorBytes = kTailAt + kTailBytes;
  static constexpr std::size_t kBytes = kHeadBytes + kTailBytes;  // per sector
};
static_assert(SectorEdgesLayout::kSectorBytes == 2352 && SectorEdgesLayout::kBytes == 304);

// Pieces of the written checksums: a torn write of a killed process or a failing disk
// ends on such a boundary, so each piece holds either its old bytes or its new ones.
constexpr std::uint64_t kWrittenPieceBytes = 512;

// Seal, written twice in a row (copies 1 and 2): a damaged copy leaves the other.
struct SealLayout {
  static constexpr std::size_t kMagicAt = 0;       // 8  "KSDONE\r\n"
  static constexpr std::size_t kSequenceAt = 8;    // 4  of its record
  static constexpr std::size_t kCopyAt = 12;       // 4  1 or 2
  static constexpr std::size_t kLengthAt = 16;     // 8  record bytes before the first copy
  static constexpr std::size_t kNewSizeAt = 24;    // 8  image size after the edit
  static constexpr std::size_t kEntriesAt = 32;    // 4  entry count
  static constexpr std::size_t kRecordCrcAt = 36;  // 4  checksum of the header and every entry head
  static constexpr std::size_t kCrcAt = 44;        // 4  checksum of bytes 0-43
  static constexpr std::size_t kBytes = 48;
};
constexpr std::array<std::uint8_t, 8> kSealMagic{'K', 'S', 'D', 'O', 'N', 'E', '\r', '\n'};

// Undo mark, after the two seal copies: an undo of the record has begun.
struct UndoMarkLayout {
  static constexpr std::size_t kMagicAt = 0;       // 8  "KSBACK\r\n"
  static constexpr std::size_t kSequenceAt = 8;    // 4  of its record
  static constexpr std::size_t kCrcAt = 12;        // 4  checksum of bytes 0-11
  static constexpr std::size_t kBytes = 16;
};
constexpr std::array<std::uint8_t, 8> kUndoMarkMagic{'K', 'S', 'B', 'A', 'C', 'K', '\r', '\n'};

}  // namespace disc::journal
