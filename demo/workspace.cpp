#include "demo/workspace.h"

#include <system_error>

#include "demo/list_fixture.h"
#include "demo/map_fixture.h"
#include "demo/picture_fixture.h"
#include "demo/mod_folder.h"
#include "toolkit/checksums.h"
#include "toolkit/file.h"
#include "demo/demo_unit_image.h"

namespace demo {
namespace {

void AddListFiles(std::vector<DemoFile>& files, std::uint32_t sector_count) {
  files.push_back({std::string(kFerrolistFileName), EncodeListFile(FerrolistLines()),
                   "sprite list, 151 lines in slot table order"});
  files.push_back({std::string(kUnitNoFileName), EncodeListFile(UnitNoLines()), "unit image list, 82 lines"});
  files.push_back({std::string(kLbaListFileName), EncodeListFile(LbaListLines(sector_count)),
                   "sector address list of the image"});
}

void AddMapFiles(std::vector<DemoFile>& files) {
  for (int map = 0; map < kMapCount; ++map) {
    files.push_back({MapFileName(map), BuildMapBitmap(map), "map bitmaps, maps 0 to 119 named in hex, 288 x 288, 8 bits"});
  }
  for (int enemy = 1; enemy <= kEnemyMarkerCount; ++enemy) {
    files.push_back({EnemyMarkerFileName(enemy), BuildMarkerBitmap(enemy), "enemy markers, 16 x 16, 8 bits"});
  }
  files.push_back({kFriendMarkerFileName, BuildMarkerBitmap(0), "friend marker, 16 x 16, 8 bits"});
}

void AddPictureFiles(std::vector<DemoFile>& files) {
  for (const DemoPicture& picture : kDemoPictures) {
    files.push_back({std::string(picture.file), EncodeBmp(BuildDemoPicture(picture.width, picture.height)),
                     "16-colour bitmap: " + std::string(picture.purpose)});
  }
  for (const DemoPalette& palette : DemoPalettes()) {
    files.push_back({std::string(palette.file), EncodePaletteFile(palette.colors), "EDGE palettes"});
  }
}

std::vector<WrittenGroup> Summarise(const std::vector<DemoFile>& files) {
  std::vector<WrittenGroup> groups;
  for (const DemoFile& file : files) {
    if (groups.empty() || groups.back().summary != file.summary) {
      groups.push_back({file.path, file.path, 0, 0, file.summary});
    }
    groups.back().last_path = file.path;
    groups.back().files += 1;
    groups.back().bytes += file.bytes.size();
  }
  return groups;
}

std::string ImageSummary(const ImageOptions& options) {
  return "synthetic disc image, " + std::to_string(options.sectors) + " raw sectors" +
         (options.fill == SectorFill::kEverySector ? ", every sector written" : ", sparse");
}

toolkit::Result<std::string> ImageSha1(const std::filesystem::path& image) {
  auto file = toolkit::OpenFile(image, toolkit::FileAccess::ReadShared);
  if (!file) return file.error();
  auto size = (*file)->Size();
  if (!size) return size.error();
  auto sums = toolkit::ChecksumFile(**file, *size, {false, false, true});
  if (!sums) return sums.error();
  return toolkit::HexText(sums->sha1);
}

}  // namespace

std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::vector<DemoFile> BuildWorkspaceFiles(std::uint32_t sector_count) {
  std::vector<DemoFile> files;
  AddListFiles(files, sector_count);
  AddMapFiles(files);
  AddPictureFiles(files);
  files.push_back({"unit.bin", BuildDemoUnitImageFile(), "unit image file, 82 slots"});
  return files;
}

toolkit::Result<std::vector<WrittenGroup>> WriteDemoWorkspace(const std::filesystem::path& dir,
                                                             const WorkspaceOptions& options,
                                                             const ImageProgress& on_progress) {
  using toolkit::ErrorCode;
  using toolkit::MakeError;
  if (toolkit::Status valid = CheckImageOptions(options.image); !valid) return valid.error();
  std::vector<DemoFile> files = BuildWorkspaceFiles(options.image.sectors);
  const std::filesystem::path image = dir / Utf8Path(kImageFileName);

  if (!options.overwrite) {
    std::vector<std::filesystem::path> targets{image};
    for (const DemoFile& file : files) targets.push_back(dir / Utf8Path(file.path));
    for (const std::string& path : ModFolderPaths()) targets.push_back(dir / Utf8Path(path));
    for (const std::filesystem::path& target : targets) {
      std::error_code error;
      if (std::filesystem::exists(target, error) || error) {
        return MakeError(ErrorCode::Refused, toolkit::PathText(target) + " already exists (overwrite it with --force)");
      }
    }
  }

  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return MakeError(ErrorCode::WriteFailed, toolkit::PathText(dir) + ": " + error.message());
  if (toolkit::Status written = WriteSyntheticImage(image, options.image, on_progress); !written) return written.error();

  // The example mod names the image by its SHA-1, known once the image is written.
  auto sha1 = ImageSha1(image);
  if (!sha1) return sha1.error();
  const std::vector<DemoFile> mod = BuildModFolder(*sha1);
  files.insert(files.end(), mod.begin(), mod.end());
  for (const DemoFile& file : files) {
    const std::filesystem::path path = dir / Utf8Path(file.path);
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return MakeError(ErrorCode::WriteFailed, toolkit::PathText(path.parent_path()) + ": " + error.message());
    if (toolkit::Status written = toolkit::WriteWholeFile(path, file.bytes); !written) return written.error();
  }

  std::vector<WrittenGroup> groups{{std::string(kImageFileName), std::string(kImageFileName), 1,
                                    std::uint64_t{options.image.sectors} * disc::RawSectorLayout::kSectorBytes,
                                    ImageSummary(options.image)}};
  for (WrittenGroup& group : Summarise(files)) groups.push_back(std::move(group));
  return groups;
}

}  // namespace demo
