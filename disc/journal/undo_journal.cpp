#include "disc/journal/undo_journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "disc/sectors/sector_ecc.h"

namespace disc {
namespace {

using Layout = RawSectorLayout;

constexpr std::array<std::uint8_t, 8> kMagic{'K', 'S', 'U', 'N', 'D', 'O', '\r', '\n'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderFixedBytes = 8 + 4 + 8 + 8 + 4;  // up to the command line
constexpr std::size_t kEntryFixedBytes = 1 + 8 + 8;           // kind, offset, length
constexpr std::size_t kChecksumBytes = 4;
// A command line longer than this is a torn or foreign header, not one we wrote.
constexpr std::uint32_t kMaxCommandLine = 1u << 20;
// Bytes moved per call while checking or restoring saved bytes.
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

enum EntryKind : std::uint8_t {
  kBytes = 1,
  kZeros = 2,
  kBlank = 3,
  kDone = 4,
  kUndoing = 5,
};

// Slice-by-8 tables: table 0 is the byte-wise CRC-32 table, table k the CRC of a byte
// followed by k zero bytes, so eight bytes are folded in with eight lookups.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB8'8320u : 0);
    tables[0][i] = crc;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    }
  }
  return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

// Running CRC-32: start with 0xFFFFFFFF, finish by inverting.
std::uint32_t UpdateCrc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const std::uint32_t low = crc ^ (std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                                     std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24);
    crc = kCrcTables[7][low & 0xFF] ^ kCrcTables[6][(low >> 8) & 0xFF] ^ kCrcTables[5][(low >> 16) & 0xFF] ^
          kCrcTables[4][low >> 24] ^ kCrcTables[3][bytes[at + 4]] ^ kCrcTables[2][bytes[at + 5]] ^
          kCrcTables[1][bytes[at + 6]] ^ kCrcTables[0][bytes[at + 7]];
  }
  for (; at < bytes.size(); ++at) crc = kCrcTables[0][(crc ^ bytes[at]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t GetLe(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{in[at + static_cast<std::size_t>(i)]} << (8 * i);
  return value;
}

// Appends an entry with its checksum to out.
void PutEntry(std::vector<std::uint8_t>& out, std::uint8_t kind, std::uint64_t offset, std::uint64_t length,
              std::span<const std::uint8_t> payload) {
  const std::size_t begin = out.size();
  out.push_back(kind);
  PutLe(out, offset, 8);
  PutLe(out, length, 8);
  out.insert(out.end(), payload.begin(), payload.end());
  const std::uint32_t crc = ~UpdateCrc(0xFFFF'FFFFu, std::span(out).subspan(begin));
  PutLe(out, crc, 4);
}

// Reads exactly into.size() bytes at offset; false when the journal ends first.
Result<bool> ReadExactly(File& file, std::uint64_t offset, std::span<std::uint8_t> into) {
  auto got = file.ReadAt(offset, into);
  if (!got) return got.error();
  return *got == into.size();
}

// A blank sector of a submode: its EDC and ECC do not depend on its address, so it is
// built once and only readdressed.
class BlankSectors {
 public:
  const RawSector& At(Lba lba, std::uint8_t submode) {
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

enum class PieceClass { Zeros, Blank, Bytes };

}  // namespace

std::filesystem::path UndoJournalPath(const std::filesystem::path& image_path) {
  std::filesystem::path journal = image_path;
  journal += ".kessa-undo";
  return journal;
}

Result<std::optional<JournalRecord>> InterruptedRecord(const std::filesystem::path& image_path) {
  const std::filesystem::path path = UndoJournalPath(image_path);
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) return std::optional<JournalRecord>();
  auto journal = toolkit::OpenFile(path, toolkit::FileAccess::ReadShared);
  if (!journal) return journal.error();
  auto records = ReadJournalRecords(**journal);
  if (!records) return records.error();
  if (records->empty() || records->back().state == RecordState::Complete) return std::optional<JournalRecord>();
  return std::optional<JournalRecord>(std::move(records->back()));
}

Result<std::vector<JournalRecord>> ReadJournalRecords(File& journal) {
  std::vector<JournalRecord> records;
  auto size = journal.Size();
  if (!size) return size.error();
  std::uint64_t at = 0;
  std::vector<std::uint8_t> buffer;
  while (at + kHeaderFixedBytes <= *size) {
    // The header.
    std::array<std::uint8_t, kHeaderFixedBytes> fixed{};
    auto read = ReadExactly(journal, at, fixed);
    if (!read) return read.error();
    if (!*read || !std::equal(kMagic.begin(), kMagic.end(), fixed.begin()) || GetLe(fixed, 8, 4) != kVersion) break;
    const std::uint64_t command_length = GetLe(fixed, 28, 4);
    if (command_length > kMaxCommandLine) break;
    buffer.resize(command_length + kChecksumBytes);
    read = ReadExactly(journal, at + kHeaderFixedBytes, buffer);
    if (!read) return read.error();
    if (!*read) break;
    std::uint32_t crc = UpdateCrc(UpdateCrc(0xFFFF'FFFFu, fixed), std::span(buffer).first(command_length));
    if (~crc != GetLe(buffer, command_length, 4)) break;
    JournalRecord record;
    record.start = at;
    record.time = static_cast<std::int64_t>(GetLe(fixed, 12, 8));
    record.old_size = GetLe(fixed, 20, 8);
    record.command_line.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(command_length));
    at += kHeaderFixedBytes + command_length + kChecksumBytes;

    // Its entries, up to the next header or the first that is not sound.
    bool torn = false;
    while (at < *size) {
      std::array<std::uint8_t, kEntryFixedBytes> head{};
      read = ReadExactly(journal, at, head);
      if (!read) return read.error();
      if (!*read) {
        torn = true;
        break;
      }
      if (head[0] == kMagic[0]) break;
      const std::uint8_t kind = head[0];
      const std::uint64_t offset = GetLe(head, 1, 8);
      const std::uint64_t length = GetLe(head, 9, 8);
      const std::uint64_t payload = kind == kBytes ? length : kind == kBlank ? 1 : 0;
      if (kind < kBytes || kind > kUndoing || payload > *size || at + kEntryFixedBytes + payload + kChecksumBytes > *size) {
        torn = true;
        break;
      }
      crc = UpdateCrc(0xFFFF'FFFFu, head);
      std::uint8_t submode = 0;
      for (std::uint64_t done = 0; done < payload;) {
        buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, payload - done)));
        read = ReadExactly(journal, at + kEntryFixedBytes + done, buffer);
        if (!read) return read.error();
        if (!*read) break;
        if (done == 0) submode = buffer[0];
        crc = UpdateCrc(crc, buffer);
        done += buffer.size();
      }
      std::array<std::uint8_t, kChecksumBytes> stored{};
      read = ReadExactly(journal, at + kEntryFixedBytes + payload, stored);
      if (!read) return read.error();
      if (!*read || ~crc != GetLe(stored, 0, 4)) {
        torn = true;
        break;
      }
      if (kind == kDone) {
        record.state = RecordState::Complete;
        record.new_size = offset;
      } else if (kind == kUndoing) {
        record.state = RecordState::Undoing;
      } else {
        record.entries.push_back({kind, offset, length, at + kEntryFixedBytes, submode});
      }
      at += kEntryFixedBytes + payload + kChecksumBytes;
    }
    record.end = at;
    records.push_back(std::move(record));
    if (torn) break;
  }
  return records;
}

std::string JournalTimeText(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &t);
#else
  gmtime_r(&t, &utc);
#endif
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> RecordSectorRanges(const JournalRecord& record) {
  constexpr std::uint64_t kNoOffset = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sectors;
  for (const JournalEntry& entry : record.entries) {
    if (entry.length == 0) continue;
    const std::uint64_t last_byte =
        entry.length - 1 > kNoOffset - entry.offset ? kNoOffset : entry.offset + entry.length - 1;
    sectors.emplace_back(entry.offset / Layout::kSectorBytes, last_byte / Layout::kSectorBytes);
  }
  std::sort(sectors.begin(), sectors.end());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
  for (const auto& [first, last] : sectors) {
    if (!merged.empty() && first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, last);
    } else {
      merged.emplace_back(first, last);
    }
  }
  return merged;
}

namespace {

Status RestoreEntry(File& journal, const JournalEntry& entry, DiscImage& image, BlankSectors& blanks) {
  std::vector<std::uint8_t> chunk;
  if (entry.kind == kBlank) {
    // Rebuilt a chunk of sectors at a time, written in one call.
    constexpr std::uint64_t kSectorsPerWrite = kCopyChunk / Layout::kSectorBytes;
    const Lba first = static_cast<Lba>(entry.offset / Layout::kSectorBytes);
    const std::uint64_t count = entry.length / Layout::kSectorBytes;
    for (std::uint64_t done = 0; done < count;) {
      const std::uint64_t run = std::min(kSectorsPerWrite, count - done);
      chunk.resize(static_cast<std::size_t>(run * Layout::kSectorBytes));
      for (std::uint64_t i = 0; i < run; ++i) {
        const RawSector& sector = blanks.At(static_cast<Lba>(first + done + i), entry.submode);
        std::copy(sector.begin(), sector.end(), chunk.begin() + static_cast<std::ptrdiff_t>(i * Layout::kSectorBytes));
      }
      if (Status written = image.file().WriteAt(SectorOffset(static_cast<Lba>(first + done)), chunk); !written) {
        return written;
      }
      done += run;
    }
    return Ok();
  }
  for (std::uint64_t done = 0; done < entry.length;) {
    chunk.assign(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, entry.length - done)), 0);
    if (entry.kind == kBytes) {
      auto read = ReadExactly(journal, entry.payload_at + done, chunk);
      if (!read) return read.error();
      if (!*read) return MakeError(ErrorCode::ShortFile, "the undo journal ends inside a record");
    }
    if (Status written = image.file().WriteAt(entry.offset + done, chunk); !written) return written;
    done += chunk.size();
  }
  return Ok();
}

}  // namespace

Status RestoreRecord(File& journal, const JournalRecord& record, DiscImage& image) {
  if (record.state == RecordState::Complete) {
    std::vector<std::uint8_t> mark;
    PutEntry(mark, kUndoing, 0, 0, {});
    if (Status marked = journal.WriteAt(record.end, mark); !marked) return marked;
    if (Status flushed = journal.Flush(); !flushed) return flushed;
  }
  BlankSectors blanks;
  for (auto entry = record.entries.rbegin(); entry != record.entries.rend(); ++entry) {
    if (Status restored = RestoreEntry(journal, *entry, image, blanks); !restored) return restored;
  }
  auto size = image.file().Size();
  if (!size) return size.error();
  if (*size != record.old_size) {
    if (Status cut = image.file().Resize(record.old_size); !cut) return cut;
  }
  image.NoteResized(record.old_size);
  if (Status flushed = image.file().Flush(); !flushed) return flushed;
  if (Status dropped = journal.Resize(record.start); !dropped) return dropped;
  return journal.Flush();
}

Result<JournalWriter> JournalWriter::Start(std::unique_ptr<File> journal, std::uint64_t valid_end,
                                           const std::string& command_line, std::int64_t time,
                                           std::uint64_t old_size) {
  auto size = journal->Size();
  if (!size) return size.error();
  if (*size != valid_end) {
    if (Status cut = journal->Resize(valid_end); !cut) return cut.error();
  }
  const std::string command = command_line.substr(0, kMaxCommandLine);
  std::vector<std::uint8_t> header(kMagic.begin(), kMagic.end());
  PutLe(header, kVersion, 4);
  PutLe(header, static_cast<std::uint64_t>(time), 8);
  PutLe(header, old_size, 8);
  PutLe(header, command.size(), 4);
  header.insert(header.end(), command.begin(), command.end());
  PutLe(header, ~UpdateCrc(0xFFFF'FFFFu, header), 4);
  JournalWriter writer(std::move(journal), valid_end, valid_end);
  // Flushed with the first entries: nothing in the image changes before that.
  if (Status written = writer.Append(header, /*flush=*/false); !written) return written.error();
  return writer;
}

Status JournalWriter::Append(std::span<const std::uint8_t> bytes, bool flush) {
  if (Status written = journal_->WriteAt(end_, bytes); !written) return written;
  unflushed_ = true;
  if (flush) {
    if (Status flushed = Flush(); !flushed) return flushed;
  }
  end_ += bytes.size();
  return Ok();
}

Status JournalWriter::Flush() {
  if (!unflushed_) return Ok();
  if (Status flushed = journal_->Flush(); !flushed) return flushed;
  unflushed_ = false;
  return Ok();
}

Status JournalWriter::SaveOldBytes(std::uint64_t offset, std::span<const std::uint8_t> old, bool flush) {
  pending_.clear();
  EncodeOldBytes(offset, old, pending_);
  return Append(pending_, flush);
}

void JournalWriter::EncodeOldBytes(std::uint64_t offset, std::span<const std::uint8_t> old,
                                   std::vector<std::uint8_t>& entries) {
  BlankSectors blanks;
  // Pieces end at sector boundaries of the image; runs of one class become one entry.
  std::uint64_t run_start = offset;
  PieceClass run_class = PieceClass::Bytes;
  std::uint8_t run_submode = 0;
  std::size_t run_from = 0;  // index in old
  auto flush_run = [&](std::size_t until) {
    if (until == run_from) return;
    const auto bytes = old.subspan(run_from, until - run_from);
    switch (run_class) {
      case PieceClass::Zeros: PutEntry(entries, kZeros, run_start, bytes.size(), {}); break;
      case PieceClass::Blank: PutEntry(entries, kBlank, run_start, bytes.size(), std::span(&run_submode, 1)); break;
      case PieceClass::Bytes: PutEntry(entries, kBytes, run_start, bytes.size(), bytes); break;
    }
  };
  for (std::size_t at = 0; at < old.size();) {
    const std::uint64_t position = offset + at;
    const std::size_t to_boundary = Layout::kSectorBytes - static_cast<std::size_t>(position % Layout::kSectorBytes);
    const std::size_t piece_bytes = std::min(to_boundary, old.size() - at);
    const auto piece = old.subspan(at, piece_bytes);
    PieceClass piece_class = PieceClass::Bytes;
    std::uint8_t submode = 0;
    if (std::all_of(piece.begin(), piece.end(), [](std::uint8_t b) { return b == 0; })) {
      piece_class = PieceClass::Zeros;
    } else if (piece_bytes == Layout::kSectorBytes) {
      submode = piece[Mode2Form1Layout::kSubheaderAt + 2];
      const Lba lba = static_cast<Lba>(position / Layout::kSectorBytes);
      const RawSector& blank = blanks.At(lba, submode);
      if (std::memcmp(blank.data(), piece.data(), Layout::kSectorBytes) == 0) piece_class = PieceClass::Blank;
    }
    if (at == 0 || piece_class != run_class || (piece_class == PieceClass::Blank && submode != run_submode)) {
      flush_run(at);
      run_start = position;
      run_from = at;
      run_class = piece_class;
      run_submode = submode;
    }
    at += piece_bytes;
  }
  flush_run(old.size());
}

Status JournalWriter::MarkDone(std::uint64_t new_size) {
  pending_.clear();
  PutEntry(pending_, kDone, new_size, 0, {});
  return Append(pending_);
}

}  // namespace disc
