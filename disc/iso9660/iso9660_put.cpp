/*
 * Replaces one file's content in two steps. PlanPut settles the place, the size and the sectors to
 * clear, and refuses a request that breaks a rule; WritePut then carries the plan out through a
 * SectorWriter. The plan stores an index into the volume's entries, so both calls need the same
 * Volume, unchanged in between. WritePut writes the content first and the directory record after
 * it, so a failed content write leaves the record with its old extent and length.
 */
#include "disc/iso9660/iso9660_put.h"

#include <algorithm>
#include <vector>

#include "disc/image/sector_range.h"
#include "disc/iso9660/iso9660_record.h"
#include "disc/iso9660/volume_space.h"

namespace disc::iso {
namespace {

constexpr std::size_t kBlockBytes = RawSectorLayout::kUserDataBytes;
// Sectors read from the source and written in one go.
constexpr std::uint32_t kChunkSectors = 256;

Error Refused(const std::string& why) { return MakeError(ErrorCode::Refused, why); }

// The first extent other than the entry's own that shares a sector with [lba, lba + sectors).
std::optional<std::string> OverlapOf(const Volume& volume, std::size_t entry, Lba lba, std::uint64_t sectors) {
  // New content without bytes takes no sector, so no position can collide.
  if (sectors == 0) return std::nullopt;
  const std::uint64_t end = std::uint64_t{lba} + sectors;
  // Both ranges are half-open: content at 100 with 5 sectors ends at 105, so an extent starting at
  // 104 overlaps and one starting at 105 does not. The 64-bit ends keep the sums from wrapping
  // near the highest sector number.
  auto overlaps = [&](Lba first, std::uint64_t count) { return count > 0 && first < end && lba < first + count; };
  if (overlaps(0, kFirstPlaceableLba)) return SectorRunText(0, kFirstPlaceableLba);
  for (const ReservedExtent& reserved : volume.reserved) {
    if (overlaps(reserved.lba, reserved.sectors)) return "the " + reserved.what + " (" + SectorRunText(reserved.lba, reserved.sectors) + ")";
  }
  for (std::size_t i = 0; i < volume.entries.size(); ++i) {
    const VolumeEntry& other = volume.entries[i];
    // Skipping the file's own extent lets it be rewritten in place, or moved to sectors that
    // partly cover its old ones.
    if (i != entry && overlaps(other.lba, other.sectors)) {
      return std::string(other.kind == FileKind::kDirectory ? "the directory " : "the file ") + other.path + " (" +
             SectorRunText(other.lba, other.sectors) + ")";
    }
  }
  return std::nullopt;
}

// The file's own old extent counts too, so content put at the end lands behind its old copy. The
// clamp keeps the result in 32 bits; from the clamped value, PlanPut refuses a plan of even one
// sector.
Lba FirstSectorAfterEveryExtent(const Volume& volume) {
  std::uint64_t end = kFirstPlaceableLba;
  for (const ReservedExtent& reserved : volume.reserved) end = std::max<std::uint64_t>(end, std::uint64_t{reserved.lba} + reserved.sectors);
  for (const VolumeEntry& entry : volume.entries) end = std::max<std::uint64_t>(end, std::uint64_t{entry.lba} + entry.sectors);
  return static_cast<Lba>(std::min<std::uint64_t>(end, 0xFFFF'FFFFu));
}

// The zero buffer is one chunk at most and is reused: 600 sectors go out as runs of 256, 256 and
// 88. A count of 0 writes nothing.
Status ClearSectors(SectorWriter& writer, Lba lba, std::uint32_t count) {
  const std::vector<std::uint8_t> zeros(std::size_t{std::min(count, kChunkSectors)} * kBlockBytes, 0);
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t run = std::min(kChunkSectors, count - done);
    if (Status written = writer.WriteUserData(lba + done, run, std::span(zeros).first(std::size_t{run} * kBlockBytes)); !written) {
      return written;
    }
    done += run;
  }
  return Ok();
}

}  // namespace

Result<PutPlan> PlanPut(DiscImage& image, const Volume& volume, std::size_t entry, std::uint64_t size,
                        const std::optional<PutTarget>& target) {
  const VolumeEntry& file = volume.entries.at(entry);
  if (file.kind == FileKind::kDirectory) return Refused(file.path + " is a directory");
  if (file.kind == FileKind::kForm2) {
    return Refused(file.path + " is a Form 2 (XA) file; only Form 1 data can be put in its place");
  }
  if (size > 0xFFFF'FFFFu) return Refused("the new content has " + std::to_string(size) + " bytes, more than a data length holds");
  PutPlan plan;
  plan.entry = entry;
  plan.size = static_cast<std::uint32_t>(size);
  plan.sectors = static_cast<std::uint32_t>(SectorsFor(size));
  if (!target) {
    const std::uint64_t room = RoomOf(volume, entry, image.sector_count());
    if (plan.sectors > room) {
      return Refused(file.path + " needs " + std::to_string(plan.sectors) + " sectors but has room for " +
                     std::to_string(room) + " before the next extent (give --at LBA or --at end to move it)");
    }
    plan.in_place = true;
    plan.lba = file.lba;
    // A file shrinking from 10 sectors to 7 has 3 cleared. A moved file keeps cleared at 0, so its
    // old sectors are left as they are.
    plan.cleared = file.sectors > plan.sectors ? file.sectors - plan.sectors : 0;
  } else {
    plan.lba = target->end ? FirstSectorAfterEveryExtent(volume) : target->lba;
  }
  if (std::uint64_t{plan.lba} + plan.sectors > 0xFFFF'FFFFu) return Refused(SectorRunText(plan.lba, plan.sectors) + " would pass the last sector number");
  // This is needed in place as well: RoomOf looks only at extents starting after the file, so one
  // that starts at the same sector, or earlier and reaches into it, is found here.
  if (const auto overlap = OverlapOf(volume, entry, plan.lba, plan.sectors)) {
    return Refused(SectorRunText(plan.lba, plan.sectors) + " would overlap " + *overlap);
  }
  // The cleared sectors directly follow the new content, so one range covers both.
  auto has_data = AreaHasData(image, plan.lba, plan.sectors + plan.cleared);
  if (!has_data) return has_data.error();
  plan.area_has_data = *has_data;
  plan.volume_space = GrownVolumeSpace(volume, std::uint64_t{plan.lba} + plan.sectors);
  return plan;
}

Status WritePut(SectorWriter& writer, const Volume& volume, const PutPlan& plan, toolkit::File& source) {
  const VolumeEntry& file = volume.entries.at(plan.entry);
  // Every sector this writes is saved first, so an edit flushes its journal only once.
  Status saved = writer.SaveAhead(SectorOffset(plan.lba), (std::uint64_t{plan.sectors} + plan.cleared) * RawSectorLayout::kSectorBytes);
  if (saved) saved = writer.SaveAhead(SectorOffset(file.record_lba), RawSectorLayout::kSectorBytes);
  for (std::size_t i = 0; saved && plan.volume_space && i < volume.sized_descriptors.size(); ++i) {
    saved = writer.SaveAhead(SectorOffset(volume.sized_descriptors[i]), RawSectorLayout::kSectorBytes);
  }
  if (!saved) return saved;
  // first counts sectors from the start of the content, not of the image. For 5000 bytes in 3
  // sectors, a one-sector request with first = 2 reads 904 bytes at offset 4096 and zeroes the
  // other 1144.
  const UserDataSource content = [&](std::uint64_t first, std::span<std::uint8_t> bytes) -> Status {
    const std::uint64_t offset = first * kBlockBytes;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), plan.size - offset));
    auto got = source.ReadAt(offset, bytes.first(wanted));
    if (!got) return got.error();
    if (*got != wanted) return MakeError(ErrorCode::ShortFile, "the new content ended early (was it changed while being read?)");
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(wanted), bytes.end(), std::uint8_t{0});
    return Ok();
  };
  if (plan.sectors > 0) {
    if (Status written = writer.WriteUserDataFrom(plan.lba, plan.sectors, content, source.AllowsConcurrentAccess()); !written) {
      return written;
    }
  }
  if (Status cleared = ClearSectors(writer, plan.lba + plan.sectors, plan.cleared); !cleared) return cleared;

  // The record shares its sector with others, so the whole sector is read, patched at the record's
  // offset and written back.
  std::vector<std::uint8_t> sector(kBlockBytes, 0);
  if (Status read = ReadUserData(writer.image(), file.record_lba, 1, sector); !read) return read;
  WriteRecordExtent(std::span(sector).subspan(file.record_offset, DirectoryRecordLayout::kPatchedBytes), plan.lba, plan.size);
  if (Status written = writer.WriteUserData(file.record_lba, 1, sector); !written) return written;
  return plan.volume_space ? WriteVolumeSpace(writer, volume, *plan.volume_space) : Ok();
}

}  // namespace disc::iso
