// Where an engine's writes into an image go: straight into the file, as the windows
// write (headers and tails kept), or through an edit that journals and refreshes them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "disc/image/disc_image.h"
#include "disc/image/sector_range.h"

namespace disc {

// Fills into with the user data of the sectors from first on (counted from the start of
// the area), as many as into holds (x 2048 bytes), zero-padded; fails to stop the write.
using UserDataSource = std::function<Status(std::uint64_t first, std::span<std::uint8_t> into)>;

// Bytes [begin, end) of a chunk, counted from its first byte.
struct ChunkRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Raw bytes to be written at an image offset.
struct RawRun {
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes;
};

// The runs cut into chunks of at most SectorWriter::kSectorsPerChunk sectors, in order.
std::vector<SectorRange> SplitIntoChunks(std::span<const SectorRange> runs);

// Changes the raw sectors of a chunk from lba in memory, whole sectors that lie inside
// the image, and appends the byte ranges it changed to changed, in rising order. It may
// be called on several threads at once, and more than once for the same chunk: it must
// make the same changes to the same bytes every time.
using SectorRewrite =
    std::function<Status(Lba lba, std::span<std::uint8_t> raw, std::vector<ChunkRange>& changed)>;

class SectorWriter {
 public:
  virtual ~SectorWriter() = default;
  // The image being written; reads go to it directly.
  virtual DiscImage& image() = 0;
  // Overwrites the user data of count sectors from lba with from (count x 2048 bytes);
  // sectors past the end of the image are appended.
  virtual Status WriteUserData(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) = 0;
  // Writes raw image bytes at offset (headers, tails, patches); the image grows as needed.
  virtual Status WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) = 0;
  // WriteRaw of each run in order, as one step: an edit journals them all, then flushes
  // its journal once before the first of them changes the image.
  virtual Status WriteRawRuns(std::span<const RawRun> runs);
  // Says that [offset, offset + length) is about to be written: an edit saves its old
  // bytes now, in one go, so the writes that follow need no undo step of their own.
  virtual Status SaveAhead(std::uint64_t /*offset*/, std::uint64_t /*length*/) { return Ok(); }
  // WriteUserData of count sectors from lba whose data source gives a chunk at a time,
  // so that no more than a chunk is held; a writer may call source from several threads
  // at once when concurrent_source says it may.
  virtual Status WriteUserDataFrom(Lba lba, std::uint32_t count, const UserDataSource& source,
                                   bool concurrent_source);
  // Rewrites sectors in place, chunk by chunk (none larger than kSectorsPerChunk, none
  // across two runs): each chunk is read, given to rewrite, and only the ranges it
  // changed are written. The runs lie inside the image, in rising order.
  virtual Status RewriteSectors(std::span<const SectorRange> runs, const SectorRewrite& rewrite);

  // Sectors a chunk of WriteUserDataFrom holds.
  static constexpr std::uint32_t kSectorsPerChunk = 256;
};

// Writes exactly as the sector operations do: existing headers and tails kept, appended
// sectors with zero header and tail.
class DirectWriter final : public SectorWriter {
 public:
  explicit DirectWriter(DiscImage& image) : image_(image) {}
  DiscImage& image() override { return image_; }
  Status WriteUserData(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) override;
  Status WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) override;

 private:
  DiscImage& image_;
};

}  // namespace disc
