/*
 * Streams a file's content out of the image and builds the text list of files by start sector. The
 * streaming hands ReadAhead a callback that loads a chunk of sectors and one that passes the bytes
 * on to the caller's sink, so an error from either side ends it.
 */
#include "disc/iso9660/iso9660_files.h"

#include <algorithm>

#include "disc/image/read_ahead.h"

namespace disc::iso {
namespace {

constexpr std::uint32_t kChunkSectors = 256;
constexpr std::size_t kSectorDigits = 6;

}  // namespace

Status ReadFileData(DiscImage& image, const VolumeEntry& entry, bool raw, const PieceSink& sink) {
  const std::size_t per_sector = raw ? kRawBodyBytes : RawSectorLayout::kUserDataBytes;
  // Rounds up: 600 sectors make 3 chunks, the last with 88 sectors. An empty file makes none, and
  // the sink is not called.
  const std::uint64_t chunks = (std::uint64_t{entry.sectors} + kChunkSectors - 1) / kChunkSectors;
  // Sized for whole raw sectors in both modes, as the raw path reads them complete before it
  // closes up the bodies.
  const auto chunk_bytes = std::size_t{std::min(entry.sectors, kChunkSectors)} * RawSectorLayout::kSectorBytes;
  // The next chunk is read while the sink takes the one before.
  const auto read = [&](std::uint64_t chunk, std::span<std::uint8_t> into) -> Result<std::size_t> {
    const auto done = static_cast<std::uint32_t>(chunk * kChunkSectors);
    const std::uint32_t run = std::min(kChunkSectors, entry.sectors - done);
    if (raw) {
      const std::span<std::uint8_t> bytes = into.first(std::size_t{run} * RawSectorLayout::kSectorBytes);
      auto got = image.file().ReadAt(SectorOffset(entry.lba + done), bytes);
      if (!got) return got.error();
      if (*got != bytes.size()) return MakeError(ErrorCode::ShortFile, "the image ends inside " + entry.path);
      for (std::uint32_t s = 0; s < run; ++s) {  // close up the bodies
        // Works in place from the front. Body s moves from s * 2352 + 16 down to s * 2336, so it
        // never overwrites a sector still to be moved.
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(s * RawSectorLayout::kSectorBytes + kRawBodyAt),
                    kRawBodyBytes, into.begin() + static_cast<std::ptrdiff_t>(s * kRawBodyBytes));
      }
      return std::size_t{run} * per_sector;
    }
    const std::span<std::uint8_t> bytes = into.first(std::size_t{run} * per_sector);
    if (Status got = ReadUserData(image, entry.lba + done, run, bytes); !got) return got.error();
    // Cuts the last piece at the file's data length, so the padding of its last sector is not
    // passed on.
    const std::uint64_t left = entry.size - std::uint64_t{done} * per_sector;
    return static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size()));
  };
  return ReadAhead(chunks, chunk_bytes, read,
                   [&](std::uint64_t, std::span<const std::uint8_t> piece) { return sink(piece); });
}

SectorList MakeSectorList(const Volume& volume, std::size_t max_lines, std::size_t max_characters) {
  std::vector<const VolumeEntry*> files;
  for (const VolumeEntry& entry : volume.entries) {
    if (entry.kind != FileKind::kDirectory) files.push_back(&entry);
  }
  std::stable_sort(files.begin(), files.end(), [](const VolumeEntry* a, const VolumeEntry* b) { return a->lba < b->lba; });
  SectorList list;
  list.files = files.size();
  std::size_t characters = 0;
  for (const VolumeEntry* entry : files) {
    std::string text = std::to_string(entry->lba);
    // Sector 22 becomes "000022", so that sorting by text gives the order by number.
    if (text.size() < kSectorDigits) text.insert(0, kSectorDigits - text.size(), '0');
    text += " " + entry->path;
    // Stops at the first line that does not fit, even if a shorter one follows; list.files still
    // counts them all.
    if (list.lines.size() == max_lines || characters + text.size() + 2 > max_characters) break;
    list.lines.emplace_back(text.begin(), text.end());
    characters += text.size() + 2;
  }
  return list;
}

}  // namespace disc::iso
