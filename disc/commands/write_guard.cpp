#include "disc/commands/write_guard.h"

#include <algorithm>
#include <string>

#include "disc/image/sector_range.h"

namespace disc::cli {
namespace {

// The parts of area outside own, in order (none, one or two).
std::vector<SectorSpan> OutsideOwn(SectorSpan area, const std::optional<SectorSpan>& own) {
  if (!own || own->count == 0) return {area};
  const std::uint64_t area_end = std::uint64_t{area.first} + area.count;
  const std::uint64_t own_end = std::uint64_t{own->first} + own->count;
  std::vector<SectorSpan> parts;
  if (area.first < own->first) {
    parts.push_back({area.first, std::min<std::uint64_t>(area_end, own->first) - area.first});
  }
  if (area_end > own_end) {
    const std::uint64_t start = std::max<std::uint64_t>(area.first, own_end);
    parts.push_back({static_cast<Lba>(start), area_end - start});
  }
  return parts;
}

}  // namespace

bool WithinDisc(const toolkit::cli::CommandContext& context, SectorSpan area) {
  const std::uint64_t last = std::uint64_t{area.first} + std::max<std::uint64_t>(area.count, 1) - 1;
  if (last < kMaxDiscSectors) return true;
  context.Fail(SectorRunText(area.first, last - area.first + 1) + (area.count > 1 ? " pass" : " lies past") +
               " the last sector a CD holds (" + std::to_string(kMaxDiscSectors - 1) +
               ", at 99:59:74); nothing written");
  return false;
}

bool MayGrow(const toolkit::cli::CommandContext& context, std::uint64_t old_bytes, std::uint64_t new_bytes, bool yes) {
  if (new_bytes <= old_bytes || yes) return true;
  const std::uint64_t old_sectors = old_bytes / RawSectorLayout::kSectorBytes;
  const std::uint64_t new_sectors = (new_bytes + RawSectorLayout::kSectorBytes - 1) / RawSectorLayout::kSectorBytes;
  const std::uint64_t by = new_sectors - old_sectors;
  context.Fail("the write grows the image from " + std::to_string(old_sectors) + " to " + std::to_string(new_sectors) +
               " sectors (by " + std::to_string(by) + (by == 1 ? " sector, " : " sectors, ") +
               std::to_string(new_bytes - old_bytes) + " bytes); nothing written (pass --yes to grow it)");
  return false;
}

int GuardWrite(const toolkit::cli::CommandContext& context, ImageEdit& edit, const PlannedWrite& write) {
  const auto refuse = [&] {
    // Nothing of the image has changed yet: the cancel only drops the saved bytes.
    static_cast<void>(edit.Cancel());
    return toolkit::cli::kExitFailed;
  };
  if (!WithinDisc(context, write.area)) return refuse();
  const std::uint64_t end = std::uint64_t{write.area.first} + write.area.count;
  const std::uint64_t old_bytes = edit.image().size();
  if (write.area.count > 0 && !MayGrow(context, old_bytes, std::max(old_bytes, SectorOffset(static_cast<Lba>(end))), write.yes)) {
    return refuse();
  }
  if (write.area.count == 0) return toolkit::cli::kExitOk;
  // The old bytes go to the journal first, with one flush for the whole area; the same
  // read says whether the sectors hold data.
  if (write.own && write.own->count > 0) {
    auto saved = edit.Prepare(write.own->first, write.own->count);
    if (!saved) return FinishWrite(context, edit, saved.error());
  }
  for (const SectorSpan& part : OutsideOwn(write.area, write.own)) {
    auto has_data = edit.Prepare(part.first, part.count);
    if (!has_data) return FinishWrite(context, edit, has_data.error());
    if (*has_data && !write.yes) {
      context.Fail(SectorRunText(part.first, part.count) +
                   (part.count == 1 ? " holds data" : " hold data") + "; nothing written (pass --yes to overwrite " +
                   (part.count == 1 ? "it)" : "them)"));
      return refuse();
    }
  }
  return toolkit::cli::kExitOk;
}

int FinishWrite(const toolkit::cli::CommandContext& context, ImageEdit& edit, const Status& written) {
  Status finished = written;
  if (finished) finished = edit.Commit();
  if (finished) return toolkit::cli::kExitOk;
  // The edit has been rolled back, or its error says why it could not be.
  static_cast<void>(edit.Cancel());
  return context.Fail("the write failed", finished.error());
}

}  // namespace disc::cli
