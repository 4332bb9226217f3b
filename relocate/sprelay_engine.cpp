#include "relocate/sprelay_engine.h"

#include <algorithm>
#include <vector>

#include "relocate/volume_structures.h"

namespace relocate {
namespace {

using disc::Lba;

toolkit::Error NoteOpenFailed(SprelaySession& session, toolkit::Error error) {
  session.opens.StepFailed();
  return error;
}

// Showing the current entry puts its sector into the target field, whose change
// handling caps it.
void TakeEntryAsTarget(SprelaySession& session) {
  SetTargetSector(session, {std::min(CurrentEntry(session).lba, kTargetSectorMax), false});
}

// The refusal that applies to any change of the selected position's record.
Refusal RecordRefusal(const SprelaySession& session, const FilePlacement& entry) {
  if (!session.image) return Refusal::NoImage;
  if (!IsDirectoryRecordAt(session.directory.bytes, entry.recordOffset)) return Refusal::NotADirectoryRecord;
  return Refusal::None;
}

// Sectors of the count from lba that exist in the image.
std::uint32_t SectorsInsideImage(const disc::DiscImage& image, Lba lba, std::uint32_t count) {
  if (lba >= image.sector_count()) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, image.sector_count() - lba));
}

// Refuses sectors that would cover the volume descriptors, a path table or the sprite
// directory: writing there leaves an image no tool can open again.
toolkit::Result<Refusal> StructureRefusal(SprelaySession& session, Lba lba, std::uint64_t sectors) {
  auto spans = ProtectedSpans(*session.image, session.directory.lba);
  if (!spans) return spans.error();
  return FirstOverlap(*spans, lba, sectors) ? Refusal::OverlapsVolumeStructure : Refusal::None;
}

// The "▽" checks at the incoming lba as it stands.
toolkit::Result<TargetCheck> CheckTarget(SprelaySession& session) {
  TargetCheck check;
  check.lba = session.sprite.lba;
  check.refusal = RecordRefusal(session, CurrentEntry(session));
  if (check.refusal != Refusal::None) return check;
  auto structure = StructureRefusal(session, check.lba, session.sprite.sectors);
  if (!structure) return structure.error();
  check.refusal = *structure;
  if (check.refusal != Refusal::None) return check;
  auto has_data = disc::AreaHasData(*session.image, check.lba, session.sprite.sectors);
  if (!has_data) return has_data.error();
  check.areaHasData = *has_data;
  return check;
}

// The written sprite's extent and size into its record, then the 6 directory sectors; the
// session's directory changes only when they were written.
toolkit::Result<Refusal> WriteDirectoryRecord(SprelaySession& session, const SpriteWritePlan& plan,
                                              disc::SectorWriter& writer) {
  SpriteDirectory directory = session.directory;
  if (auto set = SetRecordExtent(directory, CurrentEntry(session).recordOffset, plan.lba, session.sprite.size);
      !set) {
    return set.error();
  }
  if (auto written = WriteSpriteDirectory(writer, directory); !written) return written.error();
  session.directory = directory;
  TakeEntryAsTarget(session);
  return Refusal::None;
}

// Zero user data in count sectors from lba, a chunk at a time.
toolkit::Status ClearSectors(disc::SectorWriter& writer, Lba lba, std::uint32_t count) {
  constexpr std::uint32_t kSectorsPerChunk = 256;
  const std::vector<std::uint8_t> zeros(std::size_t{std::min(count, kSectorsPerChunk)} *
                                        disc::RawSectorLayout::kUserDataBytes);
  for (std::uint32_t first = 0; first < count; first += kSectorsPerChunk) {
    const std::uint32_t run = std::min(kSectorsPerChunk, count - first);
    const auto data = std::span(zeros).first(std::size_t{run} * disc::RawSectorLayout::kUserDataBytes);
    if (toolkit::Status written = writer.WriteUserData(lba + first, run, data); !written) return written;
  }
  return toolkit::Ok();
}

}  // namespace

toolkit::Result<Refusal> OpenSpriteImage(SprelaySession& session, const std::filesystem::path& path) {
  // Closed first, so that the same file can be opened again.
  session.image.reset();
  auto opened = disc::DiscImage::Open(path);
  if (!opened) return NoteOpenFailed(session, opened.error());
  return AdoptSpriteImage(session, std::move(*opened));
}

toolkit::Result<Refusal> AdoptSpriteImage(SprelaySession& session, disc::DiscImage opened) {
  session.image.reset();
  auto location = LocateSpriteDirectory(opened);
  if (!location) return NoteOpenFailed(session, location.error());
  if (!*location) {
    session.opens.StepFailed();
    return Refusal::DirectoryOutsideImage;
  }
  auto directory = ReadSpriteDirectoryAt(opened, **location);
  if (!directory) return NoteOpenFailed(session, directory.error());
  session.image = std::move(opened);
  session.directory = std::move(*directory);
  session.opens.StepSucceeded();
  TakeEntryAsTarget(session);
  return Refusal::None;
}

std::uint32_t OpenCount(const SprelaySession& session) { return session.opens.steps(); }

bool WritingEnabled(const SprelaySession& session) {
  return session.opens.Allows(session.image.has_value(), session.spriteHeld);
}

toolkit::Status OpenSpriteFile(SprelaySession& session, const std::filesystem::path& path) {
  // Read-only access: a read-only sprite file is fine to place; the tool never writes to it.
  auto sprite = disc::ReadPlacedFile(path, session.sprite.lba);
  if (!sprite) return NoteOpenFailed(session, sprite.error());
  session.sprite = std::move(*sprite);
  session.spriteHeld = true;
  session.opens.StepSucceeded();
  return toolkit::Ok();
}

toolkit::Status HoldSpriteSize(SprelaySession& session, std::uint64_t size) {
  auto sprite = disc::MakePlacement(size, session.sprite.lba);
  if (!sprite) return NoteOpenFailed(session, sprite.error());
  session.sprite = *sprite;
  session.spriteHeld = true;
  session.opens.StepSucceeded();
  return toolkit::Ok();
}

void NoteOpenCancelled(SprelaySession& session) { session.opens.StepFailed(); }

FilePlacement CurrentEntry(const SprelaySession& session) {
  auto entry = DeriveEntry(session.directory, session.position);
  return entry ? *entry : FilePlacement{};
}

toolkit::Result<FilePlacement> SelectPosition(SprelaySession& session, std::size_t position) {
  auto entry = DeriveEntry(session.directory, position);
  if (!entry) return entry.error();
  session.position = position;
  TakeEntryAsTarget(session);
  return entry;
}

TargetField ReadTargetField(std::string_view text) {
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > kTargetSectorMax) return {kTargetSectorMax, true};
  }
  return {static_cast<Lba>(value), false};
}

void SetTargetSector(SprelaySession& session, TargetField field) {
  session.sprite.lba = std::min(field.lba, kTargetSectorMax);
}

toolkit::Result<TargetCheck> PrepareTargetSector(SprelaySession& session, TargetField field) {
  const bool raise = field.lba < kTargetSectorMin;
  if (raise) session.sprite.lba = kTargetSectorMin;
  auto check = CheckTarget(session);
  if (check) check->raisedToMinimum = raise;
  return check;
}

toolkit::Result<Refusal> ApplyTargetSector(SprelaySession& session, bool continueOverData) {
  auto check = CheckTarget(session);
  if (!check) return check.error();
  if (check->refusal != Refusal::None) return check->refusal;
  if (check->areaHasData && !continueOverData) return Refusal::Declined;
  if (auto set = SetRecordLba(session.directory, CurrentEntry(session).recordOffset, check->lba); !set) {
    return set.error();
  }
  session.marks[session.position] = true;
  return Refusal::None;
}

toolkit::Result<SpriteWritePlan> PlanSpriteWrite(SprelaySession& session) {
  SpriteWritePlan plan;
  const FilePlacement entry = CurrentEntry(session);
  plan.refusal = RecordRefusal(session, entry);
  if (plan.refusal != Refusal::None) return plan;
  const disc::PlacedFile& sprite = session.sprite;
  disc::DiscImage& image = *session.image;
  plan.route = session.marks[session.position] ? WriteRoute::Relocated : WriteRoute::InPlace;
  plan.lba = entry.lba;
  // The slot may be overrun only by a file that already overran it.
  if (plan.route == WriteRoute::InPlace && sprite.sectors > entry.usableSectors &&
      entry.sectors <= entry.usableSectors) {
    plan.refusal = Refusal::SpriteExceedsSlot;
    return plan;
  }
  // In place needs the slot to start inside the image; a relocated write may start past
  // its end, but no further than a target can lie, so a stray extent cannot grow the
  // image by gigabytes.
  const bool starts_past_end = plan.lba >= image.sector_count();
  if (starts_past_end && (plan.route == WriteRoute::InPlace || plan.lba > kTargetSectorMax)) {
    plan.refusal = Refusal::WriteOutsideImage;
    return plan;
  }
  // In place the whole slot is cleared; the scan covers it and any sectors the sprite
  // writes beyond it. Cleared sectors past the end of the image are not appended.
  const std::uint32_t cleared = plan.route == WriteRoute::InPlace ? entry.usableSectors : sprite.sectors;
  plan.scanSectors = std::max(cleared, sprite.sectors);
  plan.writeSectors = std::max(sprite.sectors, SectorsInsideImage(image, plan.lba, cleared));
  auto structure = StructureRefusal(session, plan.lba, plan.writeSectors);
  if (!structure) return structure.error();
  plan.refusal = *structure;
  if (plan.refusal != Refusal::None) return plan;
  auto has_data = disc::AreaHasData(image, plan.lba, plan.scanSectors);
  if (!has_data) return has_data.error();
  plan.areaHasData = *has_data;
  return plan;
}

toolkit::Result<Refusal> WriteSprite(SprelaySession& session, bool overwriteData) {
  if (!session.image) return Refusal::NoImage;
  disc::DirectWriter writer(*session.image);
  return WriteSprite(session, overwriteData, writer);
}

toolkit::Result<Refusal> WriteSprite(SprelaySession& session, bool overwriteData, disc::SectorWriter& writer) {
  auto plan = PlanSpriteWrite(session);
  if (!plan) return plan.error();
  if (plan->refusal != Refusal::None) return plan->refusal;
  if (plan->areaHasData && !overwriteData) return Refusal::Declined;

  // The sprite followed by the cleared rest of the area, in one pass.
  disc::PlacedFile area;
  area.lba = plan->lba;
  area.sectors = plan->writeSectors;
  area.sizeOnDisc = area.sectors * static_cast<std::uint32_t>(disc::RawSectorLayout::kUserDataBytes);
  area.size = area.sizeOnDisc;
  area.data = session.sprite.data;
  area.data.resize(std::size_t{area.sectors} * disc::RawSectorLayout::kUserDataBytes, 0);
  if (auto written = disc::WritePlacedFile(writer, area); !written) return written.error();
  return WriteDirectoryRecord(session, *plan, writer);
}

toolkit::Result<Refusal> WriteSpriteStream(SprelaySession& session, bool overwriteData, disc::SectorWriter& writer,
                                           toolkit::File& input, const std::string& name) {
  auto plan = PlanSpriteWrite(session);
  if (!plan) return plan.error();
  if (plan->refusal != Refusal::None) return plan->refusal;
  if (plan->areaHasData && !overwriteData) return Refusal::Declined;

  // The same sectors as the in-memory write: the sprite, then the cleared rest of the area,
  // saved by an edit in one go before the first is written.
  const disc::PlacedFile& sprite = session.sprite;
  if (auto saved = writer.SaveAhead(disc::SectorOffset(plan->lba),
                                    std::uint64_t{plan->writeSectors} * disc::RawSectorLayout::kSectorBytes);
      !saved) {
    return saved.error();
  }
  if (auto written = disc::WriteFileStream(writer, plan->lba, input, sprite.size, name); !written) {
    return written.error();
  }
  if (auto cleared = ClearSectors(writer, plan->lba + sprite.sectors, plan->writeSectors - sprite.sectors); !cleared) {
    return cleared.error();
  }
  return WriteDirectoryRecord(session, *plan, writer);
}

}  // namespace relocate
