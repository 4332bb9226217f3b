/*
 * Builds a modified disc image from a manifest by editing a staged copy of the base image and
 * renaming it to the output name once everything has worked. RunBuild drives the sequence: the
 * base's SHA-1 and every step's inputs are checked, the base is copied, RunSteps applies the steps
 * in manifest order, and then the optional patch and report are made from the staged image. Each
 * step reports the byte ranges it changed, and a range shared with an earlier step refuses the
 * build. Final names are taken last, in the order patch, image, report. A Scratch object deletes
 * the staged files on the way out of a failed or check-only build.
 */
#include "modbuild/mod_build.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>

#include "disc/patch/ppf_image_identity.h"
#include "imagediff/image_diff.h"
#include "imagediff/report_page.h"
#include "disc/patch/ppf_output_file.h"
#include "modbuild/build_steps.h"
#include "toolkit/checksums.h"
#include "toolkit/file.h"
#include "unitimage/slot_folder.h"

namespace modbuild {
namespace {

namespace fs = std::filesystem;
using toolkit::ErrorCode;
using toolkit::MakeError;
using toolkit::Result;
using toolkit::Status;

// The copy buffer, 8 MiB, is a whole number of hole blocks (128 of 64 KiB), so only the last block
// of the file can be shorter than kHoleBlock.
constexpr std::size_t kCopyChunk = std::size_t{8} << 20;
constexpr std::size_t kHoleBlock = std::size_t{64} << 10;

// Files the build made beside its outputs, removed unless the build kept them.
class Scratch {
 public:
  // Runs on every return from RunBuild. Errors are dropped because a destructor has nobody to
  // report them to, and removing a name that is already gone is not an error.
  ~Scratch() {
    std::error_code ignored;
    for (const fs::path& path : paths_) fs::remove(path, ignored);
  }
  void Add(const fs::path& path) { paths_.push_back(path); }
  // Called once a file has been renamed to its final name, so the destructor no longer touches the
  // staged name.
  void Keep(const fs::path& path) { std::erase(paths_, path); }

 private:
  std::vector<fs::path> paths_;
};

std::string Hex(const Sha1& digest) { return toolkit::HexText(std::span<const std::uint8_t>(digest)); }

// Hashes the base before any output exists and compares the digest as hex text with the
// manifest's. The identity is returned so that MakePatch can put it in the patch without hashing
// the image again.
Result<disc::PpfImageIdentity> CheckBase(const Manifest& manifest) {
  auto base = toolkit::OpenFile(manifest.base_image, toolkit::FileAccess::ReadShared);
  if (!base) return MakeError(base.error().code, "the base image: " + toolkit::ErrorText(base.error()));
  auto size = (*base)->Size();
  if (!size) return size.error();
  auto identity = disc::IdentityOf(**base, *size);
  if (!identity) return identity.error();
  if (identity->sha1 != Hex(manifest.base_sha1)) {
    return MakeError(ErrorCode::Refused, "the base image " + toolkit::PathText(manifest.base_image) + " has SHA-1 " +
                                             identity->sha1 + ", the manifest asks for " + Hex(manifest.base_sha1));
  }
  return identity;
}

// The files a step reads, picked at compile time by the step's type. A step of set bytes carries
// its data in the manifest, and a unit_images step names a folder that CheckInputs tests by
// itself, so both give an empty list.
std::vector<fs::path> InputsOf(const StepAction& action) {
  return std::visit(
      [](const auto& step) -> std::vector<fs::path> {
        using Action = std::decay_t<decltype(step)>;
        if constexpr (std::is_same_v<Action, UnitsStep>) return {step.csv};
        if constexpr (std::is_same_v<Action, PlaceStep> || std::is_same_v<Action, IsoPutStep>) return {step.file};
        if constexpr (std::is_same_v<Action, SpriteStep>) {
          std::vector<fs::path> inputs;
          if (step.file) inputs.push_back(*step.file);
          if (step.sheet) {
            // Each part of a sheet is optional; only those the manifest named are listed, so an
            // absent one is not reported as unreadable.
            for (const auto& part : {step.sheet->attack, step.sheet->main_sheet, step.sheet->face}) {
              if (part) inputs.push_back(*part);
            }
            for (const sheetbuilder::SheetPaletteInput& palette : step.sheet->palettes) inputs.push_back(palette.path);
          }
          return inputs;
        }
        return {};
      },
      action);
}

// Every input of every step is a readable file, and every folder of pictures a folder,
// before anything is copied.
Status CheckInputs(const Manifest& manifest) {
  for (const Step& step : manifest.steps) {
    for (const fs::path& input : InputsOf(step.action)) {
      // Opening is the whole test: the handle closes at the end of the iteration and the step
      // opens its input again when it runs.
      auto opened = toolkit::OpenFile(input, toolkit::FileAccess::ReadShared);
      if (!opened) return MakeError(opened.error().code, StepName(step) + ": " + toolkit::ErrorText(opened.error()));
    }
    if (const auto* images = std::get_if<UnitImagesStep>(&step.action)) {
      if (Status folder = unitimage::CheckSlotFolder(images->folder); !folder) {
        return MakeError(folder.error().code, StepName(step) + ": " + folder.error().detail);
      }
    }
  }
  return toolkit::Ok();
}

// A new file at staged holding the base's bytes, created where no file of that name is.
Status CopyBase(const fs::path& base_path, const fs::path& staged) {
  auto base = toolkit::OpenFile(base_path, toolkit::FileAccess::ReadShared);
  if (!base) return base.error();
  auto size = (*base)->Size();
  if (!size) return size.error();
  std::error_code exists_error;
  // symlink_status looks at the name itself, so a dangling link also counts as present. This test
  // gives a message that tells the user what to do; the exclusive create below still covers a file
  // that appears in between.
  if (fs::exists(fs::symlink_status(staged, exists_error))) {
    return MakeError(ErrorCode::OpenFailed, toolkit::PathText(staged) +
                                                " already exists (left by an interrupted build?); remove it first");
  }
  auto out = toolkit::OpenFile(staged, toolkit::FileAccess::CreateExclusive);
  if (!out) return out.error();
  // Runs of zero bytes are left as holes, as `cp --sparse=always` leaves them: a
  // game-size base that is mostly empty costs little room and time.
  if (Status sized = (*out)->Resize(*size); !sized) return sized;
  std::vector<std::uint8_t> chunk(kCopyChunk);
  // Each pass moves at most one chunk: a 20 MiB base is copied as 8, 8 and 4 MiB. An empty base
  // skips the loop and leaves an empty file.
  for (std::uint64_t at = 0; at < *size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), *size - at));
    auto got = (*base)->ReadAt(at, std::span(chunk).first(want));
    if (!got) return got.error();
    // The size was read once at the start, so a short read means the base shrank during the copy.
    // Going on would leave zeros where its data should be.
    if (*got != want) return MakeError(ErrorCode::ShortFile, toolkit::PathText(base_path) + " ended while it was copied");
    // A block that is all zeros is skipped rather than written. This relies on the resize above:
    // without it, an image ending in zeros would come out shorter than the base.
    for (std::size_t block = 0; block < want; block += kHoleBlock) {
      const auto piece = std::span(chunk).subspan(block, std::min(kHoleBlock, want - block));
      static constexpr std::array<std::uint8_t, kHoleBlock> kZeros{};
      if (std::memcmp(piece.data(), kZeros.data(), piece.size()) == 0) continue;
      if (Status written = (*out)->WriteAt(at + block, piece); !written) return written;
    }
    at += want;
  }
  return (*out)->Flush();
}

// The first earlier step that changed a byte this one changed.
std::optional<std::string> FindOverlap(const std::vector<std::pair<const Step*, ByteRanges>>& earlier,
                                       const Step& step, const ByteRanges& changed) {
  // Ranges are half open, so the message prints end - 1 as the last byte: a shared range from 100
  // to 104 reads "image bytes 100 to 103". The sector is the one holding the first shared byte.
  for (const auto& [other, ranges] : earlier) {
    if (auto shared = ranges.FirstOverlap(changed)) {
      const std::uint64_t sector = shared->begin / disc::RawSectorLayout::kSectorBytes;
      return StepName(step) + " changes bytes that " + StepName(*other) + " changed (sector " +
             std::to_string(sector) + ", image bytes " + std::to_string(shared->begin) + " to " +
             std::to_string(shared->end - 1) + "); one step a byte";
    }
  }
  return std::nullopt;
}

// Applies the steps to the staged image one after another, so a later step sees what earlier ones
// wrote. The first failure ends the run, and its message is prefixed with the step's name.
Result<std::vector<StepReport>> RunSteps(const Manifest& manifest, const fs::path& staged, const BuildProgress& progress) {
  std::vector<StepReport> reports;
  std::vector<std::pair<const Step*, ByteRanges>> done;
  // The output is a new file: nothing to undo, so nothing is journaled.
  disc::EditOptions options;
  options.command_line = "kessa build";
  options.save_undo = false;
  for (const Step& step : manifest.steps) {
    if (progress) progress(StepName(step));
    auto result = RunStep(step, staged, options);
    if (!result) return MakeError(result.error().code, StepName(step) + ": " + result.error().detail);
    // The overlap is known only after the step has written, since the ranges come from its result.
    // That is harmless to the outputs because the staged file is discarded on refusal.
    if (auto overlap = FindOverlap(done, step, result->changed)) return MakeError(ErrorCode::Refused, *overlap);
    // The list must be taken from the changed ranges before they are moved into done below.
    reports.push_back({step.number, step.line, std::string(StepKindName(step.action)), result->summary,
                       result->changed.List()});
    // done keeps pointers into manifest.steps, which stay valid because the manifest is const and
    // outlives this call.
    done.emplace_back(&step, std::move(result->changed));
  }
  return reports;
}

// The patch's file, put in place only when the build's image is too: the maker's own
// commit at its end is held back.
class HeldPatch final : public disc::PpfByteSink {
 public:
  explicit HeldPatch(std::unique_ptr<disc::PpfOutputFile> file) : file_(std::move(file)) {}
  Status Append(std::span<const std::uint8_t> bytes) override { return file_->Append(bytes); }
  Status Commit() override { return toolkit::Ok(); }
  std::uint64_t size() const override { return file_->size(); }
  // The real commit. RunBuild calls it only after the steps, the patch and the report have all
  // succeeded.
  Status PutInPlace() { return file_->Commit(); }

 private:
  std::unique_ptr<disc::PpfOutputFile> file_;
};

// Makes the patch from the difference between the base and the staged image. The manifest must
// name an output patch, as it is dereferenced unchecked. The held file goes back through out,
// still uncommitted, for RunBuild to put in place.
Result<disc::PpfMakeReport> MakePatch(const Manifest& manifest, const disc::PpfImageIdentity& base,
                                      const fs::path& staged, std::unique_ptr<HeldPatch>& out) {
  auto created = disc::PpfOutputFile::Create(*manifest.output_patch);
  if (!created) return created.error();
  out = std::make_unique<HeldPatch>(std::move(*created));
  disc::PpfMakeOptions options;
  options.description = manifest.description;
  options.undo = true;
  options.allow_growth = true;
  options.file_id = disc::FileIdWithIdentity("", base);
  return disc::MakePpf(manifest.base_image, staged, *out, options);
}

// The unit image file the report draws: the first that a unit_images step changes.
std::optional<std::string> UnitImageOf(const Manifest& manifest) {
  for (const Step& step : manifest.steps) {
    if (const auto* images = std::get_if<UnitImagesStep>(&step.action)) return images->iso_path;
  }
  return std::nullopt;
}

// The report page of what the build changed, written beside its final name. Its battle
// maps come from report_maps, else from beside the base image or the manifest.
Status WriteReport(const Manifest& manifest, const fs::path& staged, const fs::path& fresh) {
  auto original = disc::DiscImage::OpenReadOnly(manifest.base_image);
  if (!original) return original.error();
  auto modified = disc::DiscImage::OpenReadOnly(staged);
  if (!modified) return modified.error();
  imagediff::DiffOptions options;
  options.unit_image_path = UnitImageOf(manifest);
  auto report = imagediff::DiffImages(*original, *modified, options);
  if (!report) return report.error();
  // The comparison read the staged file, whose name is gone after the build, so the page is given
  // the final image's path instead.
  report->modified.path = toolkit::PathText(manifest.output_image);
  imagediff::MapSources maps;
  maps.named = manifest.report_maps.has_value();
  maps.folders = maps.named ? std::vector{*manifest.report_maps}
                            : std::vector{imagediff::FolderOf(manifest.base_image), manifest.folder};
  for (const auto& [event, map] : manifest.report_event_maps) {
    // The result of From is dereferenced directly, so every map number in report_event_maps must
    // already be one it accepts.
    maps.event_maps.insert_or_assign(event, *corvane::MapIndex::From(map));
  }
  const std::string text = imagediff::ReportPageHtml(*original, *modified, *report, maps);
  auto out = toolkit::OpenFile(fresh, toolkit::FileAccess::CreateExclusive);
  if (!out) return out.error();
  if (Status written = (*out)->WriteAt(0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
      !written) {
    return written;
  }
  return (*out)->Flush();
}

// Renames within one folder, since each fresh name is its target plus a suffix. The rename
// therefore stays on one volume and needs no copy.
Status PutInPlace(const fs::path& fresh, const fs::path& target) {
  std::error_code renamed;
  fs::rename(fresh, target, renamed);
  if (!renamed) return toolkit::Ok();
  return MakeError(ErrorCode::WriteFailed,
                   "cannot put the output in place as " + toolkit::PathText(target) + ": " + renamed.message());
}

}  // namespace

std::string StepName(const Step& step) {
  return "step " + std::to_string(step.number) + " (line " + std::to_string(step.line) + ", " +
         std::string(StepKindName(step.action)) + ")";
}

Result<BuildReport> RunBuild(const Manifest& manifest, const BuildOptions& options, const BuildProgress& progress) {
  if (progress) progress("checking the base image " + toolkit::PathText(manifest.base_image));
  auto base = CheckBase(manifest);
  if (!base) return base.error();
  if (Status inputs = CheckInputs(manifest); !inputs) return inputs.error();

  std::error_code folder_error;
  // A folder that already exists is not an error here, so building again into the same place
  // works.
  fs::create_directories(manifest.output_image.parent_path(), folder_error);
  if (folder_error) {
    return MakeError(ErrorCode::OpenFailed, "cannot create the folder " +
                                                toolkit::PathText(manifest.output_image.parent_path()) + ": " +
                                                folder_error.message());
  }
  Scratch scratch;
  fs::path staged = manifest.output_image;
  // The suffix is appended to the file name: out.bin is staged as out.bin.kessa-new, or as
  // out.bin.kessa-check for a check, so the two modes do not share a staged name.
  staged += options.check_only ? ".kessa-check" : ".kessa-new";
  if (progress) progress("copying the base image");
  if (Status copied = CopyBase(manifest.base_image, staged); !copied) return copied.error();
  // Registered only after the copy succeeded. Added earlier, a file that CopyBase refused to
  // overwrite would be deleted by the destructor.
  scratch.Add(staged);

  BuildReport report;
  auto steps = RunSteps(manifest, staged, progress);
  if (!steps) return steps.error();
  report.steps = std::move(*steps);
  std::error_code size_error;
  report.image_bytes = fs::file_size(staged, size_error);
  // A check has by now really run every step, so overlaps and step errors are found, but it makes
  // no patch or report. Returning here lets scratch delete the staged image.
  if (options.check_only) return report;

  std::unique_ptr<HeldPatch> patch;
  if (manifest.output_patch) {
    if (progress) progress("making the patch " + toolkit::PathText(*manifest.output_patch));
    auto made = MakePatch(manifest, *base, staged, patch);
    if (!made) return made.error();
    report.patch = *made;
  }
  fs::path report_fresh;
  if (manifest.report) {
    if (progress) progress("writing the report " + toolkit::PathText(*manifest.report));
    report_fresh = *manifest.report;
    report_fresh += ".kessa-new";
    std::error_code report_folder;
    fs::create_directories(manifest.report->parent_path(), report_folder);
    if (Status written = WriteReport(manifest, staged, report_fresh); !written) {
      // The page is not yet registered with scratch, so a partly written one is removed by hand.
      std::error_code ignored;
      fs::remove(report_fresh, ignored);
      return written.error();
    }
    scratch.Add(report_fresh);
  }
  if (Status flushed = toolkit::FlushFolderOf(staged); !flushed) return flushed.error();
  // The patch goes first because it can be taken back by deleting it if the image's rename then
  // fails.
  if (patch) {
    if (Status committed = patch->PutInPlace(); !committed) return committed.error();
  }
  if (Status placed = PutInPlace(staged, manifest.output_image); !placed) {
    std::error_code ignored;
    if (manifest.output_patch) fs::remove(*manifest.output_patch, ignored);
    return placed.error();
  }
  scratch.Keep(staged);
  if (manifest.report) {
    // The image and patch already have their final names, so a failure here returns an error but
    // leaves both in place; scratch removes only the staged page.
    if (Status placed = PutInPlace(report_fresh, *manifest.report); !placed) return placed.error();
    scratch.Keep(report_fresh);
  }
  if (Status flushed = toolkit::FlushFolderOf(manifest.output_image); !flushed) return flushed.error();
  return report;
}

}  // namespace modbuild
