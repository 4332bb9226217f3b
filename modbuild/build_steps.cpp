/*
 * Carries out the steps of a mod's manifest, one at a time, on an image file. RunStep picks the
 * function for the step's type; that function opens the image from its path, so it sees what
 * earlier steps committed. Inputs, target sectors and existing data are checked as far as possible
 * before anything is written. The writing itself goes through WriteThroughEdit, which commits the
 * step as a whole or cancels it and returns the byte ranges that changed. Each step answers with
 * those ranges and a one-line summary, or with an error that says why it was refused.
 */
#include "modbuild/build_steps.h"

#include <algorithm>
#include <sstream>

#include "corvane/entity_files.h"
#include "corvane/unit_csv.h"
#include "disc/image/placed_file.h"
#include "disc/image/sector_range.h"
#include "disc/iso9660/iso9660_files.h"
#include "disc/iso9660/iso9660_free.h"
#include "disc/iso9660/iso9660_put.h"
#include "disc/iso9660/iso9660_reader.h"
#include "disc/iso9660/volume_space.h"
#include "relocate/sprelay_engine.h"
#include "relocate/sprelay_messages.h"
#include "sheetbuilder/sheet_inputs.h"
#include "toolkit/file.h"
#include "toolkit/memory_file.h"
#include "unitimage/slot_folder.h"
#include "unitimage/unit_image_file.h"

namespace modbuild {
namespace {

namespace fs = std::filesystem;
using disc::DiscImage;
using disc::ImageEdit;
using disc::Lba;
using disc::RawSectorLayout;
using toolkit::ErrorCode;
using toolkit::MakeError;
using toolkit::Result;
using toolkit::Status;

// "0A 1B 2C".
std::string HexBytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    // The high half of the byte comes first: 0x1B gives 1, then 11, which is B. The space goes
    // before every byte but the first, so none trails.
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  // Only 1 takes the singular; 0 reads as "0 rows".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

toolkit::Error Refused(std::string reason) { return MakeError(ErrorCode::Refused, std::move(reason)); }

Status CheckDiscEnd(std::uint64_t lba, std::uint64_t sectors) {
  // lba + sectors is one past the run's last sector, so a run that ends exactly on kMaxDiscSectors
  // - 1 still fits. Both are 64 bits wide, so a sum of 32-bit values cannot wrap round and slip
  // through.
  if (lba + sectors <= disc::kMaxDiscSectors) return toolkit::Ok();
  return Refused(disc::SectorRunText(lba, sectors) + " pass the last sector a CD holds (" +
                 std::to_string(disc::kMaxDiscSectors - 1) + ", at 99:59:74)");
}

// An input file of the manifest, opened for reading, with its size.
struct Input {
  // Owned by the Input and read only when the step writes. It may be a file on disk or, for a
  // sprite built from a sheet, bytes in memory; the steps treat both alike.
  std::unique_ptr<toolkit::File> file;
  // Taken once, when the input is made. Placement, free-run search and summary all go by this
  // number.
  std::uint64_t size = 0;
  std::string name;
};

Result<Input> OpenInput(const fs::path& path) {
  Input input;
  input.name = toolkit::PathText(path);
  auto opened = toolkit::OpenFile(path, toolkit::FileAccess::ReadShared);
  // The error keeps its code and gains only the words in front, so callers can still tell the
  // kinds of failure apart.
  if (!opened) return MakeError(opened.error().code, "cannot read " + toolkit::ErrorText(opened.error()));
  auto size = (*opened)->Size();
  if (!size) return size.error();
  input.file = std::move(*opened);
  input.size = *size;
  return input;
}

// Runs write through a recording edit of image and commits it; an edit that fails is
// cancelled, so the image is as it was before the step.
Result<ByteRanges> WriteThroughEdit(DiscImage& image, const disc::EditOptions& options,
                                    const std::function<Status(disc::SectorWriter&)>& write) {
  // Collects what the edit has to say, and is not read afterwards. It is declared before edit so
  // that it outlives it.
  std::ostringstream notices;
  auto edit = ImageEdit::Attach(image, options, notices);
  if (!edit) return edit.error();
  // The callback writes to the recorder and not to the edit directly; that is how the changed
  // ranges become known without each step having to list them.
  ChangeRecorder recorder(**edit);
  Status done = write(recorder);
  // Commit runs only after a callback that returned Ok, and its own failure takes the same way out
  // as a failed write. A callback that returns Ok therefore always leads to an attempt to commit.
  if (done) done = (*edit)->Commit();
  if (!done) {
    (void)(*edit)->Cancel();
    // The first error is returned; the result of Cancel is ignored so that it cannot hide the
    // cause.
    return done.error();
  }
  return recorder.changed();
}

Result<disc::iso::Volume> ReadVolumeOf(DiscImage& image) {
  auto volume = disc::iso::ReadVolume(image);
  if (!volume) return MakeError(volume.error().code, "the disc's directory: " + volume.error().detail);
  return volume;
}

Result<std::size_t> FindFile(const disc::iso::Volume& volume, const std::string& path) {
  const auto index = disc::iso::FindEntry(volume, path);
  if (!index) return Refused("the disc has no file " + path);
  // Directories are found by path like files, but the steps replace or patch file contents, so
  // they are turned away here. The index is returned, not the entry, because PlanPut takes an
  // index.
  if (volume.entries[*index].kind == disc::iso::FileKind::kDirectory) return Refused(path + " is a directory");
  return *index;
}

// The lowest free run of sectors sectors of the image, as `at = "free"` asks.
Result<Lba> FindFreeSectors(DiscImage& image, const disc::iso::Volume& volume, std::uint64_t sectors) {
  auto runs = disc::iso::FindFreeRuns(image, volume);
  if (!runs) return runs.error();
  // An empty file needs no sectors, yet still has to be given a place, so a count of 0 searches
  // for a run of 1.
  const auto lba = disc::iso::LowestFreeRun(*runs, static_cast<std::uint32_t>(std::max<std::uint64_t>(sectors, 1)));
  if (!lba) return Refused("the image has no free run of " + std::to_string(sectors) + " sectors");
  return *lba;
}

Result<StepResult> RunUnits(const UnitsStep& step, const fs::path& image_path, const disc::EditOptions& options) {
  auto csv = toolkit::ReadWholeFile(step.csv);
  if (!csv) return MakeError(csv.error().code, "cannot read " + toolkit::ErrorText(csv.error()));
  auto image = DiscImage::Open(image_path);
  if (!image) return image.error();
  // Tested before loading, so that an image that is too short gets this message and not a read
  // error.
  if (!corvane::ImageHoldsEntityFiles(*image)) return Refused("the image ends before the battle entity files");
  corvane::EntdStore store;
  // The rows are applied to this store in memory. A CSV with a bad row therefore fails before an
  // edit has been opened.
  if (Status loaded = corvane::LoadEntityFiles(*image, false, store); !loaded) return loaded.error();
  // Only a view: csv must stay alive and unchanged until ApplyUnitCsv has returned.
  const std::string_view text(reinterpret_cast<const char*>(csv->data()), csv->size());
  auto applied = corvane::ApplyUnitCsv(text, store);
  if (!applied) return MakeError(applied.error().code, toolkit::PathText(step.csv) + ": " + applied.error().detail);
  auto changed = WriteThroughEdit(*image, options, [&](disc::SectorWriter& writer) {
    return corvane::WriteEntityFiles(writer, store);
  });
  if (!changed) return changed.error();
  return StepResult{Counted(applied->rows, "row", "rows") + " of " + toolkit::PathText(step.csv) + ": " +
                        Counted(applied->units_changed, "unit", "units") + ", " +
                        Counted(applied->bytes_changed, "byte", "bytes") + " changed",
                    std::move(*changed)};
}

Result<StepResult> RunPlace(const PlaceStep& step, const fs::path& image_path, const disc::EditOptions& options) {
  auto input = OpenInput(step.file);
  if (!input) return input.error();
  auto image = DiscImage::Open(image_path);
  if (!image) return image.error();
  auto placement = disc::MakePlacement(input->size, step.lba);
  if (!placement) return placement.error();
  // Comes before the scan for data, so that a run past the end of a disc is refused for that
  // reason and no sector is read for it.
  if (Status fits = CheckDiscEnd(step.lba, placement->sectors); !fits) return fits.error();
  // With overwrite set the scan is skipped, as its answer would not matter.
  if (!step.overwrite) {
    auto has_data = disc::PlacementOverwritesData(*image, *placement);
    if (!has_data) return has_data.error();
    if (*has_data) {
      return Refused(disc::SectorRunText(step.lba, placement->sectors) + " hold data; set overwrite = true to write over them");
    }
  }
  auto changed = WriteThroughEdit(*image, options, [&](disc::SectorWriter& writer) {
    return disc::WriteFileStream(writer, step.lba, *input->file, input->size, input->name);
  });
  if (!changed) return changed.error();
  return StepResult{input->name + ": " + std::to_string(input->size) + " bytes at " +
                        disc::SectorRunText(step.lba, placement->sectors),
                    std::move(*changed)};
}

Result<std::optional<disc::iso::PutTarget>> PutTargetOf(const Placement& at, DiscImage& image,
                                                        const disc::iso::Volume& volume, std::uint64_t size) {
  switch (at.kind) {
    // An empty optional is a success here and means that the file stays where it is; an error is
    // carried by the Result around it.
    case Placement::Kind::kInPlace: return std::optional<disc::iso::PutTarget>{};
    case Placement::Kind::kEnd: return std::optional<disc::iso::PutTarget>{disc::iso::PutTarget{true, 0}};
    case Placement::Kind::kLba: return std::optional<disc::iso::PutTarget>{disc::iso::PutTarget{false, at.lba}};
    case Placement::Kind::kFree: break;
  }
  // Only "free" needs the image searched, so it is handled after the switch, where the search can
  // also fail. The size is in bytes and is turned into sectors first.
  auto lba = FindFreeSectors(image, volume, disc::SectorsFor(size));
  if (!lba) return lba.error();
  return std::optional<disc::iso::PutTarget>{disc::iso::PutTarget{false, *lba}};
}

// Zeroes the sectors of the old extent that the new content does not cover.
Status ClearOldExtent(disc::SectorWriter& writer, const disc::iso::VolumeEntry& old, const disc::iso::PutPlan& plan) {
  const std::vector<std::uint8_t> zeros(RawSectorLayout::kUserDataBytes, 0);
  for (std::uint64_t lba = old.lba; lba < std::uint64_t{old.lba} + old.sectors; ++lba) {
    // Old and new extents can overlap, and the new content must survive. With the old file at 100
    // to 104 and the new one at 103 to 106, sectors 100, 101 and 102 are zeroed and 103 and 104
    // are skipped.
    if (lba >= plan.lba && lba < std::uint64_t{plan.lba} + plan.sectors) continue;
    if (Status cleared = writer.WriteUserData(static_cast<Lba>(lba), 1, zeros); !cleared) return cleared;
  }
  return toolkit::Ok();
}

// The image opened for writing, its volume, and the file at iso_path in it.
struct FileInImage {
  // The three belong together: index counts into volume.entries, and the volume describes the
  // image as it was when opened. Callers keep references into this struct, so it has to outlive
  // them.
  DiscImage image;
  disc::iso::Volume volume;
  std::size_t index = 0;
};

Result<FileInImage> OpenFileInImage(const fs::path& image_path, const std::string& iso_path) {
  auto image = DiscImage::Open(image_path);
  if (!image) return image.error();
  auto volume = ReadVolumeOf(*image);
  if (!volume) return volume.error();
  auto index = FindFile(*volume, iso_path);
  if (!index) return index.error();
  return FileInImage{std::move(*image), std::move(*volume), *index};
}

std::string VolumeSpaceNote(const std::optional<std::uint32_t>& volume_space) {
  // Empty when the size did not have to change, so a summary can append it without asking.
  return volume_space ? ", the volume space size now " + std::to_string(*volume_space) + " sectors" : "";
}

Result<StepResult> RunIsoPut(const IsoPutStep& step, const fs::path& image_path, const disc::EditOptions& options) {
  auto input = OpenInput(step.file);
  if (!input) return input.error();
  auto opened = OpenFileInImage(image_path, step.iso_path);
  if (!opened) return opened.error();
  DiscImage& image = opened->image;
  const disc::iso::Volume& volume = opened->volume;
  const std::size_t index = opened->index;
  // The order matters from here: the target decides the plan, the plan gives the sectors, and only
  // then can the disc's end and existing data be checked. All of it happens before the edit is
  // opened.
  auto target = PutTargetOf(step.at, image, volume, input->size);
  if (!target) return target.error();
  auto plan = disc::iso::PlanPut(image, volume, index, input->size, *target);
  if (!plan) return plan.error();
  if (Status fits = CheckDiscEnd(plan->lba, plan->sectors); !fits) return fits.error();
  // A file written over its own extent replaces its own data; anywhere else data is the user's to give up.
  if (!plan->in_place && plan->area_has_data && !step.overwrite) {
    return Refused(disc::SectorRunText(plan->lba, plan->sectors) + " hold data; set overwrite = true to write over them");
  }
  // The entry as the directory had it before this step, which is what ClearOldExtent needs once
  // the file's record points elsewhere.
  const disc::iso::VolumeEntry old = volume.entries[index];
  auto changed = WriteThroughEdit(image, options, [&](disc::SectorWriter& writer) {
    Status written = disc::iso::WritePut(writer, volume, *plan, *input->file);
    // The old extent is cleared only after the new content was written, and in the same edit, so a
    // failure in either undoes both. A file written in place has no old extent to give up.
    if (written && step.clear_old && !plan->in_place) written = ClearOldExtent(writer, old, *plan);
    return written;
  });
  if (!changed) return changed.error();
  std::string summary = step.iso_path + ": " + std::to_string(plan->size) + " bytes " +
                        (plan->in_place ? "in place at " : "relocated to ") + disc::SectorRunText(plan->lba, plan->sectors);
  if (step.clear_old && !plan->in_place) summary += ", the old extent cleared";
  summary += VolumeSpaceNote(plan->volume_space);
  return StepResult{summary, std::move(*changed)};
}

Result<StepResult> RunSetBytes(const BytesStep& step, const fs::path& image_path, const disc::EditOptions& options) {
  auto opened = OpenFileInImage(image_path, step.iso_path);
  if (!opened) return opened.error();
  DiscImage& image = opened->image;
  const disc::iso::VolumeEntry& entry = opened->volume.entries[opened->index];
  // The sector arithmetic below counts kUserDataBytes to a sector, which holds for Form 1 only.
  if (entry.kind != disc::iso::FileKind::kForm1) return Refused(step.iso_path + " is a Form 2 file");
  // One past the last byte to set, so end == entry.size is allowed: bytes inside the file can be
  // replaced, but the file never grows. The code takes end - 1 below and so needs step.bytes not
  // to be empty.
  const std::uint64_t end = step.offset + step.bytes.size();
  if (end > entry.size) {
    return Refused("bytes " + std::to_string(step.offset) + " to " + std::to_string(end - 1) + " lie past the end of " +
                   step.iso_path + " (" + std::to_string(entry.size) + " bytes)");
  }
  const std::uint64_t first = step.offset / RawSectorLayout::kUserDataBytes;
  // Counts the sectors touched, including both ends. With 2048 bytes to a sector, 4 bytes at
  // offset 2046 have end 2050: first is 0, (2050 - 1) / 2048 is 1, and the count is 2.
  const auto count = static_cast<std::uint32_t>((end - 1) / RawSectorLayout::kUserDataBytes - first + 1);
  const Lba lba = static_cast<Lba>(entry.lba + first);
  // Whole sectors are read, patched in memory and written back, since user data is written by the
  // sector. The bytes around the patch go back as they were read.
  std::vector<std::uint8_t> data(std::size_t{count} * RawSectorLayout::kUserDataBytes);
  if (Status read = disc::ReadUserData(image, lba, count, data); !read) return read.error();
  const std::size_t at = static_cast<std::size_t>(step.offset - first * RawSectorLayout::kUserDataBytes);
  // A view into data, not a copy: the std::copy below changes the buffer that is then written.
  const auto found = std::span(data).subspan(at, step.bytes.size());
  // Guards against patching the wrong image or a file that an earlier step has changed. The
  // comparison runs over the length of found, so expect has to hold at least as many bytes as
  // step.bytes.
  if (!std::equal(found.begin(), found.end(), step.expect.begin())) {
    return Refused(step.iso_path + " holds " + HexBytes(found) + " at offset " + std::to_string(step.offset) +
                   ", not the expected " + HexBytes(step.expect) + " (is the base the right image?)");
  }
  std::copy(step.bytes.begin(), step.bytes.end(), found.begin());
  auto changed = WriteThroughEdit(image, options, [&](disc::SectorWriter& writer) {
    return writer.WriteUserData(lba, count, data);
  });
  if (!changed) return changed.error();
  return StepResult{step.iso_path + ": " + std::to_string(step.bytes.size()) + " bytes set at offset " +
                        std::to_string(step.offset),
                    std::move(*changed)};
}

toolkit::Error SpriteRefused(const relocate::SprelaySession& session, relocate::Refusal refusal) {
  // This refusal gets its own text because the numbers and the manifest's way out help more than
  // the general message; the others use RefusalText.
  if (refusal == relocate::Refusal::SpriteExceedsSlot) {
    const relocate::FilePlacement entry = relocate::CurrentEntry(session);
    return Refused("the sprite needs " + std::to_string(session.sprite.sectors) + " sectors but position " +
                   std::to_string(session.position) + " has " + std::to_string(entry.usableSectors) +
                   " (set at = \"free\" or a sector to relocate it)");
  }
  return Refused(std::string(relocate::RefusalText(refusal)));
}

// "▽" at the sector the step names or the lowest free run.
Status RelocateSprite(relocate::SprelaySession& session, const SpriteStep& step) {
  Lba lba = step.at.lba;
  if (step.at.kind == Placement::Kind::kFree) {
    auto volume = ReadVolumeOf(*session.image);
    if (!volume) return volume.error();
    auto free = FindFreeSectors(*session.image, *volume, session.sprite.sectors);
    if (!free) return free.error();
    lba = *free;
  }
  // Applies to a sector found by the free search as well as to one the manifest names, so a free
  // run outside this range is refused too.
  if (lba < relocate::kTargetSectorMin || lba > relocate::kTargetSectorMax) {
    return Refused("a sprite is relocated to a sector from " + std::to_string(relocate::kTargetSectorMin) + " to " +
                   std::to_string(relocate::kTargetSectorMax) + ", not " + std::to_string(lba));
  }
  const relocate::TargetField field{lba, false};
  // The session is taken through set, prepare and apply in this order. Prepare reports what is
  // wrong with the target, or that data lies there, before Apply is called.
  relocate::SetTargetSector(session, field);
  auto check = relocate::PrepareTargetSector(session, field);
  if (!check) return check.error();
  if (check->refusal != relocate::Refusal::None) return SpriteRefused(session, check->refusal);
  // This is the only place where existing data stops a relocation: the calls that follow pass true
  // regardless of what areaHasData said.
  if (check->areaHasData && !step.overwrite) {
    return Refused(disc::SectorRunText(check->lba, session.sprite.sectors) + " hold data; set overwrite = true to write over them");
  }
  auto applied = relocate::ApplyTargetSector(session, true);
  if (!applied) return applied.error();
  if (*applied != relocate::Refusal::None) return SpriteRefused(session, *applied);
  return toolkit::Ok();
}

// The sprite file built from the step's pictures and palettes, as `sheet build` builds it.
Result<Input> BuildSheetInput(const sheetbuilder::SheetInputs& sheet) {
  auto build = std::make_unique<sheetbuilder::SpriteBuild>();
  if (const auto problem = sheetbuilder::LoadSheetInputs(*build, sheet)) {
    std::string text = problem->text;
    // A missing palette is explained in the manifest's own terms. For slot 9 the text ends in
    // (palettes = { 9 = "FILE" } in the sheet).
    if (problem->needs_palette_slot) {
      text += " (palettes = { " + std::to_string(*problem->needs_palette_slot) + " = \"FILE\" } in the sheet)";
    }
    return Refused(text);
  }
  std::vector<std::uint8_t> bytes = sheetbuilder::SheetFileBytes(*build, sheet.kind);
  Input input;
  // The size has to be taken before the bytes are moved into the MemoryFile below, which then owns
  // them.
  input.size = bytes.size();
  input.name = std::string(sheet.kind == sheetbuilder::SheetKind::kSpr ? "the SPR file" : "the SP2 file") +
               " built from the sheet";
  input.file = std::make_unique<toolkit::MemoryFile>(std::move(bytes));
  return input;
}

Result<StepResult> RunSprite(const SpriteStep& step, const fs::path& image_path, const disc::EditOptions& options) {
  if (step.position >= relocate::kSpritePositions) {
    return Refused("sprite position " + std::to_string(step.position) + " is not one of 0 to " +
                   std::to_string(relocate::kSpritePositions - 1));
  }
  // A step without a file must have a sheet, as it is dereferenced untested. Both ways give an
  // Input, so nothing after this line depends on where the sprite came from.
  auto input = step.file ? OpenInput(*step.file) : BuildSheetInput(*step.sheet);
  if (!input) return input.error();
  relocate::SprelaySession session;
  auto opened = relocate::OpenSpriteImage(session, image_path);
  if (!opened) return opened.error();
  if (*opened != relocate::Refusal::None) return SpriteRefused(session, *opened);
  // The sprite's size and the position are put into the session before any relocation, because
  // RelocateSprite looks for a run of session.sprite.sectors and its refusals name the position.
  if (Status held = relocate::HoldSpriteSize(session, input->size); !held) return held.error();
  if (auto selected = relocate::SelectPosition(session, step.position); !selected) return selected.error();
  if (step.at.kind != Placement::Kind::kInPlace) {
    if (Status relocated = RelocateSprite(session, step); !relocated) return relocated.error();
  }
  // Planned after the relocation, so that the route and sectors are those of the new target.
  auto plan = relocate::PlanSpriteWrite(session);
  if (!plan) return plan.error();
  if (plan->refusal != relocate::Refusal::None) return SpriteRefused(session, plan->refusal);
  if (Status fits = CheckDiscEnd(plan->lba, plan->writeSectors); !fits) return fits.error();
  // Lives outside the callback because a Refusal does not fit into the Status the callback
  // returns; it is looked at once the edit is over.
  Result<relocate::Refusal> written = relocate::Refusal::None;
  // In place the sprite replaces its own slot's data; relocated, the area was checked above.
  std::optional<std::uint32_t> volume_space;
  auto changed = WriteThroughEdit(*session.image, options, [&](disc::SectorWriter& writer) {
    written = relocate::WriteSpriteStream(session, true, writer, *input->file, input->name);
    if (!written) return Status(written.error());
    if (*written != relocate::Refusal::None) return toolkit::Ok();
    // Given the sector after the sprite's last one, so that the volume space can be made to reach
    // it. Done in the same edit, so sprite and volume size are committed together or not at all.
    auto covered = disc::iso::CoverWithVolumeSpace(writer, std::uint64_t{plan->lba} + plan->writeSectors);
    if (!covered) return Status(covered.error());
    volume_space = *covered;
    return toolkit::Ok();
  });
  if (!changed) return changed.error();
  // The callback returns Ok for a refusal, so success of the edit alone does not mean that the
  // sprite was written.
  if (*written != relocate::Refusal::None) return SpriteRefused(session, *written);
  const relocate::FilePlacement entry = relocate::CurrentEntry(session);
  return StepResult{"position " + std::to_string(step.position) + ": " + input->name + ", " +
                        std::to_string(input->size) + " bytes " +
                        (plan->route == relocate::WriteRoute::InPlace ? "in place at " : "relocated to ") +
                        disc::SectorRunText(entry.lba, session.sprite.sectors) + VolumeSpaceNote(volume_space),
                    std::move(*changed)};
}

// A unit image file is held whole: more than this is not one.
constexpr std::uint64_t kMaxUnitImageFileBytes = std::uint64_t{8} << 20;

// The bytes of the file at entry, read from the image being built: a Form 1 file of at
// most max_bytes, what names it.
Result<std::vector<std::uint8_t>> ReadFileOfImage(DiscImage& image, const disc::iso::VolumeEntry& entry,
                                                  const std::string& iso_path, std::uint64_t max_bytes,
                                                  std::string_view what) {
  if (entry.kind != disc::iso::FileKind::kForm1) return Refused(iso_path + " is a Form 2 file");
  // Checked before the reserve below, so the size in a directory record cannot ask for more memory
  // than the caller allows. A file of exactly max_bytes is accepted.
  if (entry.size > max_bytes) {
    return Refused(iso_path + " is " + std::to_string(entry.size) + " bytes, more than " + std::string(what) + " holds");
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(entry.size);
  // The data arrives in pieces and is appended in the order they come; the reserve keeps the
  // vector from being moved on the way.
  Status read = disc::iso::ReadFileData(image, entry, false, [&](std::span<const std::uint8_t> piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return toolkit::Ok();
  });
  if (!read) return read.error();
  return bytes;
}

// Unit images from a folder of pictures, stored as `unitimage import FILE DIR` stores them
// into the file read from the image, which is then written back over its own extent.
Result<StepResult> RunUnitImages(const UnitImagesStep& step, const fs::path& image_path, const disc::EditOptions& options) {
  auto opened = OpenFileInImage(image_path, step.iso_path);
  if (!opened) return opened.error();
  DiscImage& image = opened->image;
  const disc::iso::VolumeEntry& entry = opened->volume.entries[opened->index];
  auto bytes = ReadFileOfImage(image, entry, step.iso_path, kMaxUnitImageFileBytes, "a unit image file");
  if (!bytes) return bytes.error();
  auto file = unitimage::UnitImageFile::FromBytes(std::move(*bytes), step.iso_path);
  if (!file) return Refused(file.error().detail);
  // Changes the file in memory only. If a picture is rejected, the image has not been touched.
  auto imported = unitimage::ImportSlotFolder(*file, step.folder, step.palette);
  if (!imported) return MakeError(imported.error().code, imported.error().detail);
  // step.palette counts from 0 while the manifest counts from 1, so a held 0 is reported as
  // palette 1.
  const std::string from = Counted(imported->found, "picture", "pictures") + " of " + toolkit::PathText(step.folder) +
                           " with palette " + std::to_string(step.palette + 1);
  // With nothing stored the step succeeds with no changed ranges and opens no edit, so building
  // again from unchanged pictures is no error.
  if (imported->stored.empty()) {
    return StepResult{step.iso_path + ": " + from + ": each slot already shows its picture; nothing changed", {}};
  }
  // No target means in place, as PutTargetOf answers for kInPlace, so there is no check for data
  // in the way: the file replaces its own.
  auto plan = disc::iso::PlanPut(image, opened->volume, opened->index, file->bytes().size(), std::nullopt);
  if (!plan) return plan.error();
  // WritePut reads from a file, so the finished bytes are copied into one held in memory. It is
  // declared outside the callback and lives until the edit has been committed.
  toolkit::MemoryFile content(std::vector<std::uint8_t>(file->bytes().begin(), file->bytes().end()));
  auto changed = WriteThroughEdit(image, options, [&](disc::SectorWriter& writer) {
    return disc::iso::WritePut(writer, opened->volume, *plan, content);
  });
  if (!changed) return changed.error();
  // One stored slot gives "slot 5", several give "slots 5 7".
  std::string slots = imported->stored.size() == 1 ? "slot" : "slots";
  for (std::size_t number : imported->stored) slots += " " + std::to_string(number);
  return StepResult{step.iso_path + ": " + from + ": " + slots + " stored, in place at " +
                        disc::SectorRunText(plan->lba, plan->sectors),
                    std::move(*changed)};
}

}  // namespace

Result<StepResult> RunStep(const Step& step, const fs::path& image_path, const disc::EditOptions& options) {
  // The chain is resolved at compile time, so each step type compiles to just its own call. A new
  // alternative in step.action needs a line of its own here, because nothing after the chain
  // returns a result.
  return std::visit(
      [&](const auto& action) -> Result<StepResult> {
        using Action = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<Action, UnitsStep>) return RunUnits(action, image_path, options);
        if constexpr (std::is_same_v<Action, PlaceStep>) return RunPlace(action, image_path, options);
        if constexpr (std::is_same_v<Action, IsoPutStep>) return RunIsoPut(action, image_path, options);
        if constexpr (std::is_same_v<Action, BytesStep>) return RunSetBytes(action, image_path, options);
        if constexpr (std::is_same_v<Action, SpriteStep>) return RunSprite(action, image_path, options);
        if constexpr (std::is_same_v<Action, UnitImagesStep>) return RunUnitImages(action, image_path, options);
      },
      step.action);
}

}  // namespace modbuild
