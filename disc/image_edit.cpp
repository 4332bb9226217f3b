/*
 * Changes a disc image in place so that the change can be undone: the old bytes go to a journal
 * file before new ones are written over them. Starting an edit first rolls back a record that an
 * interrupted edit left behind. Writes then open a record on first need, save the old bytes and
 * write the image in chunks through one shared buffer. Commit flushes the image and marks the
 * record done; a failed write, Cancel or destruction without Commit restores the image from the
 * record. Once finished_ is set, further writes are refused.
 */
#include "disc/image_edit.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "disc/sector_ecc.h"

namespace disc {
namespace {

using Layout = RawSectorLayout;
using L = Mode2Form1Layout;

// Sectors per read, journal entry and write: bounded memory whatever the area.
constexpr std::uint32_t kSectorsPerChunk = 256;
// Raw bytes per step of WriteRaw.
constexpr std::size_t kRawChunkBytes = std::size_t{kSectorsPerChunk} * Layout::kSectorBytes;
constexpr std::uint8_t kSubmodeForm2 = 0x20;

constexpr std::array<std::uint8_t, L::kSyncBytes> kSync{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// A Mode 2 Form 1 sector by its sync, mode byte and submode: its tail is refreshed.
bool IsForm1Sector(std::span<const std::uint8_t> sector) {
  // The mode is the fourth header byte, after the three of the address, and the submode is the
  // third subheader byte. The sector must be a full raw one, as the fixed offsets are read without
  // a length check.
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
  // A finished record stays for a later undo, so the new one goes behind it.
  if (last.state == RecordState::Complete) return last.end;
  // A failure here stops the new edit before it begins, since its journal would otherwise save
  // half-changed bytes as the old ones.
  if (Status restored = RestoreRecord(**journal, last, image); !restored) {
    return MakeError(restored.error().code, "cannot roll back the interrupted edit of " +
                                                toolkit::PathText(image.path()) + ": " + restored.error().detail);
  }
  notices << "kessa: " << toolkit::PathText(image.path()) << ": "
          << (last.state == RecordState::Undoing ? "finished the interrupted undo of '" : "rolled back the interrupted edit '")
          << last.command_line << "' of " << JournalTimeText(last.time) << '\n';
  // The restored record is of no more use, so the next one is written over it.
  return last.start;
}

}  // namespace

// When the edit owns its image, image_ must point at the member owned_ and not at the argument,
// which has been moved from. old_size_ is taken after the rollback, so it is the size this edit
// has to restore.
ImageEdit::ImageEdit(std::optional<DiscImage> owned, DiscImage* image, EditOptions options, std::uint64_t journal_end)
    : owned_(std::move(owned)),
      image_(owned_ ? &*owned_ : image),
      options_(std::move(options)),
      old_size_(image_->size()),
      journal_end_(journal_end) {}

Result<std::unique_ptr<ImageEdit>> ImageEdit::Make(std::optional<DiscImage> owned, DiscImage* image,
                                                   EditOptions options, std::ostream& notices) {
  // Just one of owned and image is given. The reference is used only before owned is moved into
  // the new edit below.
  DiscImage& target = owned ? *owned : *image;
  auto journal_end = RollBackInterrupted(target, options.open_file, notices);
  if (!journal_end) return journal_end.error();
  return std::unique_ptr<ImageEdit>(new ImageEdit(std::move(owned), image, std::move(options), *journal_end));
}

Result<std::unique_ptr<ImageEdit>> ImageEdit::Begin(const std::filesystem::path& path, EditOptions options,
                                                    std::ostream& notices) {
  auto image = DiscImage::Open(path, options.open_file);
  if (!image) return image.error();
  return Make(std::move(*image), nullptr, std::move(options), notices);
}

// Only a pointer to the caller's image is kept, so the image must outlive the edit.
Result<std::unique_ptr<ImageEdit>> ImageEdit::Attach(DiscImage& image, EditOptions options, std::ostream& notices) {
  return Make(std::nullopt, &image, std::move(options), notices);
}

// Does the rollback that starting an edit would do, without starting one; an image with no
// interrupted record is left as it is.
Status ImageEdit::Recover(const std::filesystem::path& path, const EditOptions& options, std::ostream& notices) {
  auto image = DiscImage::Open(path, options.open_file);
  if (!image) return image.error();
  auto journal_end = RollBackInterrupted(*image, options.open_file, notices);
  if (!journal_end) return journal_end.error();
  return Ok();
}

ImageEdit::~ImageEdit() {
  // A destructor can't report a failure. If the restore fails, the record stays unfinished and the
  // next edit or Recover tries again.
  if (!finished_) static_cast<void>(RollBack());
}

// Opens the journal on the first change only, so an edit that writes nothing adds no record. Later
// calls return at once.
Status ImageEdit::StartRecord() {
  if (journal_) return Ok();
  auto file = toolkit::OpenFileWith(options_.open_file, UndoJournalPath(image_->path()),
                                    toolkit::FileAccess::ReadWriteCreate);
  if (!file) return file.error();
  auto started = JournalWriter::Start(std::move(*file), journal_end_, options_.command_line,
                                      static_cast<std::int64_t>(std::time(nullptr)), old_size_);
  if (!started) return started.error();
  journal_.emplace(std::move(*started));
  return Ok();
}

// Journals the parts of [offset, offset + old.size()) that saved_ does not cover yet. saved_ maps
// the start of each saved range to its end, one past the last byte, and its ranges neither overlap
// nor touch. With 0-100 and 200-300 saved, a call for 50-250 skips to 100, journals 100-200, joins
// all three into 0-300 and then skips to 300, which ends the loop.
Status ImageEdit::SaveOld(std::uint64_t offset, std::span<const std::uint8_t> old, bool flush) {
  // Bytes past the old end were put there by this edit and have no earlier content; restoring the
  // old size deals with them.
  const std::uint64_t end = std::min(offset + old.size(), old_size_);
  std::uint64_t at = offset;
  while (at < end) {
    // Skip what this edit saved before: the first save holds the bytes before the edit.
    auto saved = saved_.upper_bound(at);
    if (saved != saved_.begin() && std::prev(saved)->second > at) {
      at = std::prev(saved)->second;
      continue;
    }
    // The gap runs to the next saved range or to the end of the request, whichever comes first.
    const std::uint64_t gap_end = saved == saved_.end() ? end : std::min(end, saved->first);
    if (Status started = StartRecord(); !started) return started;
    const auto piece = old.subspan(static_cast<std::size_t>(at - offset), static_cast<std::size_t>(gap_end - at));
    // The range enters saved_ only after the journal took it, so a failed save is never treated as
    // covered.
    if (Status journaled = journal_->SaveOldBytes(at, piece, flush); !journaled) return journaled;
    // Record the range, merged with its neighbours.
    std::uint64_t start = at, stop = gap_end;
    // The range before joins if it ends exactly where this one starts; the one after, looked up
    // below, joins if it starts where this one stops.
    auto next = saved_.lower_bound(start);
    if (next != saved_.begin() && std::prev(next)->second == start) {
      start = std::prev(next)->first;
      saved_.erase(std::prev(next));
    }
    next = saved_.find(stop);
    if (next != saved_.end()) {
      stop = next->second;
      saved_.erase(next);
    }
    saved_[start] = stop;
    at = gap_end;
  }
  return Ok();
}

// Restores the image from this edit's record. finished_ is set first, so the edit counts as ended
// even if the restore fails and the destructor does not try a second time.
Status ImageEdit::RollBack() {
  finished_ = true;
  if (!journal_) return Ok();
  auto records = ReadJournalRecords(journal_->file());
  if (!records) return records.error();
  // Without this test a journal whose last record is not ours would have an earlier, completed
  // edit undone.
  if (records->empty() || records->back().start != journal_->start()) return Ok();
  return RestoreRecord(journal_->file(), records->back(), *image_);
}

// Harmless after Commit or an earlier rollback: it then returns success and changes nothing.
Status ImageEdit::Cancel() {
  if (finished_) return Ok();
  return RollBack();
}

// Ends the edit after a failure: rolls back and returns the first error, its code kept and its
// text extended by how the rollback went.
Status ImageEdit::Abandon(const Error& error) {
  std::string outcome = "; nothing was changed";
  if (Status restored = RollBack(); !restored) {
    outcome = "; the image is partly written and the next kessa command on it will restore it (" +
              restored.error().detail + ")";
  }
  return MakeError(error.code, error.detail + outcome);
}

// Reads the old sectors into raw_, journals them, lays the new user data over them and writes the
// result back in one piece. raw_ must already hold at least count sectors, and from must hold
// count sectors of user data.
Status ImageEdit::WriteSectorChunk(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from,
                                   bool keep_existing) {
  const std::uint64_t offset = SectorOffset(lba);
  const std::span<std::uint8_t> raw = std::span(raw_).first(std::size_t{count} * Layout::kSectorBytes);
  // Stays 0 for a chunk past the end, and is less than the chunk when the image ends inside it.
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
  const std::size_t kept = keep_existing ? existing : 0;
  // Clears what was not read, and everything when nothing is kept, so bytes from the previous
  // chunk can't leak into the image.
  std::fill(raw.begin() + static_cast<std::ptrdiff_t>(kept), raw.end(), std::uint8_t{0});
  for (std::uint32_t i = 0; i < count; ++i) {
    // With 4704 bytes kept and 2352 a sector, sectors 0 and 1 are old ones, and sector 2, starting
    // at 4704, is new.
    const auto sector = RawSectorSpan(raw.subspan(std::size_t{i} * Layout::kSectorBytes, Layout::kSectorBytes));
    // A sector past the end, or an all-zero one (a hole of a sparse image), is no sector
    // yet: it is made whole, as an appended one.
    const bool whole_new = std::size_t{i} * Layout::kSectorBytes >= kept ||
                           std::all_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b == 0; });
    const auto user = from.subspan(std::size_t{i} * Layout::kUserDataBytes, Layout::kUserDataBytes);
    std::copy(user.begin(), user.end(), sector.begin() + L::kUserDataAt);
    // With keep_tails even a new sector receives its user data alone; the rest of it stays zero.
    if (options_.keep_tails) continue;
    if (whole_new) {
      WriteSectorHeader(sector, lba + i, kSubmodeData);
      WriteSectorTail(sector);
    } else if (IsForm1Sector(sector)) {
      // The tail depends on the user data just replaced. Sectors that are not Form 1 keep the tail
      // they had.
      WriteSectorTail(sector);
    }
  }
  if (Status written = image_->file().WriteAt(offset, raw); !written) return written;
  image_->NoteWrittenUpTo(offset + raw.size());
  return Ok();
}

// Writes count sectors of user data from lba on. Bad arguments are refused before anything is
// touched and leave the edit open, while a failed write rolls back the whole edit, earlier calls
// included.
Status ImageEdit::WriteUserData(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  // The sum is made in 64 bits so it can't wrap: sector 4294967295 with a count of 1 just fits.
  if (std::uint64_t{lba} + count > (std::uint64_t{1} << 32) ||
      from.size() != std::uint64_t{count} * Layout::kUserDataBytes) {
    return MakeError(ErrorCode::OutOfRange, "sectors " + std::to_string(lba) + " to " +
                                                std::to_string(std::uint64_t{lba} + count - 1) +
                                                " do not fit the image's addresses or the data given");
  }
  // Sectors are kept (headers, tails) when the area starts inside the image, as the
  // sector operations do; an area from the end on is appended whole.
  const bool keep_existing = lba < image_->sector_count();
  raw_.resize(kRawChunkBytes);
  // 600 sectors go out as runs of 256, 256 and 88.
  for (std::uint32_t first = 0; first < count; first += kSectorsPerChunk) {
    const std::uint32_t run = std::min(kSectorsPerChunk, count - first);
    const auto data = from.subspan(std::size_t{first} * Layout::kUserDataBytes, std::size_t{run} * Layout::kUserDataBytes);
    if (Status written = WriteSectorChunk(lba + first, run, data, keep_existing); !written) {
      return Abandon(MakeError(written.error().code, "sectors " + std::to_string(lba) + " to " +
                                                         std::to_string(std::uint64_t{lba} + count - 1) + ": " +
                                                         written.error().detail));
    }
  }
  return Ok();
}

// Writes bytes as they are at any byte offset, with no header or tail refreshed. raw_ holds only
// the old bytes for the journal here.
Status ImageEdit::WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  raw_.resize(kRawChunkBytes);
  for (std::size_t done = 0; done < from.size();) {
    const std::size_t step = std::min(kRawChunkBytes, from.size() - done);
    const std::uint64_t at = offset + done;
    std::size_t existing = 0;
    if (at < image_->size()) {
      auto got = image_->file().ReadAt(at, std::span(raw_).first(step));
      if (!got) return Abandon(got.error());
      existing = *got;
    }
    // Needed even when nothing is there to save, because the record carries the old size to which
    // an appended write is cut back.
    Status written = StartRecord();
    if (written) written = SaveOld(at, std::span(raw_).first(existing));
    if (written) written = image_->file().WriteAt(at, from.subspan(done, step));
    if (!written) return Abandon(written.error());
    image_->NoteWrittenUpTo(at + step);
    done += step;
  }
  return Ok();
}

// Journals the old content of a whole area ahead of its writes. Later writes inside it find their
// ranges in saved_ and journal nothing more, so one flush at the end replaces one for each chunk.
Status ImageEdit::Prepare(Lba lba, std::uint64_t count) {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  if (Status started = StartRecord(); !started) return Abandon(started.error());
  raw_.resize(kRawChunkBytes);
  const std::uint64_t end = std::min(SectorOffset(lba) + count * Layout::kSectorBytes, old_size_);
  for (std::uint64_t offset = SectorOffset(lba); offset < end;) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(kRawChunkBytes, end - offset));
    auto got = image_->file().ReadAt(offset, std::span(raw_).first(step));
    if (!got) return Abandon(got.error());
    if (Status saved = SaveOld(offset, std::span(raw_).first(*got), /*flush=*/false); !saved) {
      return Abandon(saved.error());
    }
    // A short read means that no more old bytes can be had from the file.
    if (*got < step) break;
    offset += step;
  }
  // journal_ is set even if the loop saved nothing, as the record was started above. The old bytes
  // must be flushed before a write that relies on them.
  if (Status flushed = journal_->Flush(); !flushed) return Abandon(flushed.error());
  return Ok();
}

Status ImageEdit::Commit() {
  if (finished_) return MakeError(ErrorCode::Refused, "the edit has ended");
  // The image must be on disk before its record says the edit is complete.
  Status done = image_->file().Flush();
  // An edit that wrote nothing has no record to mark.
  if (done && journal_) done = journal_->MarkDone(image_->size());
  if (!done) return Abandon(done.error());
  // Set last, as this is what keeps the destructor from rolling the edit back.
  finished_ = true;
  return Ok();
}

}  // namespace disc
