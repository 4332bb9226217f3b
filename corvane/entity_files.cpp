#include "corvane/entity_files.h"

#include <array>
#include <memory>
#include <string>

#include "toolkit/file.h"

namespace corvane {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;

std::string SizeText(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

}  // namespace

toolkit::Status LoadEntityFiles(disc::DiscImage& image, bool check_size, EntdStore& store) {
  if (check_size && !disc::CheckImageSize(image)) {
    return MakeError(ErrorCode::BadFormat, toolkit::PathText(image.path()) + " is " + SizeText(image.size()) +
                                               ", not the game's image of " + SizeText(disc::kGameImageBytes));
  }
  // Read over a copy so that a failed read leaves the store as it was.
  EntdStore loaded = store;
  for (std::size_t i = 0; i < kEntityFiles.size(); ++i) {
    if (toolkit::Status read = disc::ReadUserData(image, kEntityFiles[i].first_lba, kSectorsPerFile, loaded.file_bytes(i));
        !read) {
      return MakeError(read.error().code, std::string(kEntityFiles[i].name) + ": " + read.error().detail);
    }
  }
  store = std::move(loaded);
  return toolkit::Ok();
}

bool ImageHoldsEntityFiles(const disc::DiscImage& image) {
  return image.size() >= disc::SectorOffset(kLastEntityLba + 1);
}

toolkit::Status WriteEntityFiles(disc::DiscImage& image, const EntdStore& store) {
  disc::DirectWriter writer(image);
  return WriteEntityFiles(writer, store);
}

toolkit::Status WriteEntityFiles(disc::SectorWriter& writer, const EntdStore& store) {
  const disc::DiscImage& image = writer.image();
  if (!ImageHoldsEntityFiles(image)) {
    return MakeError(ErrorCode::Refused, toolkit::PathText(image.path()) + " is " + SizeText(image.size()) +
                                             ", too short to hold the battle entity files up to sector " +
                                             std::to_string(kLastEntityLba) + " (" +
                                             SizeText(disc::SectorOffset(kLastEntityLba + 1)) + " at least)");
  }
  for (std::size_t i = 0; i < kEntityFiles.size(); ++i) {
    if (toolkit::Status written =
            writer.WriteUserData(kEntityFiles[i].first_lba, kSectorsPerFile, store.file_bytes(i));
        !written) {
      return MakeError(written.error().code, std::string(kEntityFiles[i].name) + ": " + written.error().detail);
    }
  }
  return toolkit::Ok();
}

ExportOutcome ExportEntityFiles(const EntdStore& store, const std::filesystem::path& dir) {
  std::array<std::unique_ptr<toolkit::File>, kEntityFileCount> files;
  for (std::size_t i = 0; i < kEntityFiles.size(); ++i) {
    auto created = toolkit::OpenFile(dir / kEntityFiles[i].name, toolkit::FileAccess::CreateExclusive);
    if (!created) return {MakeError(ErrorCode::OpenFailed, created.error().detail), kEntityFiles[i].name};
    files[i] = std::move(*created);
  }
  for (std::size_t i = 0; i < kEntityFiles.size(); ++i) {
    toolkit::Status written = files[i]->WriteAt(0, store.file_bytes(i));
    if (written) written = files[i]->Flush();
    if (!written) return {written, kEntityFiles[i].name};
  }
  return {toolkit::Ok(), {}};
}

toolkit::Status ReplaceEntityFiles(const EntdStore& store, const std::filesystem::path& dir) {
  std::array<toolkit::FileContent, kEntityFileCount> files;
  for (std::size_t i = 0; i < kEntityFiles.size(); ++i) files[i] = {dir / kEntityFiles[i].name, store.file_bytes(i)};
  return toolkit::WriteFilesTogether(files);
}

WriteBackOutcome WriteBackEntityFiles(disc::DiscImage& image, const EntdStore& store,
                                      const std::filesystem::path& export_dir) {
  WriteBackOutcome outcome{WriteEntityFiles(image, store), {toolkit::Ok(), {}}};
  if (outcome.image) outcome.export_files = ExportEntityFiles(store, export_dir);
  return outcome;
}

}  // namespace corvane
