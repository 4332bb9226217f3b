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

std::vector<SectorRange> SplitIntoChunks(std::span<const SectorRange> runs) {
  std::vector<SectorRange> chunks;
  for (const SectorRange& run : runs) {
    for (std::uint64_t done = 0; done < run.count(); done += SectorWriter::kSectorsPerChunk) {
      chunks.push_back(SectorRange::Run(run.first + done, std::min<std::uint64_t>(SectorWriter::kSectorsPerChunk, run.count() - done)));
    }
  }
  return chunks;
}

Status SectorWriter::RewriteSectors(std::span<const SectorRange> runs, const SectorRewrite& rewrite) {
  toolkit::AlignedBuffer buffer;
  std::vector<ChunkRange> changed;
  for (const SectorRange& chunk : SplitIntoChunks(runs)) {
    const auto lba = static_cast<Lba>(chunk.first);
    const auto raw = buffer.First(static_cast<std::size_t>(chunk.count()) * RawSectorLayout::kSectorBytes);
    if (Status read = ReadWholeSectors(image().file(), lba, raw); !read) return read;
    changed.clear();
    if (Status rewritten = rewrite(lba, raw, changed); !rewritten) return rewritten;
    for (const ChunkRange& range : changed) {
      const auto bytes = std::span<const std::uint8_t>(raw).subspan(range.begin, range.end - range.begin);
      if (Status written = WriteRaw(SectorOffset(lba) + range.begin, bytes); !written) return written;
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
