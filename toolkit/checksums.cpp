/*
 * Computes the chosen checksums of a file in a single pass over it. ChecksumFile builds one
 * consumer per wanted checksum, starts a thread for each, then reads the file on the calling
 * thread through ReadInto. A PieceRing carries the pieces across: its mutex guards the counters
 * and flags, while the bytes themselves are filled and hashed outside the lock. An error from the
 * reader or a consumer is recorded in the ring, which wakes and stops the others. Digests are
 * finished after the threads have joined.
 */
#include "toolkit/checksums.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace toolkit {

std::string HexText(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    // High digit first: 0x3A becomes "3a".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string HexText(const std::string& digest) {
  // The characters are viewed as unsigned bytes, so 0xF0 shifts down to index 15 and not to a
  // negative one.
  return HexText(std::span(reinterpret_cast<const std::uint8_t*>(digest.data()), digest.size()));
}

namespace {

// Pieces read at a time, and how many are in flight between the reader and the checksums.
constexpr std::size_t kPieceBytes = 4u << 20;
// Each ring allocates all its buffers up front, 4 x 4 MiB = 16 MiB.
constexpr std::size_t kPiecesInFlight = 4;

using Consumer = std::function<Status(std::span<const std::uint8_t>)>;

// One reader fills a ring of pieces; each consumer runs on its own thread and takes every
// piece in order. A piece is refilled only when every consumer is done with it.
class PieceRing {
 public:
  explicit PieceRing(std::size_t consumers)
      : buffers_(kPiecesInFlight, std::vector<std::uint8_t>(kPieceBytes)), lengths_(kPiecesInFlight),
        pending_(kPiecesInFlight, 0), consumers_(consumers) {}

  // The buffer for piece k, once every consumer has released it; nothing after a failure.
  std::vector<std::uint8_t>* AwaitFree(std::uint64_t k) {
    std::unique_lock lock(mutex_);
    // Piece 4 shares slot 0 with piece 0, so it waits here until the count of piece 0 is back to
    // zero.
    changed_.wait(lock, [&] { return failed_ || pending_[k % kPiecesInFlight] == 0; });
    // The caller may fill the slot without the lock: its count is zero and published_ does not
    // cover k yet, so no consumer looks at it.
    return failed_ ? nullptr : &buffers_[k % kPiecesInFlight];
  }
  void Publish(std::uint64_t k, std::size_t length) {
    std::lock_guard lock(mutex_);
    lengths_[k % kPiecesInFlight] = length;
    // Set under the same lock as published_, so no consumer can decrement the count before it
    // holds the full number.
    pending_[k % kPiecesInFlight] = consumers_;
    published_ = k + 1;
    changed_.notify_all();
  }
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  void Fail(Error error) {
    std::lock_guard lock(mutex_);
    // The first error is kept; a later one from another thread does not replace it.
    if (!failed_) error_ = std::move(error);
    failed_ = true;
    changed_.notify_all();
  }
  std::optional<Error> failure() {
    std::lock_guard lock(mutex_);
    return failed_ ? std::optional<Error>(error_) : std::nullopt;
  }

  // Runs consumer over every piece in order until the ring is closed and drained.
  void Consume(const Consumer& consumer) {
    for (std::uint64_t k = 0;; ++k) {
      std::span<const std::uint8_t> piece;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || published_ > k || closed_; });
        // Being closed is not enough to leave: with published_ at 3, a consumer at piece 1 still
        // takes pieces 1 and 2 and returns at k = 3.
        if (failed_ || published_ <= k) return;
        piece = std::span(buffers_[k % kPiecesInFlight]).first(lengths_[k % kPiecesInFlight]);
      }
      // Runs without the lock so that consumers work in parallel. The piece stays intact because
      // this consumer has not yet given up its share of pending_.
      if (Status done = consumer(piece); !done) {
        Fail(done.error());
        return;
      }
      std::lock_guard lock(mutex_);
      --pending_[k % kPiecesInFlight];
      changed_.notify_all();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::vector<std::size_t> lengths_;
  std::vector<std::size_t> pending_;
  std::size_t consumers_;
  std::uint64_t published_ = 0;
  bool closed_ = false;
  bool failed_ = false;
  Error error_{ErrorCode::ReadFailed, {}};
};

// Reads size bytes of file into the ring, piece by piece.
void ReadInto(PieceRing& ring, File& file, std::uint64_t size, const ChecksumProgress& progress) {
  std::uint64_t k = 0;
  for (std::uint64_t at = 0; at < size; at += kPieceBytes, ++k) {
    std::vector<std::uint8_t>* buffer = ring.AwaitFree(k);
    if (buffer == nullptr) return;
    // The last piece may be short: 10 MiB is read as 4, 4 and 2 MiB.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, size - at));
    auto got = file.ReadAt(at, std::span(*buffer).first(want));
    if (!got) return ring.Fail(got.error());
    if (*got != want) return ring.Fail(MakeError(ErrorCode::ShortFile, "the file ended while it was read"));
    ring.Publish(k, want);
    if (progress) progress(at + want, size);
  }
  ring.Close();
}

}  // namespace

Result<FileChecksums> ChecksumFile(File& file, std::uint64_t size, ChecksumSet which, const ChecksumProgress& progress) {
  FileChecksums sums;
  std::optional<Hash> md5, sha1;
  std::vector<Consumer> consumers;
  if (which.crc32) {
    consumers.push_back([&](std::span<const std::uint8_t> piece) {
      sums.crc32 = Crc32Update(sums.crc32, piece);
      return Ok();
    });
  }
  for (auto [wanted, kind, hash] : {std::tuple{which.md5, HashKind::kMd5, &md5}, std::tuple{which.sha1, HashKind::kSha1, &sha1}}) {
    if (!wanted) continue;
    auto started = Hash::Start(kind);
    if (!started) return started.error();
    hash->emplace(std::move(*started));
    consumers.push_back([hash](std::span<const std::uint8_t> piece) { return (*hash)->Update(piece); });
  }
  PieceRing ring(consumers.size());
  {
    // The threads join at the end of this scope, so the code after it reads sums and the hashes
    // without a lock. The ring and the consumers are declared outside because the threads refer to
    // them.
    std::vector<std::jthread> threads;
    try {
      for (const Consumer& consumer : consumers) threads.emplace_back([&ring, &consumer] { ring.Consume(consumer); });
    } catch (const std::system_error&) {
      // Wakes the threads that did start; without it they would wait for a piece forever and the
      // join would never end.
      ring.Fail(MakeError(ErrorCode::Refused, "cannot start the checksum threads"));
    }
    // With no checksum chosen both sizes are 0 and the file is still read, so a short file is
    // still reported.
    if (threads.size() == consumers.size()) ReadInto(ring, file, size, progress);
  }
  if (auto failed = ring.failure()) return *failed;
  for (auto [hash, into] : {std::pair{&md5, &sums.md5}, std::pair{&sha1, &sums.sha1}}) {
    if (!*hash) continue;
    auto digest = (*hash)->Finish();
    if (!digest) return digest.error();
    *into = std::move(*digest);
  }
  return sums;
}

}  // namespace toolkit
