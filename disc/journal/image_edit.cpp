#include "disc/journal/image_edit.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "disc/journal/journal_restore.h"
#include "disc/image/sector_range.h"
#include "disc/journal/record_text.h"
#include "disc/opener/image_opener.h"
#include "disc/sectors/sector_ecc.h"
#include "toolkit/command_line.h"
#include "toolkit/aligned_buffer.h"

namespace disc {
namespace {

using Layout = RawSectorLayout;
using L = Mode2Form1Layout;

// Raw bytes per read, journal entry and write (and step of WriteRaw): bounded memory
// whatever the area.
constexpr std::size_t kRawChunkBytes = std::size_t{SectorWriter::kSectorsPerChunk} * Layout::kSectorBytes;
// Journal entries at least this large are handed to the disk as soon as they are written.
constexpr std::size_t kWritebackBytes = std::size_t{64} << 10;

// A Mode 2 Form 1 sector by its sync, mode byte and submode: its tail is refreshed.
bool IsForm1Sector(std::span<const std::uint8_t> sector) {
  const SyncPattern& sync = SectorSyncPattern();
  return std::equal(sync.begin(), sync.end(), sector.begin()) && sector[L::kHeaderAt + 3] == L::kMode &&
         (sector[L::kSubheaderAt + 2] & Mode2Form2Layout::kSubmodeForm2Bit) == 0;
}

// The image's real path, as its records name it.
std::string RealPathText(const std::filesystem::path& path) {
  std::error_code unresolved;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, unresolved);
  return toolkit::PathText(unresolved ? path : real);
}

// Opens the image's journal, if it has one, and rolls back its newest record when that is
// an interrupted edit or finishes it when it is a half-done undo, saying so. Refuses when
// the record cannot be proven to belong to the image as it now is.
Result<std::optional<UndoJournal>> OpenJournalAndRecover(DiscImage& image, const toolkit::FileOpener& opener,
                                                         std::ostream& notices) {
  const std::string name = toolkit::PathText(image.path());
  auto opened = UndoJournal::Open(UndoJournalPath(image.path()), opener);
  const std::string forget = "; nothing was changed (kessa undo --forget " + name + " drops the journal)";
  if (!opened) return MakeError(opened.error().code, opened.error().detail + forget);
  if (!*opened) return opened;
  UndoJournal& journal = **opened;
  const NewestRecord& newest = journal.newest();
  if (newest.kind == NewestRecord::Kind::Damaged) {
    notices << "kessa: " << toolkit::PathText(journal.path()) << " is damaged (" << newest.damage
            << "): the edits it recorded can no longer be undone\n";
    return opened;
  }
  if (newest.kind == NewestRecord::Kind::None || (newest.kind == NewestRecord::Kind::Complete && !newest.undoing)) {
    return opened;
  }
  auto record = journal.ReadNewest();
  if (!record) {
    return MakeError(ErrorCode::Refused, name + ": an interrupted edit cannot be rolled back: " +
                                             toolkit::PathText(journal.path()) + " is damaged (" +
                                             record.error().detail + ")" + forget);
  }
  // Complete after all: only the slot saying so was lost.
  if (record->state == RecordState::Complete) return opened;
  auto restored = RestoreRecord(journal, *record, image);
  if (!restored) {
    return MakeError(restored.error().code, name + ": cannot roll back the interrupted edit " + RecordText(*record) +
                                                ": " + restored.error().detail + forget);
  }
  notices << "kessa: " << name << ": "
          << (record->state == RecordState::Undoing ? "finished the interrupted undo of "
                                                    : "rolled back the interrupted edit ")
          << RecordText(*record) << '\n';
  return opened;
}

// A journal size limit for messages: "1 GiB", "512 MiB", "40000 bytes".
std::string LimitText(std::uint64_t bytes) {
  if (bytes % (std::uint64_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes % (std::uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Each thread's buffers, kept for its next chunk: a fresh one for every chunk costs more
// in page faults than a small chunk costs to build.
thread_local toolkit::AlignedBuffer raw_scratch;
thread_local toolkit::AlignedBuffer data_scratch;
thread_local std::vector<std::uint8_t> entry_scratch;

// Sectors per chunk when count sectors are shared out: every thread gets some, and no
// chunk is larger than the bounded memory allows.
std::uint32_t SectorsPerSharedChunk(std::uint64_t count) {
  const std::uint64_t threads = SectorWorkers::HelpersForThisMachine() + 1;
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>((count + threads - 1) / threads, 32, SectorWriter::kSectorsPerChunk));
}

// Bytes of the old sectors at lba a write may keep: whole sectors inside the old image
// only, so a cut-off last sector is made whole whatever chunk it falls in.
std::size_t KeptBytes(Lba lba, std::uint64_t old_sectors, std::size_t existing) {
  if (lba >= old_sectors) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(existing, (old_sectors - lba) * Layout::kSectorBytes));
}

// Whether any whole or partial sector of raw (starting at a sector boundary) has user
// data other than zeros; compared a sector at a time, as memcmp runs far faster.
bool HoldsUserData(std::span<const std::uint8_t> raw) {
  static constexpr std::array<std::uint8_t, Layout::kUserDataBytes> kZeros{};
  for (std::size_t at = 0; at + L::kUserDataAt < raw.size(); at += Layout::kSectorBytes) {
    const std::size_t bytes = std::min<std::size_t>(Layout::kUserDataBytes, raw.size() - at - L::kUserDataAt);
    if (std::memcmp(raw.data() + at + L::kUserDataAt, kZeros.data(), bytes) != 0) return true;
  }
  return false;
}

// Puts the user data of from into sectors [begin, end) of raw (a chunk from lba), of which
// the first kept bytes hold the image's old sectors, and refreshes their headers and tails.
void BuildSectors(std::span<std::uint8_t> raw, std::span<const std::uint8_t> from, Lba lba, std::uint32_t begin,
                  std::uint32_t end, std::size_t kept, bool keep_tails) {
  for (std::uint32_t i = begin; i < end; ++i) {
    const std::size_t at = std::size_t{i} * Layout::kSectorBytes;
    const auto sector = RawSectorSpan(raw.subspan(at, Layout::kSectorBytes));
    if (at + Layout::kSectorBytes > kept) {
      std::fill(sector.begin() + static_cast<std::ptrdiff_t>(std::max(kept, at) - at), sector.end(), std::uint8_t{0});
    }
    // A sector past the end, or an all-zero one (a hole of a sparse image), is no sector
    // yet: it is made whole, as an appended one.
    const bool whole_new =
        at >= kept || std::all_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b == 0; });
    const auto user = from.subspan(std::size_t{i} * Layout::kUserDataBytes, Layout::kUserDataBytes);
    std::copy(user.begin(), user.end(), sector.begin() + L::kUserDataAt);
    if (keep_tails) continue;
    if (whole_new) {
      WriteSectorHeader(sector, lba + i, kSubmodeData);
      WriteSectorTail(sector);
    } else if (IsForm1Sector(sector)) {
      WriteSectorTail(sector);
    }
  }
}

}  // namespace

ImageEdit::ImageEdit(std::optional<DiscImage> owned, DiscImage* image, EditOptions options,
                     std::optional<UndoJournal> journal, std::ostream& notices)
    : owned_(std::move(owned)),
      image_(owned_ ? &*owned_ : image),
      options_(std::move(options)),
      notices_(notices),
      old_size_(image_->size()),
      journal_(std::move(journal)) {}

Result<std::unique_ptr<ImageEdit>> ImageEdit::Make(std::optional<DiscImage> owned, DiscImage* image,
                                                   EditOptions options, std::ostream& notices) {
  DiscImage& target = owned ? *owned : *image;
  if (!target.geometry().raw()) return IsoImageRefusal(target.source() ? target.source()->named : target.path());
  auto journal = OpenJournalAndRecover(target, options.open_file, notices);
  if (!journal) return journal.error();
  if (!options.save_undo && *journal) {
    // Edits made without a record would make the older records lie about the image.
    const std::filesystem::path path = (*journal)->path();
    journal->reset();
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) return MakeError(ErrorCode::WriteFailed, toolkit::PathText(path) + " cannot be removed (" + error.message() + ")");
    notices << "kessa: dropped " << toolkit::PathText(path) << " (--no-undo): the earlier edits can no longer be undone\n";
  }
  return std::unique_ptr<ImageEdit>(
      new ImageEdit(std::move(owned), image, std::move(options), std::move(*journal), notices));
}

Result<std::unique_ptr<ImageEdit>> ImageEdit::Begin(const std::filesystem::path& path, EditOptions options,
                                                    std::ostream& notices) {
  auto image = OpenImageArgument(path, ImageAccess::kWrite, ImageNeed::kRawSectors, options.open_file, options.trust);
  if (!image) return image.error();
  return Make(std::move(*image), nullptr, std::move(options), notices);
}

Result<std::unique_ptr<ImageEdit>> ImageEdit::Attach(DiscImage& image, EditOptions options, std::ostream& notices) {
  return Make(std::nullopt, &image, std::move(options), notices);
}

Status ImageEdit::Recover(const std::filesystem::path& path, const EditOptions& options, std::ostream& notices) {
  auto image = OpenImageArgument(path, ImageAccess::kWrite, ImageNeed::kRawSectors, options.open_file, options.trust);
  if (!image) return image.error();
  auto journal = OpenJournalAndRecover(*image, options.open_file, notices);
  if (!journal) return journal.error();
  return Ok();
}

ImageEdit::~ImageEdit() {
  if (!finished_) static_cast<void>(RollBack());
}

Status ImageEdit::StartRecord() {
  if (writer_ || !options_.save_undo) return Ok();
  if (!journal_) {
    auto created = UndoJournal::Create(UndoJournalPath(image_->path()), options_.open_file);
    if (!created) return created.error();
    journal_.emplace(std::move(*created));
  }
  auto identity = image_->file().Identity();
  if (!identity) return identity.error();
  before_ = journal_->newest();
  auto started = JournalWriter::Start(*journal_, options_.command_line, static_cast<std::int64_t>(std::time(nullptr)),
                                      old_size_, *identity, RealPathText(image_->path()));
  if (!started) return started.error();
  writer_.emplace(std::move(*started));
  return Ok();
}

Status ImageEdit::SaveOld(std::uint64_t offset, std::span<const std::uint8_t> old) {
  if (!options_.save_undo) return Ok();
  const std::uint64_t end = std::min(offset + old.size(), old_size_);
  std::uint64_t at = offset;
  while (at < end) {
    // Skip what this edit saved before: the first save holds the bytes before the edit.
    auto saved = saved_.upper_bound(at);
    if (saved != saved_.begin() && std::prev(saved)->second > at) {
      at = std::prev(saved)->second;
      continue;
    }
    const std::uint64_t gap_end = saved == saved_.end() ? end : std::min(end, saved->first);
    if (Status started = StartRecord(); !started) return started;
    const auto piece = old.subspan(static_cast<std::size_t>(at - offset), static_cast<std::size_t>(gap_end - at));
    if (Status journaled = writer_->SaveOldBytes(at, piece); !journaled) return journaled;
    MarkSaved(at, gap_end);
    at = gap_end;
  }
  return Ok();
}

Status ImageEdit::SaveWritten(std::uint64_t offset, std::span<const std::uint8_t> written) {
  if (!options_.save_undo || written.empty()) return Ok();
  if (Status started = StartRecord(); !started) return started;
  return writer_->SaveWritten(offset, written);
}

void ImageEdit::MarkSaved(std::uint64_t start, std::uint64_t stop) {
  // Merged with every range it overlaps or touches.
  auto range = saved_.upper_bound(start);
  if (range != saved_.begin() && std::prev(range)->second >= start) --range;
  while (range != saved_.end() && range->first <= stop) {
    start = std::min(start, range->first);
    stop = std::max(stop, range->second);
    range = saved_.erase(range);
  }
  saved_[start] = stop;
}

bool ImageEdit::IsSaved(std::uint64_t start, std::uint64_t stop) const {
  if (start >= stop) return true;
  auto range = saved_.upper_bound(start);
  if (range == saved_.begin()) return false;
  --range;
  return range->first <= start && range->second >= stop;
}

Status ImageEdit::RollBack() {
  finished_ = true;
  if (!writer_) return Ok();
  if (!image_written_) return DropRecord();
  auto record = journal_->ReadNewest();
  if (!record) return record.error();
  if (record->start != writer_->start()) return Ok();
  writer_.reset();
  // This process wrote every range of the record and holds the image: its old bytes go
  // back even where a failed write left a piece half written.
  auto restored = RestoreRecord(*journal_, *record, *image_, /*force=*/true);
  if (!restored) return restored.error();
  return Ok();
}

Status ImageEdit::DropRecord() {
  const std::uint64_t start = writer_->start();
  writer_.reset();
  // The slot may already name the record: it names the one before again.
  Status cut = journal_->WriteSlot(before_.kind == NewestRecord::Kind::Complete ? before_.start : 0,
                                   before_.kind == NewestRecord::Kind::Complete ? before_.length : 0,
                                   before_.kind == NewestRecord::Kind::Complete ? before_.sequence : 0);
  if (cut) cut = journal_->CutTo(start);
  if (cut && start == journal::FileHeaderLayout::kBytes) {
    // The journal was made for this edit alone: an empty one says no more than none.
    const std::filesystem::path path = journal_->path();
    journal_.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return cut;
}

Status ImageEdit::BeforeImageWrite() {
  // The first flush also points the journal's slot at the record.
  if (writer_) {
    if (Status flushed = writer_->Flush(); !flushed) return flushed;
  }
  image_written_ = true;
  return Ok();
}

void ImageEdit::AfterImageWrite(std::uint64_t offset, std::uint64_t length) {
  image_->NoteWrittenUpTo(offset + length);
  // Written out while the next chunk is built, so the flush at the end is short.
  image_->file().StartWriteback(offset, length);
}

Status ImageEdit::Cancel() {
  if (finished_) return Ok();
  return RollBack();
}

Status ImageEdit::Abandon(const Error& error) {
  std::string outcome = "; nothing was changed";
  if (Status restored = RollBack(); !restored) {
    outcome = "; the image may be partly written: the next kessa command on it rolls the edit back (the roll-back failed: " +
              restored.error().detail + ")";
  }
  return MakeError(error.code, error.detail + outcome);
}

Status ImageEdit::WriteSectorChunk(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from,
                                   bool keep_existing) {
  const std::uint64_t offset = SectorOffset(lba);
  const std::span<std::uint8_t> raw = raw_.First(std::size_t{count} * Layout::kSectorBytes);
  std::size_t existing = 0;
  if (offset < image_->size()) {
    auto got = image_->file().ReadAt(offset, raw);
    if (!got) return got.error();
    existing = *got;
  }
  old_.assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(existing));
  // A write past the old end needs the record too, for the old size.
  if (Status started = StartRecord(); !started) return started;
  const std::size_t kept = keep_existing ? KeptBytes(lba, image_->sector_count(), existing) : 0;
  const auto build = [&](std::uint32_t begin, std::uint32_t end) {
    BuildSectors(raw, from, lba, begin, end, kept, options_.keep_tails);
  };
  // Each sector's tail depends on that sector alone, so a chunk's tails are shared out
  // over the cores; the bytes written are the same however many there are.
  if (options_.keep_tails) {
    build(0, count);
  } else {
    Workers(count).Run(count, build);
  }
  return WriteChangedRuns(offset, raw, old_);
}

Status ImageEdit::WriteChangedRuns(std::uint64_t offset, std::span<const std::uint8_t> raw,
                                   std::span<const std::uint8_t> old) {
  // Runs of sectors whose bytes change (a sector past the old bytes always does): only
  // they are journaled and written, so an edit of a few bytes saves a few sectors.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t at = 0; at < raw.size(); at += Layout::kSectorBytes) {
    const std::size_t bytes = std::min(Layout::kSectorBytes, raw.size() - at);
    const bool same = at + bytes <= old.size() && std::memcmp(raw.data() + at, old.data() + at, bytes) == 0;
    if (same) continue;
    if (!runs.empty() && runs.back().second == at) {
      runs.back().second = at + bytes;
    } else {
      runs.emplace_back(at, at + bytes);
    }
  }
  for (const auto& [begin, end] : runs) {
    const auto saved = old.subspan(std::min(begin, old.size()), std::min(end, old.size()) - std::min(begin, old.size()));
    if (Status journaled = SaveOld(offset + begin, saved); !journaled) return journaled;
    if (Status journaled = SaveWritten(offset + begin, raw.subspan(begin, end - begin)); !journaled) return journaled;
  }
  if (runs.empty()) return Ok();
  if (Status ready = BeforeImageWrite(); !ready) return ready;
  for (const auto& [begin, end] : runs) {
    if (Status written = image_->file().WriteAt(offset + begin, raw.subspan(begin, end - begin)); !written) return written;
    AfterImageWrite(offset + begin, end - begin);
  }
  return Ok();
}

Status ImageEdit::WriteUserData(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  if (!image_->geometry().raw_mode2()) return Mode1WriteRefusal(image_->path());
  if (std::uint64_t{lba} + count > (std::uint64_t{1} << 32) ||
      from.size() != std::uint64_t{count} * Layout::kUserDataBytes) {
    return MakeError(ErrorCode::OutOfRange,
                     SectorRunText(lba, count) + ": outside the image's addresses, or not the data given");
  }
  // Sectors are kept (headers, tails) when the area starts inside the image, as the
  // sector operations do; an area from the end on is appended whole.
  const bool keep_existing = lba < image_->sector_count();
  for (std::uint32_t first = 0; first < count; first += kSectorsPerChunk) {
    const std::uint32_t run = std::min(kSectorsPerChunk, count - first);
    const auto data = from.subspan(std::size_t{first} * Layout::kUserDataBytes, std::size_t{run} * Layout::kUserDataBytes);
    if (Status written = WriteSectorChunk(lba + first, run, data, keep_existing); !written) {
      return Abandon(MakeError(written.error().code, SectorRunText(lba, count) + ": " + written.error().detail));
    }
  }
  return Ok();
}

Status ImageEdit::WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) {
  const RawRun run{offset, from};
  return WriteRawRuns(std::span(&run, 1));
}

namespace {

// The runs as disjoint runs in rising order, with the bytes of later runs where they
// overlap earlier ones; those that overlap none are viewed where they are, the others
// composed in composed.
std::vector<RawRun> DisjointRuns(std::span<const RawRun> runs, std::vector<std::uint8_t>& composed) {
  std::vector<std::size_t> order(runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return runs[a].offset < runs[b].offset; });
  // Clusters of runs that overlap, each one range [begin, end) covered without a gap.
  struct Cluster {
    std::uint64_t begin, end;
    std::size_t first, count;  // in order
  };
  std::vector<Cluster> clusters;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const RawRun& run = runs[order[k]];
    if (run.bytes.empty()) continue;
    const std::uint64_t end = run.offset + run.bytes.size();
    if (!clusters.empty() && run.offset < clusters.back().end) {
      clusters.back().end = std::max(clusters.back().end, end);
      ++clusters.back().count;
    } else {
      clusters.push_back({run.offset, end, k, 1});
    }
  }
  std::size_t composed_bytes = 0;
  for (const Cluster& cluster : clusters) {
    if (cluster.count > 1) composed_bytes += static_cast<std::size_t>(cluster.end - cluster.begin);
  }
  composed.assign(composed_bytes, 0);
  std::vector<RawRun> disjoint;
  std::size_t at = 0;
  for (const Cluster& cluster : clusters) {
    if (cluster.count == 1) {
      disjoint.push_back(runs[order[cluster.first]]);
      continue;
    }
    const auto bytes = std::span(composed).subspan(at, static_cast<std::size_t>(cluster.end - cluster.begin));
    // The cluster's runs in the order given: the later wins.
    std::vector<std::size_t> members(order.begin() + static_cast<std::ptrdiff_t>(cluster.first),
                                     order.begin() + static_cast<std::ptrdiff_t>(cluster.first + cluster.count));
    std::sort(members.begin(), members.end());
    for (const std::size_t i : members) {
      std::copy(runs[i].bytes.begin(), runs[i].bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(runs[i].offset - cluster.begin));
    }
    disjoint.push_back({cluster.begin, bytes});
    at += bytes.size();
  }
  return disjoint;
}

}  // namespace

Status ImageEdit::WriteRawRuns(std::span<const RawRun> given) {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  // Each byte is written once: a piece torn by a kill then holds its old bytes or those
  // its one checksum names.
  std::vector<std::uint8_t> composed;
  const std::vector<RawRun> runs = DisjointRuns(given, composed);
  if (runs.empty()) return Ok();
  // Every run is journaled (its old bytes, unless saved ahead, and the checksums of what
  // it writes) before the journal's one flush; only then does the image change.
  Status ready = StartRecord();
  for (std::size_t i = 0; ready && i < runs.size(); ++i) ready = SaveOldOf(runs[i].offset, runs[i].bytes.size());
  if (ready) ready = SaveWrittenRuns(runs);
  if (ready) ready = BeforeImageWrite();
  if (!ready) return Abandon(ready.error());
  for (const RawRun& run : runs) {
    if (Status written = image_->file().WriteAt(run.offset, run.bytes); !written) return Abandon(written.error());
    AfterImageWrite(run.offset, run.bytes.size());
  }
  return Ok();
}

Status ImageEdit::SaveWrittenRuns(std::span<const RawRun> runs) {
  if (!options_.save_undo || !writer_) return Ok();
  // One entry for each piece of at most a chunk, ending on the journal's checksum grid;
  // the checksums are taken on the edit's threads, the entries written in order.
  std::vector<RawRun> pieces;
  for (const RawRun& run : runs) {
    for (std::size_t done = 0; done < run.bytes.size();) {
      const std::uint64_t at = run.offset + done;
      const std::size_t step = std::min<std::size_t>(kRawChunkBytes - static_cast<std::size_t>(at % journal::kWrittenPieceBytes),
                                                     run.bytes.size() - done);
      pieces.push_back({at, run.bytes.subspan(done, step)});
      done += step;
    }
  }
  std::vector<std::vector<std::uint32_t>> checksums(pieces.size());
  const std::size_t per_task = std::max<std::size_t>(1, pieces.size() / 64);
  const Status summed = ForEachChunk((pieces.size() + per_task - 1) / per_task, [&](std::uint64_t task) {
    const std::size_t first = static_cast<std::size_t>(task) * per_task;
    for (std::size_t i = first; i < std::min(pieces.size(), first + per_task); ++i) {
      JournalWriter::PieceChecksums(pieces[i].offset, pieces[i].bytes, checksums[i]);
    }
    return Ok();
  });
  if (!summed) return summed;
  std::vector<std::uint8_t> entries;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    JournalWriter::EncodeWrittenChecksums(writer_->journal().seed(), pieces[i].offset, pieces[i].bytes.size(),
                                          checksums[i], entries);
  }
  return writer_->AppendEntries(entries);
}

Status ImageEdit::SaveOldOf(std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t end = std::min(offset + length, old_size_);
  if (!options_.save_undo || IsSaved(offset, end)) return Ok();
  for (std::uint64_t at = offset; at < end; at += kRawChunkBytes) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(kRawChunkBytes, end - at));
    auto got = image_->file().ReadAt(at, raw_.First(step));
    if (!got) return got.error();
    if (Status saved = SaveOld(at, raw_.First(*got)); !saved) return saved;
  }
  return Ok();
}

Result<bool> ImageEdit::Prepare(Lba lba, std::uint64_t count) {
  return SaveRange(SectorOffset(lba), count * Layout::kSectorBytes);
}

Status ImageEdit::SaveAhead(std::uint64_t offset, std::uint64_t length) {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  // Only what this edit has not saved yet: bytes it may have written since are not old.
  const std::uint64_t end = std::min(offset + length, old_size_);
  for (std::uint64_t at = offset; at < end;) {
    auto next = saved_.upper_bound(at);
    if (next != saved_.begin() && std::prev(next)->second > at) {
      at = std::prev(next)->second;
      continue;
    }
    const std::uint64_t gap_end = next == saved_.end() ? end : std::min(end, next->first);
    auto saved = SaveRange(at, gap_end - at);
    if (!saved) return saved.error();
    at = gap_end;
  }
  return Ok();
}

Result<bool> ImageEdit::SaveRange(std::uint64_t begin, std::uint64_t length) {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  if (Status started = StartRecord(); !started) return Abandon(started.error()).error();
  const std::uint64_t end = std::min(begin + length, old_size_);
  if (begin >= end) return false;
  const std::uint32_t seed = writer_ ? writer_->journal().seed() : 0;
  // Chunks are read and turned into journal entries on several threads, and the entries
  // written in the order of their chunks, so the journal is the same as from one thread.
  // Bytes this edit saved before are saved again; restoring goes backwards, so the first
  // save still wins.
  const std::uint64_t sectors = (end - begin + Layout::kSectorBytes - 1) / Layout::kSectorBytes;
  const std::size_t chunk_bytes = std::size_t{SectorsPerSharedChunk(sectors)} * Layout::kSectorBytes;
  const std::uint64_t chunks = (end - begin + chunk_bytes - 1) / chunk_bytes;
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> holds_data{false};
  std::mutex mutex;
  std::condition_variable turn_changed;
  std::uint64_t turn = 0;  // the chunk whose entries are written next
  std::optional<Error> failure;
  const auto work = [&] {
    const std::span<std::uint8_t> raw = raw_scratch.First(chunk_bytes);
    std::vector<std::uint8_t>& entries = entry_scratch;
    for (std::uint64_t index; (index = next.fetch_add(1)) < chunks;) {
      const std::uint64_t offset = begin + index * chunk_bytes;
      const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_bytes, end - offset));
      entries.clear();
      auto got = image_->file().ReadAt(offset, raw.first(step));
      if (got) {
        const auto old = raw.first(*got);
        if (HoldsUserData(old)) holds_data = true;
        if (options_.save_undo) JournalWriter::EncodeOldBytes(seed, offset, old, entries);
      }
      // Every chunk waits for its turn, even after a failure, so none waits for ever.
      std::unique_lock lock(mutex);
      turn_changed.wait(lock, [&] { return turn == index; });
      const std::uint64_t appended_at = writer_ ? writer_->end() : 0;
      bool appended = false;
      if (!failure) {
        Status written = !got ? Status(got.error()) : writer_ ? writer_->AppendEntries(entries) : Ok();
        if (!written) failure = written.error();
        appended = written.ok();
      }
      ++turn;
      lock.unlock();
      turn_changed.notify_all();
      // Large entries go to the disk while the next are made, so the flush is short;
      // outside the turn, as starting the writeback may wait.
      if (appended && entries.size() >= kWritebackBytes) {
        writer_->file().StartWriteback(appended_at, entries.size());
      }
    }
  };
  if (chunks > 1 && image_->file().AllowsConcurrentAccess()) {
    Workers(chunks).RunOnAll(work);
  } else {
    work();
  }
  if (failure) return Abandon(*failure).error();
  MarkSaved(begin, end);
  return holds_data.load();
}

// A chunk of WriteUserDataFrom: its sectors read from the source and built on the image's
// old ones, ready to be written at offset.
struct BuiltChunk {
  std::uint64_t offset = 0;
  std::span<std::uint8_t> sectors;
};

Status ImageEdit::WriteUserDataFrom(Lba lba, std::uint32_t count, const UserDataSource& source,
                                    bool concurrent_source) {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  if (!image_->geometry().raw_mode2()) return Mode1WriteRefusal(image_->path());
  const std::uint64_t begin = SectorOffset(lba);
  const std::uint64_t end = SectorOffset(lba) + std::uint64_t{count} * Layout::kSectorBytes;
  // Chunks go on several threads at once only when nothing of them needs saving first:
  // the journal is written in order, by one thread.
  if (!concurrent_source || !image_->file().AllowsConcurrentAccess() || count < 64 ||
      !IsSaved(begin, std::min(end, old_size_)) || std::uint64_t{lba} + count > (std::uint64_t{1} << 32)) {
    return SectorWriter::WriteUserDataFrom(lba, count, source, concurrent_source);
  }
  const std::uint32_t per_chunk = SectorsPerSharedChunk(count);
  Status ready = StartRecord();
  if (ready) ready = SaveWrittenAhead(lba, count, source, per_chunk);
  if (ready) ready = BeforeImageWrite();
  if (!ready) return Abandon(ready.error());
  const Status written = ForEachBuiltChunk(lba, count, source, per_chunk, [&](std::uint32_t, const BuiltChunk& chunk) {
    Status done = image_->file().WriteAt(chunk.offset, chunk.sectors);
    if (done) image_->file().StartWriteback(chunk.offset, chunk.sectors.size());
    return done;
  });
  if (!written) {
    return Abandon(MakeError(written.error().code, SectorRunText(lba, count) + ": " + written.error().detail));
  }
  image_->NoteWrittenUpTo(end);
  return Ok();
}

Status ImageEdit::SaveWrittenAhead(Lba lba, std::uint32_t count, const UserDataSource& source,
                                   std::uint32_t per_chunk) {
  if (!writer_) return Ok();
  // The chunks are built once to learn their checksums, which must be on the disk before
  // the image changes, and once more to be written: that costs less than holding them.
  const std::uint32_t chunks = (count + per_chunk - 1) / per_chunk;
  std::vector<std::vector<std::uint32_t>> checksums(chunks);
  std::vector<std::uint64_t> offsets(chunks), lengths(chunks);
  Status built = ForEachBuiltChunk(lba, count, source, per_chunk, [&](std::uint32_t index, const BuiltChunk& chunk) {
    JournalWriter::PieceChecksums(chunk.offset, chunk.sectors, checksums[index]);
    offsets[index] = chunk.offset;
    lengths[index] = chunk.sectors.size();
    return Ok();
  });
  if (!built) return built;
  std::vector<std::uint8_t> entries;
  for (std::uint32_t i = 0; i < chunks; ++i) {
    JournalWriter::EncodeWrittenChecksums(writer_->journal().seed(), offsets[i], lengths[i], checksums[i], entries);
  }
  return writer_->AppendEntries(entries);
}

Status ImageEdit::ForEachBuiltChunk(Lba lba, std::uint32_t count, const UserDataSource& source, std::uint32_t per_chunk,
                                    const std::function<Status(std::uint32_t, const BuiltChunk&)>& use) {
  const auto old_sectors = image_->sector_count();
  const std::uint64_t image_size = image_->size();
  const std::uint32_t chunks = (count + per_chunk - 1) / per_chunk;
  std::atomic<std::uint32_t> next{0};
  std::mutex mutex;
  std::optional<std::pair<std::uint32_t, Error>> failure;  // of the first chunk that failed
  const auto work = [&] {
    const std::span<std::uint8_t> data = data_scratch.First(std::size_t{per_chunk} * Layout::kUserDataBytes);
    const std::span<std::uint8_t> raw = raw_scratch.First(std::size_t{per_chunk} * Layout::kSectorBytes);
    for (std::uint32_t index; (index = next.fetch_add(1)) < chunks;) {
      const std::uint32_t first = index * per_chunk;
      const std::uint32_t run = std::min(per_chunk, count - first);
      const Lba at = lba + first;
      const std::uint64_t offset = SectorOffset(at);
      const auto user = data.first(std::size_t{run} * Layout::kUserDataBytes);
      const auto sectors = raw.first(std::size_t{run} * Layout::kSectorBytes);
      Status done = source(first, user);
      std::size_t existing = 0;
      if (done && offset < image_size) {
        auto got = image_->file().ReadAt(offset, sectors);
        if (got) existing = *got;
        if (!got) done = got.error();
      }
      if (done) {
        BuildSectors(sectors, user, at, 0, run, KeptBytes(at, old_sectors, existing), options_.keep_tails);
        done = use(index, BuiltChunk{offset, sectors});
      }
      if (!done) {
        std::lock_guard lock(mutex);
        if (!failure || index < failure->first) failure.emplace(index, done.error());
        next = chunks;  // no chunk is begun after a failure
      }
    }
  };
  Workers(chunks).RunOnAll(work);
  if (failure) return failure->second;
  return Ok();
}

void ImageEdit::BoundJournal() {
  if (!journal_ || journal_->size() <= options_.journal_limit) return;
  auto dropped = journal_->KeepNewest(options_.journal_limit / 2);
  const std::string name = toolkit::PathText(journal_->path());
  journal_.reset();
  if (!dropped) {
    notices_ << "kessa: " << name << " has grown past " << LimitText(options_.journal_limit)
             << " and could not be shortened (" << dropped.error().detail << ")\n";
  } else if (*dropped > 0) {
    notices_ << "kessa: dropped the " << *dropped << (*dropped == 1 ? " oldest recorded edit" : " oldest recorded edits")
             << " from " << name << " (it keeps at most " << LimitText(options_.journal_limit)
             << "); they can no longer be undone\n";
  }
}

namespace {

// A fingerprint of a chunk's changed ranges, checked between the passes (FNV-1a).
std::uint64_t Fingerprint(std::span<const ChunkRange> ranges) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const ChunkRange& range : ranges) {
    for (const std::uint64_t value : {std::uint64_t{range.begin}, std::uint64_t{range.end}}) {
      hash = (hash ^ value) * 0x100000001B3u;
    }
  }
  return hash ^ ranges.size();
}

// The writes of a chunk's changed ranges: changes less than a sector apart go out as one
// write, with the unchanged bytes between them as they were.
std::vector<std::pair<std::size_t, std::size_t>> WriteGroups(std::span<const ChunkRange> changed) {
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  for (std::size_t r = 0; r < changed.size();) {
    std::size_t end = r + 1;
    while (end < changed.size() && changed[end].begin <= changed[end - 1].end + Layout::kSectorBytes) ++end;
    groups.emplace_back(changed[r].begin, changed[end - 1].end);
    r = end;
  }
  return groups;
}

// Whether a change of the sector at sector_at lies in its edges (first 24, last 280 bytes).
bool InSectorEdges(const ChunkRange& range, std::size_t sector_at) {
  using Edges = journal::SectorEdgesLayout;
  return range.end <= sector_at + Edges::kHeadBytes ||
         (range.begin >= sector_at + Edges::kTailAt && range.end <= sector_at + Edges::kSectorBytes);
}

// Entries saving the old bytes of a chunk's changed ranges only: runs of sectors changed in
// their edges alone as one entry of their edges, other changes (touching ones together)
// as their bytes. The bytes between changes are written as they were.
void EncodeChangedOldBytes(std::uint32_t seed, std::uint64_t offset, std::span<const std::uint8_t> old,
                           std::span<const ChunkRange> changed, std::vector<std::uint8_t>& entries) {
  std::size_t run_from = 0, run_to = 0;  // sectors [run_from, run_to) of a run of edge changes
  const auto close_run = [&] {
    if (run_to > run_from) {
      const auto bytes = old.subspan(run_from * Layout::kSectorBytes, (run_to - run_from) * Layout::kSectorBytes);
      JournalWriter::EncodeOldSectorEdges(seed, offset + run_from * Layout::kSectorBytes, bytes, entries);
    }
    run_from = run_to = 0;
  };
  for (std::size_t r = 0; r < changed.size();) {
    // The changes of one sector, when they lie in its edges.
    const std::size_t sector = changed[r].begin / Layout::kSectorBytes;
    const std::size_t sector_at = sector * Layout::kSectorBytes;
    std::size_t end = r;
    while (end < changed.size() && changed[end].begin < sector_at + Layout::kSectorBytes &&
           changed[end].end <= sector_at + Layout::kSectorBytes && InSectorEdges(changed[end], sector_at)) {
      ++end;
    }
    if (end > r && (end == changed.size() || changed[end].begin >= sector_at + Layout::kSectorBytes)) {
      if (run_to != sector || run_to == run_from) {
        close_run();
        run_from = sector;
      }
      run_to = sector + 1;
      r = end;
      continue;
    }
    close_run();
    end = r + 1;
    while (end < changed.size() && changed[end].begin == changed[end - 1].end) ++end;
    const std::size_t from = changed[r].begin, to = changed[end - 1].end;
    JournalWriter::EncodeOldBytes(seed, offset + from, old.subspan(from, to - from), entries);
    r = end;
  }
  close_run();
}

// Ranges must rise, lie inside the chunk and not be empty.
bool WellFormed(std::span<const ChunkRange> ranges, std::size_t chunk_bytes) {
  std::size_t after = 0;
  for (const ChunkRange& range : ranges) {
    if (range.begin < after || range.begin >= range.end || range.end > chunk_bytes) return false;
    after = range.end;
  }
  return true;
}

}  // namespace

Status ImageEdit::ForEachChunk(std::uint64_t count, const std::function<Status(std::uint64_t)>& work) {
  std::atomic<std::uint64_t> next{0};
  std::mutex mutex;
  std::optional<std::pair<std::uint64_t, Error>> failure;
  const auto take = [&] {
    for (std::uint64_t index; (index = next.fetch_add(1)) < count;) {
      if (Status done = work(index); !done) {
        std::lock_guard lock(mutex);
        if (!failure || index < failure->first) failure.emplace(index, done.error());
        next = count;
      }
    }
  };
  if (count > 1 && image_->file().AllowsConcurrentAccess()) {
    Workers(count).RunOnAll(take);
  } else {
    take();
  }
  if (failure) return failure->second;
  return Ok();
}

Status ImageEdit::RewriteSectors(std::span<const SectorRange> runs, const SectorRewrite& rewrite) {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  const std::vector<SectorRange> chunks = SplitIntoChunks(runs);
  for (const SectorRange& chunk : chunks) {
    if ((chunk.last + 1) * Layout::kSectorBytes > old_size_) {
      return MakeError(ErrorCode::OutOfRange, SectorRunText(chunk.first, chunk.count()) +
                                                  (chunk.count() == 1 ? " is not inside the image" : " are not all inside the image"));
    }
  }
  if (chunks.empty()) return Ok();
  if (Status started = StartRecord(); !started) return Abandon(started.error());
  const std::uint32_t seed = writer_ ? writer_->journal().seed() : 0;
  std::vector<std::uint64_t> fingerprints(chunks.size());
  const auto rewritten = [&](std::uint64_t index, std::span<std::uint8_t> raw, std::vector<ChunkRange>& changed) -> Status {
    changed.clear();
    if (Status made = rewrite(static_cast<Lba>(chunks[index].first), raw, changed); !made) return made;
    if (!WellFormed(changed, raw.size())) {
      return MakeError(ErrorCode::OutOfRange, "a rewrite of sector " + std::to_string(chunks[index].first) +
                                                  " named bytes outside its chunk");
    }
    return Ok();
  };

  // First pass: the old bytes of every range that changes, journaled in chunk order.
  std::mutex mutex;
  std::condition_variable turn_changed;
  std::uint64_t turn = 0;
  bool journal_failed = false;
  Status journaled = ForEachChunk(chunks.size(), [&](std::uint64_t index) -> Status {
    const SectorRange& chunk = chunks[index];
    const std::size_t bytes = static_cast<std::size_t>(chunk.count()) * Layout::kSectorBytes;
    const std::span<std::uint8_t> raw = raw_scratch.First(bytes);
    const std::span<std::uint8_t> old = data_scratch.First(bytes);
    static thread_local std::vector<ChunkRange> changed;
    std::vector<std::uint8_t>& entries = entry_scratch;
    entries.clear();
    Status made = ReadWholeSectors(image_->file(), static_cast<Lba>(chunk.first), old);
    if (made) {
      std::memcpy(raw.data(), old.data(), bytes);
      made = rewritten(index, raw, changed);
    }
    if (made) {
      fingerprints[index] = Fingerprint(changed);
      // What the second pass writes, journaled: each group's old bytes and the checksums
      // of its new ones.
      const std::uint64_t offset = chunk.first * Layout::kSectorBytes;
      if (writer_) {
        EncodeChangedOldBytes(seed, offset, old, changed, entries);
        for (const auto& [from, to] : WriteGroups(changed)) {
          JournalWriter::EncodeWritten(seed, offset + from, raw.subspan(from, to - from), entries);
        }
      }
    }
    // Every chunk taken waits for its turn, even after a failure, so none waits for ever.
    std::unique_lock lock(mutex);
    turn_changed.wait(lock, [&] { return turn == index; });
    const std::uint64_t appended_at = writer_ ? writer_->end() : 0;
    if (made && !journal_failed && writer_) made = writer_->AppendEntries(entries);
    if (!made) journal_failed = true;
    ++turn;
    lock.unlock();
    turn_changed.notify_all();
    if (made && writer_ && entries.size() >= kWritebackBytes) writer_->file().StartWriteback(appended_at, entries.size());
    return made;
  });
  if (!journaled) return Abandon(journaled.error());
  if (Status ready = BeforeImageWrite(); !ready) return Abandon(ready.error());

  // Second pass: the same changes, written where they are; changes less than a sector
  // apart go out as one write, with the unchanged bytes between them as they were.
  Status written = ForEachChunk(chunks.size(), [&](std::uint64_t index) -> Status {
    const SectorRange& chunk = chunks[index];
    const std::span<std::uint8_t> raw = raw_scratch.First(static_cast<std::size_t>(chunk.count()) * Layout::kSectorBytes);
    static thread_local std::vector<ChunkRange> changed;
    if (Status read = ReadWholeSectors(image_->file(), static_cast<Lba>(chunk.first), raw); !read) return read;
    if (Status made = rewritten(index, raw, changed); !made) return made;
    if (Fingerprint(changed) != fingerprints[index]) {
      return MakeError(ErrorCode::Refused, "sectors from " + std::to_string(chunk.first) +
                                               " changed between the two passes of the rewrite");
    }
    const std::uint64_t offset = chunk.first * Layout::kSectorBytes;
    for (const auto& [from, to] : WriteGroups(changed)) {
      if (Status put = image_->file().WriteAt(offset + from, raw.subspan(from, to - from)); !put) return put;
    }
    if (!changed.empty()) {
      image_->file().StartWriteback(offset + changed.front().begin, changed.back().end - changed.front().begin);
    }
    return Ok();
  });
  if (!written) return Abandon(written.error());
  return Ok();
}

SectorWorkers& ImageEdit::Workers(std::uint64_t pieces) {
  // No more threads than pieces of work: starting one costs more than a small piece.
  const std::uint64_t further_pieces = std::max<std::uint64_t>(pieces, 1) - 1;
  const auto wanted = static_cast<unsigned>(std::min<std::uint64_t>(SectorWorkers::HelpersForThisMachine(), further_pieces));
  if (!workers_ || workers_->helpers() < wanted) workers_ = std::make_unique<SectorWorkers>(wanted);
  return *workers_;
}

Status ImageEdit::Commit() {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  // The image must be on disk before its record says the edit is complete.
  Status done = image_->file().Flush();
  if (done && writer_) done = writer_->MarkDone(image_->size());
  if (!done) return Abandon(done.error());
  finished_ = true;
  writer_.reset();
  BoundJournal();
  return Ok();
}

}  // namespace disc
