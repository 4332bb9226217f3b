/*
 * Classifies a run of sectors, spreading the reads over several threads, and condenses the
 * verdicts into counts and ranges. The public entry points differ in how the image is reached:
 * through one shared file, or through a handle that each thread opens for itself. They meet in
 * RunCheck, which sizes the verdict vector up front and lets the threads take fixed chunks from an
 * atomic counter. Each chunk fills its own slots of that vector, so verdicts need no lock. A
 * failed read or open replaces the whole result with an error.
 */
#include "disc/sectors/sector_verify.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "disc/sectors/sector_workers.h"
#include "toolkit/aligned_buffer.h"

namespace disc {
namespace {

using Layout = RawSectorLayout;

// Sectors read at once by a thread: about 1.2 MB, small enough to spread a disc over many
// threads, large enough that a read costs little beside checking what it brought.
constexpr std::uint32_t kChunkSectors = 512;

// The result is at least 1, even where hardware_concurrency() reports 0, and at most one thread
// per chunk. The inner max keeps the clamp's bounds in order when there are no chunks.
unsigned ThreadsFor(const VerifyOptions& options, std::uint32_t chunks) {
  unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
  return std::clamp<unsigned>(threads, 1, std::max<std::uint32_t>(chunks, 1));
}

// Shared by the threads of one run: the next chunk to take, the shared file or the path
// each thread opens, the first error.
class ChunkedCheck {
 public:
  // Exactly one of shared and open_reader is non-null. The chunk count rounds up: 1025 verdicts
  // give (1025 + 511) / 512 = 3 chunks, the last holding one sector.
  ChunkedCheck(File* shared, const ReaderOpener* open_reader, Lba first, std::span<SectorVerdict> verdicts)
      : shared_(shared), open_reader_(open_reader), first_(first), verdicts_(verdicts),
        chunks_(static_cast<std::uint32_t>((verdicts.size() + kChunkSectors - 1) / kChunkSectors)) {}

  std::uint32_t chunks() const { return chunks_; }

  // Takes chunks until none is left or a read fails; the calling thread tells progress.
  void Work(const std::function<void(std::uint64_t)>* progress = nullptr) {
    std::unique_ptr<File> own;
    if (open_reader_ != nullptr) {
      auto opened = (*open_reader_)();
      if (!opened) {
        std::lock_guard lock(mutex_);
        // An open failure belongs to no chunk; filed under chunk 0 it outranks read errors of
        // later chunks.
        Fail(0, opened.error());
        return;
      }
      own = std::move(*opened);
    }
    toolkit::AlignedBuffer buffer(std::size_t{kChunkSectors} * Layout::kSectorBytes);
    for (;;) {
      // Threads that find nothing left still advance the counter, so it ends above chunks_.
      const std::uint32_t chunk = next_.fetch_add(1);
      if (chunk >= chunks_ || failed_.load()) return;
      const std::uint32_t begin = chunk * kChunkSectors;
      const std::uint32_t run = std::min<std::uint32_t>(kChunkSectors, static_cast<std::uint32_t>(verdicts_.size()) - begin);
      const std::span<std::uint8_t> bytes = buffer.First(std::size_t{run} * Layout::kSectorBytes);
      if (!Read(own.get(), chunk, first_ + begin, bytes)) return;
      for (std::uint32_t i = 0; i < run; ++i) {
        const auto sector = bytes.subspan(std::size_t{i} * Layout::kSectorBytes).first<Layout::kSectorBytes>();
        verdicts_[begin + i] = ClassifySector(sector, first_ + begin + i);
      }
      // fetch_add returns the old total, so adding run counts this chunk too. The total includes
      // other threads' chunks, and the last value told can fall short of the full count while they
      // are still working.
      const std::uint64_t checked = checked_.fetch_add(run) + run;
      if (progress != nullptr && *progress) (*progress)(checked);
    }
  }

  // The error of the lowest chunk that failed, so that the report does not depend on timing.
  std::optional<Error> error() const { return error_; }

 private:
  bool Read(File* own, std::uint32_t chunk, Lba lba, std::span<std::uint8_t> bytes) {
    // Deferred, because a private handle or a file that allows overlapping reads needs the mutex
    // only to record an error. Otherwise it is held from before the read until return.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (own == nullptr && !shared_->AllowsConcurrentAccess()) lock.lock();
    auto got = (own != nullptr ? *own : *shared_).ReadAt(SectorOffset(lba), bytes);
    if (got && *got == bytes.size()) return true;
    if (!lock.owns_lock()) lock.lock();
    // The whole sectors that did arrive locate the end: 5000 bytes / 2352 = 2, so the message
    // names lba + 2.
    Fail(chunk, got ? MakeError(ErrorCode::ShortFile, "the image ends inside sector " +
                                                          std::to_string(lba + *got / Layout::kSectorBytes))
                    : got.error());
    return false;
  }

  // The caller must hold mutex_. For equal chunks the error recorded first stays.
  void Fail(std::uint32_t chunk, Error error) {
    if (!error_ || chunk < error_chunk_) {
      error_ = std::move(error);
      error_chunk_ = chunk;
    }
    // Atomic because Work polls it without the mutex before starting a chunk.
    failed_.store(true);
  }

  File* const shared_;                     // read one at a time, or
  const ReaderOpener* const open_reader_;  // called by each thread
  const Lba first_;
  const std::span<SectorVerdict> verdicts_;
  const std::uint32_t chunks_;
  std::atomic<std::uint32_t> next_{0};
  std::atomic<std::uint64_t> checked_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;  // guards the shared file (unless it allows overlapping reads) and the error
  std::optional<Error> error_;
  // Meaningful only once error_ is set.
  std::uint32_t error_chunk_ = 0;
};

// The value must be in the list: an absent one yields N, which is no valid index.
template <class T, std::size_t N>
std::size_t IndexOf(const std::array<T, N>& list, T value) {
  return static_cast<std::size_t>(std::find(list.begin(), list.end(), value) - list.begin());
}

Result<std::vector<SectorVerdict>> RunCheck(File* shared, const ReaderOpener* open_reader, Lba first,
                                            std::uint32_t count, const VerifyOptions& options) {
  // Summed in 64 bits so that it cannot wrap. Sector 4294967295 with a count of 1 passes; a count
  // of 2 is refused.
  if (std::uint64_t{first} + count > (std::uint64_t{1} << 32)) {
    return MakeError(ErrorCode::OutOfRange, "sectors past the last addressable one");
  }
  std::vector<SectorVerdict> verdicts(count);
  ChunkedCheck check(shared, open_reader, first, verdicts);
  // One less than the thread count, since the calling thread does a share of the work itself.
  SectorWorkers workers(ThreadsFor(options, check.chunks()) - 1);
  // The calling thread alone tells progress.
  const std::thread::id caller = std::this_thread::get_id();
  workers.RunOnAll([&] { check.Work(std::this_thread::get_id() == caller ? &options.progress : nullptr); });
  if (auto error = check.error()) return *error;
  return verdicts;
}

}  // namespace

Result<std::vector<SectorVerdict>> VerifySectors(File& file, Lba first, std::uint32_t count,
                                                 const VerifyOptions& options) {
  return RunCheck(&file, nullptr, first, count, options);
}

Result<std::vector<SectorVerdict>> VerifySectors(const std::filesystem::path& path, Lba first, std::uint32_t count,
                                                 const VerifyOptions& options) {
  // Capturing path by reference suffices, as the opener is used only until RunCheck returns.
  const ReaderOpener open_reader = [&path] { return toolkit::OpenFile(path, toolkit::FileAccess::ReadShared); };
  return RunCheck(nullptr, &open_reader, first, count, options);
}

Result<std::vector<SectorVerdict>> VerifySectors(const ReaderOpener& open_reader, Lba first, std::uint32_t count,
                                                 const VerifyOptions& options) {
  return RunCheck(nullptr, &open_reader, first, count, options);
}

std::uint64_t VerifySummary::CountOf(SectorClass kind) const { return per_class[IndexOf(kSectorClasses, kind)]; }

std::uint64_t VerifySummary::CountOf(SectorFault fault) const { return per_fault[IndexOf(kSectorFaults, fault)]; }

// A sector with two faults adds one to faulty but one to each of the two fault counts.
VerifySummary SummarizeVerdicts(Lba first, std::span<const SectorVerdict> verdicts) {
  VerifySummary summary;
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    const SectorVerdict& verdict = verdicts[i];
    ++summary.per_class[IndexOf(kSectorClasses, verdict.kind)];
    if (!verdict.faulty()) continue;
    ++summary.faulty;
    for (std::size_t f = 0; f < kSectorFaults.size(); ++f) {
      if (verdict.faults & kSectorFaults[f]) ++summary.per_fault[f];
    }
    const Lba lba = first + static_cast<Lba>(i);
    if (!summary.ranges.empty()) {
      FaultyRange& last = summary.ranges.back();
      // A range grows only over adjacent sectors with the same class and the same faults. If 10,
      // 11 and 13 fail alike and 12 is faultless, the ranges are 10 to 11 and 13 to 13.
      if (last.last + 1 == lba && last.kind == verdict.kind && last.faults == verdict.faults) {
        last.last = lba;
        continue;
      }
    }
    summary.ranges.push_back({{lba, lba}, verdict.kind, verdict.faults});
  }
  return summary;
}

}  // namespace disc
