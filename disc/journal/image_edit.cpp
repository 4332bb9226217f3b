#include "disc/journal/image_edit.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <vector>

#include "disc/image/sector_run_text.h"
#include "disc/journal/record_text.h"
#include "disc/opener/image_opener.h"
#include "disc/sectors/sector_ecc.h"
#include "toolkit/aligned_buffer.h"

namespace disc {
namespace {

using Layout = RawSectorLayout;
using L = Mode2Form1Layout;

// Raw bytes per read, journal entry and write (and step of WriteRaw): bounded memory
// whatever the area.
constexpr std::size_t kRawChunkBytes = std::size_t{SectorWriter::kSectorsPerChunk} * Layout::kSectorBytes;
constexpr std::uint8_t kSubmodeForm2 = 0x20;
// Journal entries at least this large are handed to the disk as soon as they are written.
constexpr std::size_t kWritebackBytes = std::size_t{64} << 10;

constexpr std::array<std::uint8_t, L::kSyncBytes> kSync{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// A Mode 2 Form 1 sector by its sync, mode byte and submode: its tail is refreshed.
bool IsForm1Sector(std::span<const std::uint8_t> sector) {
  return std::equal(kSync.begin(), kSync.end(), sector.begin()) && sector[L::kHeaderAt + 3] == L::kMode &&
         (sector[L::kSubheaderAt + 2] & kSubmodeForm2) == 0;
}

// Rolls back the last record of the image's journal when it is unfinished or half
// undone, and says so; returns where a new record may start.
Result<std::uint64_t> RollBackInterrupted(DiscImage& image, const toolkit::FileOpener& opener,
                                          std::ostream& notices) {
  const std::filesystem::path path = UndoJournalPath(image.path());
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) return std::uint64_t{0};
  auto journal = toolkit::OpenFileWith(opener, path, toolkit::FileAccess::ReadWriteCreate);
  if (!journal) return journal.error();
  auto records = ReadJournalRecords(**journal);
  if (!records) return records.error();
  if (records->empty()) return std::uint64_t{0};
  const JournalRecord& last = records->back();
  if (last.state == RecordState::Complete) return last.end;
  if (Status restored = RestoreRecord(**journal, last, image); !restored) {
    return MakeError(restored.error().code, "cannot roll back the interrupted edit of " +
                                                toolkit::PathText(image.path()) + ": " + restored.error().detail);
  }
  notices << "kessa: " << toolkit::PathText(image.path()) << ": "
          << (last.state == RecordState::Undoing ? "finished the interrupted undo of " : "rolled back the interrupted edit ")
          << RecordText(last) << '\n';
  return last.start;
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

ImageEdit::ImageEdit(std::optional<DiscImage> owned, DiscImage* image, EditOptions options, std::uint64_t journal_end)
    : owned_(std::move(owned)),
      image_(owned_ ? &*owned_ : image),
      options_(std::move(options)),
      old_size_(image_->size()),
      journal_end_(journal_end) {}

Result<std::unique_ptr<ImageEdit>> ImageEdit::Make(std::optional<DiscImage> owned, DiscImage* image,
                                                   EditOptions options, std::ostream& notices) {
  DiscImage& target = owned ? *owned : *image;
  if (!target.geometry().raw()) return IsoImageRefusal(target.source() ? target.source()->named : target.path());
  auto journal_end = RollBackInterrupted(target, options.open_file, notices);
  if (!journal_end) return journal_end.error();
  return std::unique_ptr<ImageEdit>(new ImageEdit(std::move(owned), image, std::move(options), *journal_end));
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
  auto journal_end = RollBackInterrupted(*image, options.open_file, notices);
  if (!journal_end) return journal_end.error();
  return Ok();
}

ImageEdit::~ImageEdit() {
  if (!finished_) static_cast<void>(RollBack());
}

Status ImageEdit::StartRecord() {
  if (journal_) return Ok();
  const std::filesystem::path path = UndoJournalPath(image_->path());
  std::error_code unknown;
  journal_created_ = !std::filesystem::exists(path, unknown);
  auto file = toolkit::OpenFileWith(options_.open_file, path, toolkit::FileAccess::ReadWriteCreate);
  if (!file) return file.error();
  auto started = JournalWriter::Start(std::move(*file), journal_end_, options_.command_line,
                                      static_cast<std::int64_t>(std::time(nullptr)), old_size_);
  if (!started) return started.error();
  journal_.emplace(std::move(*started));
  return Ok();
}

Status ImageEdit::SaveOld(std::uint64_t offset, std::span<const std::uint8_t> old, bool flush) {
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
    if (Status journaled = journal_->SaveOldBytes(at, piece, flush); !journaled) return journaled;
    MarkSaved(at, gap_end);
    at = gap_end;
  }
  return Ok();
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
  if (!journal_) return Ok();
  if (!image_written_) return DropRecord();
  auto records = ReadJournalRecords(journal_->file());
  if (!records) return records.error();
  if (records->empty() || records->back().start != journal_->start()) return Ok();
  return RestoreRecord(journal_->file(), records->back(), *image_);
}

Status ImageEdit::DropRecord() {
  const std::uint64_t start = journal_->start();
  Status cut = journal_->file().Resize(start);
  journal_.reset();
  if (cut && start == 0) {
    // The journal was made for this edit alone: an empty one says no more than none.
    std::error_code ignored;
    std::filesystem::remove(UndoJournalPath(image_->path()), ignored);
  }
  return cut;
}

Status ImageEdit::BeforeImageWrite() {
  if (Status flushed = journal_->Flush(); !flushed) return flushed;
  if (journal_created_) {
    // A journal made by this edit must still be found after a crash.
    if (Status flushed = toolkit::FlushFolderOf(UndoJournalPath(image_->path())); !flushed) return flushed;
    journal_created_ = false;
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
  // The journal reuses the read that the write is built on; a write past the old end
  // needs the record too, for the old size.
  Status saved = StartRecord();
  if (saved) saved = SaveOld(offset, raw.first(existing));
  if (!saved) return saved;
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
  if (Status ready = BeforeImageWrite(); !ready) return ready;
  if (Status written = image_->file().WriteAt(offset, raw); !written) return written;
  AfterImageWrite(offset, raw.size());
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
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  for (std::size_t done = 0; done < from.size();) {
    const std::size_t step = std::min(kRawChunkBytes, from.size() - done);
    const std::uint64_t at = offset + done;
    std::size_t existing = 0;
    if (at < image_->size()) {
      auto got = image_->file().ReadAt(at, raw_.First(step));
      if (!got) return Abandon(got.error());
      existing = *got;
    }
    Status written = StartRecord();
    if (written) written = SaveOld(at, raw_.First(existing));
    if (written) written = BeforeImageWrite();
    if (written) written = image_->file().WriteAt(at, from.subspan(done, step));
    if (!written) return Abandon(written.error());
    AfterImageWrite(at, step);
    done += step;
  }
  return Ok();
}

Result<bool> ImageEdit::Prepare(Lba lba, std::uint64_t count) {
  return SaveRange(SectorOffset(lba), count * Layout::kSectorBytes);
}

Status ImageEdit::SaveAhead(std::uint64_t offset, std::uint64_t length) {
  auto saved = SaveRange(offset, length);
  if (!saved) return saved.error();
  return Ok();
}

Result<bool> ImageEdit::SaveRange(std::uint64_t begin, std::uint64_t length) {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  if (Status started = StartRecord(); !started) return Abandon(started.error()).error();
  const std::uint64_t end = std::min(begin + length, old_size_);
  if (begin >= end) return false;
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
        JournalWriter::EncodeOldBytes(offset, old, entries);
      }
      // Every chunk waits for its turn, even after a failure, so none waits for ever.
      std::unique_lock lock(mutex);
      turn_changed.wait(lock, [&] { return turn == index; });
      const std::uint64_t appended_at = journal_->end();
      bool appended = false;
      if (!failure) {
        Status written = got ? journal_->AppendEntries(entries, /*flush=*/false) : Status(got.error());
        if (!written) failure = written.error();
        appended = written.ok();
      }
      ++turn;
      lock.unlock();
      turn_changed.notify_all();
      // Large entries go to the disk while the next are made, so the flush is short;
      // outside the turn, as starting the writeback may wait.
      if (appended && entries.size() >= kWritebackBytes) {
        journal_->file().StartWriteback(appended_at, entries.size());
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
  Status ready = StartRecord();
  if (ready) ready = BeforeImageWrite();
  if (!ready) return Abandon(ready.error());
  const auto old_sectors = image_->sector_count();
  const std::uint64_t image_size = image_->size();
  const std::uint32_t per_chunk = SectorsPerSharedChunk(count);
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
        done = image_->file().WriteAt(offset, sectors);
        if (done) image_->file().StartWriteback(offset, sectors.size());
      }
      if (!done) {
        std::lock_guard lock(mutex);
        if (!failure || index < failure->first) failure.emplace(index, done.error());
        next = chunks;  // no chunk is begun after a failure
      }
    }
  };
  Workers(chunks).RunOnAll(work);
  if (failure) {
    return Abandon(MakeError(failure->second.code, SectorRunText(lba, count) + ": " + failure->second.detail));
  }
  image_->NoteWrittenUpTo(end);
  return Ok();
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

Status ImageEdit::RewriteSectors(std::span<const SectorRun> runs, const SectorRewrite& rewrite) {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  const std::vector<SectorRun> chunks = SplitIntoChunks(runs);
  for (const SectorRun& chunk : chunks) {
    if (SectorOffset(chunk.first) + std::uint64_t{chunk.count} * Layout::kSectorBytes > old_size_) {
      return MakeError(ErrorCode::OutOfRange, "sectors " + std::to_string(chunk.first) + " to " +
                                                  std::to_string(std::uint64_t{chunk.first} + chunk.count - 1) +
                                                  " are not all inside the image");
    }
  }
  if (chunks.empty()) return Ok();
  if (Status started = StartRecord(); !started) return Abandon(started.error());
  std::vector<std::uint64_t> fingerprints(chunks.size());
  const auto rewritten = [&](std::uint64_t index, std::span<std::uint8_t> raw, std::vector<ChunkRange>& changed) -> Status {
    changed.clear();
    if (Status made = rewrite(chunks[index].first, raw, changed); !made) return made;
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
    const SectorRun& chunk = chunks[index];
    const std::size_t bytes = std::size_t{chunk.count} * Layout::kSectorBytes;
    const std::span<std::uint8_t> raw = raw_scratch.First(bytes);
    const std::span<std::uint8_t> old = data_scratch.First(bytes);
    static thread_local std::vector<ChunkRange> changed;
    std::vector<std::uint8_t>& entries = entry_scratch;
    entries.clear();
    Status made = ReadWholeSectors(image_->file(), chunk.first, old);
    if (made) {
      std::memcpy(raw.data(), old.data(), bytes);
      made = rewritten(index, raw, changed);
    }
    if (made) {
      fingerprints[index] = Fingerprint(changed);
      for (const ChunkRange& range : changed) {
        JournalWriter::EncodeOldBytes(SectorOffset(chunk.first) + range.begin, old.subspan(range.begin, range.end - range.begin),
                                      entries);
      }
    }
    // Every chunk taken waits for its turn, even after a failure, so none waits for ever.
    std::unique_lock lock(mutex);
    turn_changed.wait(lock, [&] { return turn == index; });
    const std::uint64_t appended_at = journal_->end();
    if (made && !journal_failed) made = journal_->AppendEntries(entries, /*flush=*/false);
    if (!made) journal_failed = true;
    ++turn;
    lock.unlock();
    turn_changed.notify_all();
    if (made && entries.size() >= kWritebackBytes) journal_->file().StartWriteback(appended_at, entries.size());
    return made;
  });
  if (!journaled) return Abandon(journaled.error());
  if (Status ready = BeforeImageWrite(); !ready) return Abandon(ready.error());

  // Second pass: the same changes, written where they are; changes less than a sector
  // apart go out as one write, with the unchanged bytes between them as they were.
  Status written = ForEachChunk(chunks.size(), [&](std::uint64_t index) -> Status {
    const SectorRun& chunk = chunks[index];
    const std::span<std::uint8_t> raw = raw_scratch.First(std::size_t{chunk.count} * Layout::kSectorBytes);
    static thread_local std::vector<ChunkRange> changed;
    if (Status read = ReadWholeSectors(image_->file(), chunk.first, raw); !read) return read;
    if (Status made = rewritten(index, raw, changed); !made) return made;
    if (Fingerprint(changed) != fingerprints[index]) {
      return MakeError(ErrorCode::Refused, "sectors from " + std::to_string(chunk.first) +
                                               " changed between the two passes of the rewrite");
    }
    const std::uint64_t offset = SectorOffset(chunk.first);
    for (std::size_t r = 0; r < changed.size();) {
      std::size_t end = r + 1;
      while (end < changed.size() && changed[end].begin <= changed[end - 1].end + Layout::kSectorBytes) ++end;
      const std::size_t from = changed[r].begin;
      const std::size_t to = changed[end - 1].end;
      if (Status put = image_->file().WriteAt(offset + from, raw.subspan(from, to - from)); !put) return put;
      r = end;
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
  if (done && journal_) done = journal_->MarkDone(image_->size());
  if (!done) return Abandon(done.error());
  finished_ = true;
  return Ok();
}

}  // namespace disc
