// An edit of an image by a kessa command: the image held exclusively, each change saved
// to the undo journal beside it before it is made, Form 1 tails kept valid.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "disc/image/sector_writer.h"
#include "disc/journal/undo_journal.h"
#include "disc/opener/image_opener.h"
#include "disc/sectors/sector_workers.h"
#include "toolkit/aligned_buffer.h"
#include "toolkit/command_line.h"

namespace disc {

// The undo journal keeps at most this many bytes: the oldest records are dropped (and
// said so) when an edit takes it past this, down to half of it.
constexpr std::uint64_t kUndoJournalLimit = std::uint64_t{1} << 30;

// The option of every writing command that saves nothing for undo, and its help line:
// what saving costs, so a scripted build from a fresh copy can skip it.
constexpr toolkit::cli::KnownOption kNoUndoOption{"--no-undo", ""};
constexpr const char* kNoUndoHelp =
    "  --no-undo  save nothing for kessa undo (by default IMAGE.kessa-undo gets the old bytes of\n"
    "             every sector the edit changes: as much free disk as the data overwritten, and\n"
    "             about as long again to write; the journal keeps at most 1 GiB); a journal\n"
    "             already there is dropped, since its edits could no longer be undone safely\n";

struct EditOptions {
  std::string command_line;         // recorded with the undo record
  bool keep_tails = false;          // write as the windows do: headers and tails kept
  toolkit::FileOpener open_file{};  // how the image and its journal are opened (tests)
  ImageTrust trust = ImageTrust::kCheckContent;  // Begin and Recover: a file not told for an image
  bool save_undo = true;            // false: no undo record (the journal, if any, is dropped)
  std::uint64_t journal_limit = kUndoJournalLimit;  // past this the oldest records go
};


struct BuiltChunk;

class ImageEdit final : public SectorWriter {
 public:
  // Opens the image for writing, held exclusively until the edit ends. An unfinished
  // record of an interrupted earlier edit is rolled back first and reported on notices.
  static Result<std::unique_ptr<ImageEdit>> Begin(const std::filesystem::path& path, EditOptions options,
                                                  std::ostream& notices);
  // An edit of an image the caller has opened for writing (DiscImage::Open) and keeps
  // open while the edit lives; rolls back an interrupted earlier edit like Begin.
  static Result<std::unique_ptr<ImageEdit>> Attach(DiscImage& image, EditOptions options, std::ostream& notices);
  // Rolls back an interrupted earlier edit of the image at path, if there is one, before
  // a caller reads the image to plan its own edit.
  static Status Recover(const std::filesystem::path& path, const EditOptions& options, std::ostream& notices);

  // An edit that was not committed is rolled back as far as the journal allows.
  ~ImageEdit() override;
  ImageEdit(const ImageEdit&) = delete;
  ImageEdit& operator=(const ImageEdit&) = delete;

  DiscImage& image() override { return *image_; }
  // On a failed write the edit is rolled back at once, so the image is as it was.
  Status WriteUserData(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) override;
  Status WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) override;
  // Journals every run, flushes the journal once, then writes them; where runs overlap,
  // the later one's bytes are written.
  Status WriteRawRuns(std::span<const RawRun> runs) override;
  // After Prepare of the area, its chunks are read, built and written on several threads.
  Status WriteUserDataFrom(Lba lba, std::uint32_t count, const UserDataSource& source,
                           bool concurrent_source) override;
  // On several threads, in two passes over the chunks: the first finds each chunk's
  // changes and journals the old bytes of exactly those ranges (flushed once), the second
  // makes them again and writes them. Fails, rolled back, when the passes disagree.
  Status RewriteSectors(std::span<const SectorRange> runs, const SectorRewrite& rewrite) override;
  // Marks the edit complete; an edit never committed is rolled back by the next one.
  Status Commit();
  // Saves the old bytes of count sectors from lba in the journal, flushed once before the
  // image's first change, so the writes into them that follow need no journal write of
  // their own. Says whether any of those sectors holds user data (bytes other than zero),
  // so that a caller can still refuse: nothing of the image has changed yet.
  Result<bool> Prepare(Lba lba, std::uint64_t count);
  // Prepare for any byte range (the answer about data left out), saving only what this
  // edit has not saved before.
  Status SaveAhead(std::uint64_t offset, std::uint64_t length) override;

  // Ends the edit without committing it: every change is rolled back now. Fails (and
  // leaves the rollback to the next edit) only when the image or journal cannot be written.
  Status Cancel();

  // Bytes this edit has added to the journal.
  std::uint64_t journal_bytes() const { return writer_ ? writer_->bytes_written() : 0; }

 private:
  ImageEdit(std::optional<DiscImage> owned, DiscImage* image, EditOptions options,
            std::optional<UndoJournal> journal, std::ostream& notices);
  static Result<std::unique_ptr<ImageEdit>> Make(std::optional<DiscImage> owned, DiscImage* image,
                                                 EditOptions options, std::ostream& notices);

  // Writes this edit's record header once, before the image's first change.
  Status StartRecord();
  Status WriteSectorChunk(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from, bool keep_existing);
  // Journals the bytes of [offset, offset + old.size()) that lie inside the old image and
  // were not saved before by this edit.
  Status SaveOld(std::uint64_t offset, std::span<const std::uint8_t> old);
  // Journals the old bytes of [offset, offset + length) not saved before, read from the image.
  Status SaveOldOf(std::uint64_t offset, std::uint64_t length);
  // Journals the checksums of what the runs are about to write.
  Status SaveWrittenRuns(std::span<const RawRun> runs);
  // Journals the checksums of what is about to be written at offset.
  Status SaveWritten(std::uint64_t offset, std::span<const std::uint8_t> written);
  // Writes the changed runs of whole sectors of raw (from offset), old being the bytes
  // they replace, each journaled first.
  Status WriteChangedRuns(std::uint64_t offset, std::span<const std::uint8_t> raw, std::span<const std::uint8_t> old);
  // Journals the checksums of the sectors WriteUserDataFrom will write, built once ahead.
  Status SaveWrittenAhead(Lba lba, std::uint32_t count, const UserDataSource& source, std::uint32_t per_chunk);
  // Drops the oldest records when the journal has grown past its limit.
  void BoundJournal();
  // Reads and builds the chunks of a WriteUserDataFrom on several threads, handing each
  // to use (from those threads); stops at the first failure.
  Status ForEachBuiltChunk(Lba lba, std::uint32_t count, const UserDataSource& source, std::uint32_t per_chunk,
                           const std::function<Status(std::uint32_t, const BuiltChunk&)>& use);
  // Journals the old bytes of [begin, begin + length) on several threads, unflushed; says
  // whether the sectors there hold user data (begin at a sector boundary).
  Result<bool> SaveRange(std::uint64_t begin, std::uint64_t length);
  void MarkSaved(std::uint64_t start, std::uint64_t stop);
  bool IsSaved(std::uint64_t start, std::uint64_t stop) const;
  SectorWorkers& Workers(std::uint64_t pieces);
  // Calls work(index) for every index below count on the edit's threads, none begun after
  // one fails; the error of the lowest index that failed.
  Status ForEachChunk(std::uint64_t count, const std::function<Status(std::uint64_t)>& work);
  // Turns a failed write into a rolled-back edit and says which happened.
  Status Abandon(const Error& error);
  Status RollBack();
  // Cuts off this edit's record when the image was never written, instead of restoring.
  Status DropRecord();
  // The journal on the disk before the image changes; the image told to follow soon.
  Status BeforeImageWrite();
  void AfterImageWrite(std::uint64_t offset, std::uint64_t length);

  std::optional<DiscImage> owned_;
  DiscImage* image_;
  EditOptions options_;
  std::ostream& notices_;
  std::uint64_t old_size_;
  std::optional<UndoJournal> journal_;            // the image's journal, once there is one
  std::optional<JournalWriter> writer_;           // this edit's record, from its first entry on
  NewestRecord before_;                           // the newest record before this edit's
  std::map<std::uint64_t, std::uint64_t> saved_;  // image byte ranges already journaled, start to end
  toolkit::AlignedBuffer raw_;                    // one chunk of raw sectors
  std::vector<std::uint8_t> old_;                 // its bytes before the write
  std::unique_ptr<SectorWorkers> workers_;        // build tails, from the first chunk on
  bool image_written_ = false;                    // a write into the image has begun
  bool finished_ = false;                         // committed or rolled back
};

}  // namespace disc
