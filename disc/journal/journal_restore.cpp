#include "disc/journal/journal_restore.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "disc/image/sector_range.h"
#include "disc/journal/journal_checksum.h"
#include "disc/sectors/sector_ecc.h"
#include "toolkit/byte_order.h"

namespace disc {
namespace {

using namespace journal;
using Layout = RawSectorLayout;
using Bytes = std::vector<std::uint8_t>;

// Image bytes compared or restored per step: bounded memory whatever the record.
constexpr std::uint64_t kStepBytes = std::uint64_t{1} << 20;
static_assert(kStepBytes % kWrittenPieceBytes == 0);

Error Refusal(const std::string& why) { return MakeError(ErrorCode::Refused, why); }

std::uint64_t PieceCount(std::uint64_t offset, std::uint64_t length) {
  if (length == 0) return 0;
  return (offset + length - 1) / kWrittenPieceBytes - offset / kWrittenPieceBytes + 1;
}

// Where the old bytes of each part of the image come from: the first save of the record
// (an edit saves a range again only when it has already saved it).
class OldBytesMap {
 public:
  explicit OldBytesMap(const JournalRecord& record) {
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
      const JournalEntry& entry = record.entries[i];
      if (entry.kind == kOldBytes || entry.kind == kOldZeros || entry.kind == kOldBlank || entry.kind == kOldSectorEdges) {
        AddUncovered(entry.offset, entry.offset + entry.length, i);
      }
    }
  }

  // The old bytes of [offset, offset + into.size()), all inside the old image, where the
  // record saved them; covered gets the parts it did, from into's start. A part an edit
  // wrote without saving is one it wrote unchanged (the bytes between nearby changes).
  using Parts = std::vector<std::pair<std::size_t, std::size_t>>;
  Status Fill(File& journal, const JournalRecord& record, std::uint64_t offset, std::span<std::uint8_t> into,
              Parts& covered) {
    covered.clear();
    const std::uint64_t end = offset + into.size();
    auto range = ranges_.upper_bound(offset);
    if (range != ranges_.begin()) --range;
    for (; range != ranges_.end() && range->first < end; ++range) {
      const auto& [start, piece] = *range;
      if (piece.end <= offset) continue;
      const std::uint64_t from = std::max(start, offset);
      const std::uint64_t stop = std::min(end, piece.end);
      const auto out = into.subspan(static_cast<std::size_t>(from - offset), static_cast<std::size_t>(stop - from));
      const JournalEntry& entry = record.entries[piece.entry];
      if (entry.kind == kOldSectorEdges) {
        // Only the edges are saved: the user data between them was written unchanged.
        if (Status filled = FillEdges(journal, entry, offset, from, into.subspan(0, static_cast<std::size_t>(stop - offset)), covered);
            !filled) {
          return filled;
        }
        continue;
      }
      if (entry.kind == kOldBytes) {
        auto got = journal.ReadAt(entry.payload_at + (from - entry.offset), out);
        if (!got) return got.error();
        if (*got != out.size()) return Refusal("the record is cut short");
      } else if (entry.kind == kOldZeros) {
        std::fill(out.begin(), out.end(), std::uint8_t{0});
      } else {
        if (Status filled = FillBlank(journal, entry, from, out); !filled) return filled;
      }
      covered.emplace_back(static_cast<std::size_t>(from - offset), static_cast<std::size_t>(stop - offset));
    }
    return Ok();
  }

 private:
  // The saved edges of the sectors of a kOldSectorEdges entry that fall in [from, offset +
  // into.size()), into's bytes counted from offset; each edge's part added to covered.
  Status FillEdges(File& journal, const JournalEntry& entry, std::uint64_t offset, std::uint64_t from,
                   std::span<std::uint8_t> into, Parts& covered) {
    using Edges = SectorEdgesLayout;
    const std::uint64_t stop = offset + into.size();
    const std::uint64_t first = (from - entry.offset) / Edges::kSectorBytes;
    const std::uint64_t last = (stop - 1 - entry.offset) / Edges::kSectorBytes;
    edges_.resize(static_cast<std::size_t>((last - first + 1) * Edges::kBytes));
    auto got = journal.ReadAt(entry.payload_at + first * Edges::kBytes, edges_);
    if (!got) return got.error();
    if (*got != edges_.size()) return Refusal("the record is cut short");
    for (std::uint64_t k = first; k <= last; ++k) {
      const std::uint64_t sector = entry.offset + k * Edges::kSectorBytes;
      const std::size_t saved = static_cast<std::size_t>((k - first) * Edges::kBytes);
      for (const auto& [at, bytes, from_saved] : {std::tuple{std::size_t{0}, Edges::kHeadBytes, std::size_t{0}},
                                                 std::tuple{Edges::kTailAt, Edges::kTailBytes, Edges::kHeadBytes}}) {
        const std::uint64_t a = std::max(from, sector + at);
        const std::uint64_t b = std::min(stop, sector + at + bytes);
        if (a >= b) continue;
        std::copy_n(edges_.begin() + static_cast<std::ptrdiff_t>(saved + from_saved + (a - sector - at)), b - a,
                    into.begin() + static_cast<std::ptrdiff_t>(a - offset));
        covered.emplace_back(static_cast<std::size_t>(a - offset), static_cast<std::size_t>(b - offset));
      }
    }
    return Ok();
  }

  struct Piece {
    std::uint64_t end;
    std::size_t entry;
  };

  void AddUncovered(std::uint64_t start, std::uint64_t end, std::size_t entry) {
    std::uint64_t at = start;
    auto range = ranges_.upper_bound(start);
    if (range != ranges_.begin() && std::prev(range)->second.end > start) at = std::prev(range)->second.end;
    while (at < end) {
      range = ranges_.upper_bound(at);
      const std::uint64_t gap_end = range == ranges_.end() ? end : std::min(end, range->first);
      if (gap_end > at) ranges_[at] = {gap_end, entry};
      if (range == ranges_.end() || range->first >= end) break;
      at = std::max(gap_end, range->second.end);
    }
  }

  Status FillBlank(File& journal, const JournalEntry& entry, std::uint64_t at, std::span<std::uint8_t> out) {
    std::uint8_t submode = 0;
    auto got = journal.ReadAt(entry.payload_at, std::span(&submode, 1));
    if (!got) return got.error();
    const std::array<std::uint8_t, Layout::kUserDataBytes> zeros{};
    for (std::size_t done = 0; done < out.size();) {
      const std::uint64_t position = at + done;
      const Lba lba = static_cast<Lba>(position / Layout::kSectorBytes);
      const std::size_t inside = static_cast<std::size_t>(position % Layout::kSectorBytes);
      const RawSector sector = BuildMode2Form1Sector(lba, zeros, submode);
      const std::size_t bytes = std::min(out.size() - done, Layout::kSectorBytes - inside);
      std::copy_n(sector.begin() + static_cast<std::ptrdiff_t>(inside), bytes, out.begin() + static_cast<std::ptrdiff_t>(done));
      done += bytes;
    }
    return Ok();
  }

  std::map<std::uint64_t, Piece> ranges_;  // start to its end and entry
  Bytes edges_;                            // saved edges being read
};

// Every length and offset of the record, bounded by its own sizes; every payload read
// and checked against its checksum. Returns the written checksums, entry by entry.
Result<std::vector<std::vector<std::uint32_t>>> CheckEntries(UndoJournal& journal, const JournalRecord& record,
                                                            std::uint64_t image_limit) {
  std::vector<std::vector<std::uint32_t>> written(record.entries.size());
  Bytes chunk;
  for (std::size_t i = 0; i < record.entries.size(); ++i) {
    const JournalEntry& entry = record.entries[i];
    const auto damaged = [&](const std::string& why) { return Refusal("the record is damaged (" + why + ")"); };
    if (entry.offset > image_limit || entry.length > image_limit - entry.offset) {
      return damaged("a range lies past the sizes it records");
    }
    std::uint64_t payload = 0;
    switch (entry.kind) {
      case kOldBytes: payload = entry.length; break;
      case kOldZeros: payload = 0; break;
      case kOldBlank:
        payload = 1;
        if (entry.offset % Layout::kSectorBytes != 0 || entry.length % Layout::kSectorBytes != 0) {
          return damaged("blank sectors that are not whole");
        }
        break;
      case kOldSectorEdges:
        if (entry.offset % Layout::kSectorBytes != 0 || entry.length % Layout::kSectorBytes != 0) {
          return damaged("sector edges of sectors that are not whole");
        }
        payload = entry.length / Layout::kSectorBytes * SectorEdgesLayout::kBytes;
        break;
      case kWritten: payload = 4 * PieceCount(entry.offset, entry.length); break;
      default:
        return Refusal("the record holds a kind of entry (" + std::to_string(entry.kind) +
                       ") this kessa does not know; a newer kessa wrote it");
    }
    if (entry.kind != kWritten && entry.offset + entry.length > record.old_size) {
      return damaged("old bytes past the image's old size");
    }
    if (entry.payload_bytes != payload) return damaged("an entry's length does not match its range");
    std::uint32_t crc = journal.seed();
    for (std::uint64_t done = 0; done < payload;) {
      chunk.resize(static_cast<std::size_t>(std::min(kStepBytes, payload - done)));
      auto got = journal.file().ReadAt(entry.payload_at + done, chunk);
      if (!got) return got.error();
      if (*got != chunk.size()) return damaged("it is cut short");
      crc = UpdateCrc(crc, chunk);
      if (entry.kind == kWritten) {
        for (std::size_t at = 0; at + 4 <= chunk.size(); at += 4) written[i].push_back(toolkit::read_le32(chunk, at));
      }
      done += chunk.size();
    }
    if (FinishCrc(crc) != entry.payload_crc) return damaged("saved bytes fail their checksum");
  }
  return written;
}

// How one piece of a written range stands.
enum class PieceState { New, Old, Other };

// Compares the written ranges with the image; returns the sectors that hold neither
// what is allowed. For a complete record a piece must hold what the edit wrote there
// last; otherwise its old bytes do as well. A piece written again later by the same edit
// is judged by the later write alone.
struct Comparison {
  std::vector<SectorRange> differing;  // sectors, merged
  std::uint64_t new_pieces = 0;                 // pieces holding what the edit wrote
};

Result<Comparison> DifferingSectors(UndoJournal& journal, const JournalRecord& record,
                                    const std::vector<std::vector<std::uint32_t>>& written, OldBytesMap& old,
                                    DiscImage& image, std::uint64_t size) {
  std::vector<SectorRange> differing;
  std::uint64_t new_pieces = 0;
  std::map<std::uint64_t, std::uint64_t> later;  // ranges written after the one looked at
  const auto overlaps_later = [&](std::uint64_t start, std::uint64_t end) {
    auto range = later.upper_bound(start);
    if (range != later.begin() && std::prev(range)->second > start) return true;
    return range != later.end() && range->first < end;
  };
  Bytes present, before;
  OldBytesMap::Parts covered;
  for (std::size_t i = record.entries.size(); i-- > 0;) {
    const JournalEntry& entry = record.entries[i];
    if (entry.kind != kWritten) continue;
    std::size_t piece_index = 0;
    for (std::uint64_t at = entry.offset; at < entry.offset + entry.length;) {
      const std::uint64_t step_end = std::min(entry.offset + entry.length, (at / kStepBytes + 1) * kStepBytes);
      present.assign(static_cast<std::size_t>(step_end - at), 0);
      std::size_t have = 0;
      if (at < size) {
        auto got = image.file().ReadAt(at, std::span(present).first(static_cast<std::size_t>(std::min(step_end, size) - at)));
        if (!got) return got.error();
        have = *got;
      }
      // The old bytes of the part inside the old image; past it, nothing (or zeros).
      before.assign(present.size(), 0);
      const std::uint64_t old_end = std::clamp(record.old_size, at, step_end);
      covered.clear();
      if (old_end > at) {
        Status filled = old.Fill(journal.file(), record, at, std::span(before).first(static_cast<std::size_t>(old_end - at)),
                                 covered);
        if (!filled) return filled.error();
      }
      // Whether bytes [from, to) of the step hold their old bytes where they are known.
      const auto holds_old = [&](std::size_t from, std::size_t to) {
        for (const auto& [begin, end] : covered) {
          const std::size_t a = std::max(begin, from), b = std::min(end, to);
          if (a < b && !std::equal(present.begin() + static_cast<std::ptrdiff_t>(a),
                                   present.begin() + static_cast<std::ptrdiff_t>(b),
                                   before.begin() + static_cast<std::ptrdiff_t>(a))) {
            return false;
          }
        }
        return true;
      };
      for (std::uint64_t piece = at; piece < step_end; ++piece_index) {
        const std::uint64_t piece_end = std::min(step_end, (piece / kWrittenPieceBytes + 1) * kWrittenPieceBytes);
        const auto from = static_cast<std::size_t>(piece - at);
        const auto bytes = static_cast<std::size_t>(piece_end - piece);
        const auto now = std::span(present).subspan(from, bytes);
        const bool whole = from + bytes <= have;
        PieceState state = PieceState::Other;
        if (whole && piece_index < written[i].size() && Crc32(now) == written[i][piece_index]) {
          state = PieceState::New;
          ++new_pieces;
        } else {
          // Old bytes, as far as the old image reached: what lies past it is cut off.
          const auto inside = static_cast<std::size_t>(std::clamp(old_end, piece, piece_end) - piece);
          if (holds_old(from, from + inside)) state = PieceState::Old;
        }
        const bool allowed = state == PieceState::New ||
                             (record.state != RecordState::Complete && state == PieceState::Old) ||
                             overlaps_later(piece, piece_end);
        if (!allowed) differing.push_back({piece / Layout::kSectorBytes, (piece_end - 1) / Layout::kSectorBytes});
        piece = piece_end;
      }
      at = step_end;
    }
    later[entry.offset] = std::max(later[entry.offset], entry.offset + entry.length);
  }
  MergeRanges(differing);
  return Comparison{std::move(differing), new_pieces};
}

// Bytes of [from, to) of the image that no written range covers must be zeros (a gap the
// edit's growth left): then cutting them off loses nothing of anyone's.
Result<bool> OnlyGapsUncovered(const JournalRecord& record, DiscImage& image, std::uint64_t from, std::uint64_t to) {
  std::map<std::uint64_t, std::uint64_t> covered;
  for (const JournalEntry& entry : record.entries) {
    if (entry.kind == kWritten) covered[entry.offset] = std::max(covered[entry.offset], entry.offset + entry.length);
  }
  Bytes chunk;
  std::uint64_t at = from;
  for (auto range = covered.begin(); at < to;) {
    while (range != covered.end() && range->second <= at) ++range;
    if (range != covered.end() && range->first <= at) {
      at = range->second;
      continue;
    }
    const std::uint64_t gap_end = std::min(to, range == covered.end() ? to : range->first);
    for (; at < gap_end;) {
      chunk.resize(static_cast<std::size_t>(std::min(kStepBytes, gap_end - at)));
      auto got = image.file().ReadAt(at, chunk);
      if (!got) return got.error();
      if (!std::all_of(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got), [](std::uint8_t b) { return b == 0; })) {
        return false;
      }
      at += chunk.size();
    }
  }
  return true;
}

// Writes the old bytes back over every written range inside the old image.
Status WriteBack(UndoJournal& journal, const JournalRecord& record, OldBytesMap& old, DiscImage& image) {
  Bytes chunk;
  OldBytesMap::Parts covered;
  for (auto entry = record.entries.rbegin(); entry != record.entries.rend(); ++entry) {
    if (entry->kind != kWritten) continue;
    const std::uint64_t end = std::min(entry->offset + entry->length, record.old_size);
    for (std::uint64_t at = entry->offset; at < end;) {
      chunk.resize(static_cast<std::size_t>(std::min(kStepBytes, end - at)));
      if (Status filled = old.Fill(journal.file(), record, at, chunk, covered); !filled) return filled;
      for (const auto& [from, to] : covered) {
        if (Status written = image.file().WriteAt(at + from, std::span(chunk).subspan(from, to - from)); !written) {
          return written;
        }
      }
      at += chunk.size();
    }
  }
  return Ok();
}

}  // namespace

Result<RestoreOutcome> RestoreRecord(UndoJournal& journal, const JournalRecord& record, DiscImage& image, bool force) {
  const std::string image_name = toolkit::PathText(image.path());
  const std::string journal_name = toolkit::PathText(journal.path());
  auto identity = image.file().Identity();
  if (!identity) return identity.error();
  if (!identity->SameFile(record.image)) {
    return Refusal(journal_name + " belongs to another file (it was made for " + record.image_path + ")");
  }
  auto size = image.file().Size();
  if (!size) return size.error();
  // The largest size the record allows the image: after a complete edit, its size then;
  // during one, the end of what it was writing.
  std::uint64_t limit = record.old_size;
  if (record.state == RecordState::Complete) {
    limit = std::max(limit, record.new_size);
  } else {
    for (const JournalEntry& entry : record.entries) {
      if (entry.kind == kWritten && entry.offset <= UINT64_MAX - entry.length) {
        limit = std::max(limit, entry.offset + entry.length);
      }
    }
  }
  const bool size_fits = record.state == RecordState::Complete ? *size == record.new_size
                         : record.state == RecordState::Undoing ? *size >= std::min(record.old_size, record.new_size) &&
                                                                      *size <= std::max(record.old_size, record.new_size)
                                                                : *size >= record.old_size && *size <= limit;
  if (!size_fits) {
    return Refusal(journal_name + " belongs to an earlier content of " + image_name + " (the record says " +
                   std::to_string(record.state == RecordState::Complete ? record.new_size : record.old_size) +
                   " bytes, the image has " + std::to_string(*size) + ")");
  }
  auto written = CheckEntries(journal, record, limit);
  if (!written) return written.error();
  OldBytesMap old(record);
  auto differing = DifferingSectors(journal, record, *written, old, image, *size);
  if (!differing) return differing.error();
  // Past the old size, what no written range covers must be zeros left by the growth.
  if (*size > record.old_size) {
    auto gaps = OnlyGapsUncovered(record, image, record.old_size, *size);
    if (!gaps) return gaps.error();
    if (!*gaps) {
      return Refusal(image_name + " holds bytes past " + std::to_string(record.old_size) +
                     " that the edit did not write, and undoing it would cut them off");
    }
  }
  RestoreOutcome outcome;
  if (!differing->differing.empty()) {
    const std::vector<SectorRange>& sectors = differing->differing;
    const bool one = sectors.size() == 1 && sectors[0].first == sectors[0].last;
    if (!force) {
      // Nothing the edit wrote is there: another content under the same name.
      if (record.state == RecordState::Complete && differing->new_pieces == 0) {
        return Refusal(journal_name + " belongs to an earlier content of " + image_name);
      }
      return Refusal(SectorsText(sectors, kRestoreRangesShown) + " of " + image_name +
                     (record.state == RecordState::Complete
                          ? (one ? " no longer holds" : " no longer hold") +
                                std::string(" what the edit wrote there (changed since by another program?)")
                          : (one ? " holds" : " hold") + std::string(" neither its old bytes nor what the edit was writing")));
    }
    outcome.forced = sectors;
  }
  if (record.state == RecordState::Complete) {
    if (Status marked = journal.MarkUndoing(record); !marked) return marked.error();
  }
  if (Status restored = WriteBack(journal, record, old, image); !restored) return restored.error();
  if (*size != record.old_size) {
    if (Status cut = image.file().Resize(record.old_size); !cut) return cut.error();
  }
  image.NoteResized(record.old_size);
  if (Status flushed = image.file().Flush(); !flushed) return flushed.error();
  if (Status dropped = journal.DropNewest(record); !dropped) return dropped.error();
  return outcome;
}

}  // namespace disc
