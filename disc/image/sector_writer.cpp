#include "disc/image/sector_writer.h"

#include <algorithm>
#include <vector>

#include "toolkit/aligned_buffer.h"

namespace disc {

Status SectorWriter::WriteUserDataFrom(Lba lba, std::uint32_t count, const UserDataSource& source,
                                       bool /*concurrent_source*/) {
  std::vector<std::uint8_t> chunk(std::size_t{kSectorsPerChunk} * RawSectorLayout::kUserDataBytes);
  for (std::uint32_t first = 0; first < count; first += kSectorsPerChunk) {
    const std::uint32_t run = std::min(kSectorsPerChunk, count - first);
    const auto data = std::span(chunk).first(std::size_t{run} * RawSectorLayout::kUserDataBytes);
    if (Status read = source(first, data); !read) return read;
    if (Status written = WriteUserData(lba + first, run, data); !written) return written;
  }
  return Ok();
}

Status SectorWriter::WriteRawRuns(std::span<const RawRun> runs) {
  for (const RawRun& run : runs) {
    if (Status written = WriteRaw(run.offset, run.bytes); !written) return written;
  }
  return Ok();
}

std::vector<SectorRun> SplitIntoChunks(std::span<const SectorRun> runs) {
  std::vector<SectorRun> chunks;
  for (const SectorRun& run : runs) {
    for (std::uint32_t done = 0; done < run.count; done += SectorWriter::kSectorsPerChunk) {
      chunks.push_back({run.first + done, std::min(SectorWriter::kSectorsPerChunk, run.count - done)});
    }
  }
  return chunks;
}

Status SectorWriter::RewriteSectors(std::span<const SectorRun> runs, const SectorRewrite& rewrite) {
  toolkit::AlignedBuffer buffer;
  std::vector<ChunkRange> changed;
  for (const SectorRun& chunk : SplitIntoChunks(runs)) {
    const auto raw = buffer.First(std::size_t{chunk.count} * RawSectorLayout::kSectorBytes);
    if (Status read = ReadWholeSectors(image().file(), chunk.first, raw); !read) return read;
    changed.clear();
    if (Status rewritten = rewrite(chunk.first, raw, changed); !rewritten) return rewritten;
    for (const ChunkRange& range : changed) {
      const auto bytes = std::span<const std::uint8_t>(raw).subspan(range.begin, range.end - range.begin);
      if (Status written = WriteRaw(SectorOffset(chunk.first) + range.begin, bytes); !written) return written;
    }
  }
  return Ok();
}

Status DirectWriter::WriteUserData(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) {
  if (lba >= image_.sector_count()) return AppendSectors(image_, lba, count, from);
  return disc::WriteUserData(image_, lba, count, from);
}

Status DirectWriter::WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) {
  if (Status written = image_.file().WriteAt(offset, from); !written) return written;
  image_.NoteWrittenUpTo(offset + from.size());
  return image_.file().Flush();
}

}  // namespace disc
