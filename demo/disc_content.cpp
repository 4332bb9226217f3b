#include "demo/disc_content.h"

#include <algorithm>
#include <stdexcept>

#include "demo/demo_unit_image.h"
#include "demo/entd_fixture.h"
#include "demo/iso9660_records.h"

namespace demo {
namespace {

constexpr std::uint32_t kBlockBytes = disc::RawSectorLayout::kUserDataBytes;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> Bytes(const iso::Block& block) { return {block.begin(), block.end()}; }

std::uint32_t Size(const std::vector<std::uint8_t>& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

static_assert(kDemoUnitImageFileBytes == kUnitImageSectors * kBlockBytes);

constexpr std::uint32_t kRootBytes = kBlockBytes;
constexpr std::uint32_t kSpriteDirectoryBytes = kSpriteDirectorySectors * kBlockBytes;
constexpr std::uint32_t kStageBytes = kBlockBytes;

iso::DirectoryEntry Self(Lba lba, std::uint32_t size) { return {std::string(iso::kSelfIdentifier), lba, size, true}; }
iso::DirectoryEntry Parent() { return {std::string(iso::kParentIdentifier), kRootDirectoryLba, kRootBytes, true}; }

std::vector<std::uint8_t> RootDirectory() {
  const iso::DirectoryEntry entries[] = {
      Self(kRootDirectoryLba, kRootBytes),
      Parent(),
      {std::string(kReadmeName) + ";1", kReadmeLba, Size(Bytes(ReadmeText())), false},
      {std::string(kSpriteDirectoryName), kSpriteDirectoryLba, kSpriteDirectoryBytes, true},
      {std::string(kStageDirectoryName), kStageDirectoryLba, kStageBytes, true},
      {std::string(kUnitImageName) + ";1", kUnitImageLba, static_cast<std::uint32_t>(kDemoUnitImageFileBytes), false},
  };
  return iso::PackDirectory(entries, 1);
}

// The records sit at the planned offsets; everything between them stays zero.
std::vector<std::uint8_t> SpriteDirectory() {
  std::vector<std::uint8_t> bytes = iso::PackDirectory(
      std::vector<iso::DirectoryEntry>{Self(kSpriteDirectoryLba, kSpriteDirectoryBytes), Parent()}, kSpriteDirectorySectors);
  for (const SpriteDirectoryRecord& planned : SpriteDirectoryRecords()) {
    const std::vector<std::uint8_t> record =
        iso::EncodeDirectoryRecord({planned.identifier, planned.lba, planned.size, false});
    if (record.size() != planned.length) throw std::logic_error("sprite record of the wrong length");
    std::copy(record.begin(), record.end(), bytes.begin() + planned.offset);
  }
  return bytes;
}

std::vector<std::uint8_t> StageDirectory() {
  std::vector<iso::DirectoryEntry> entries{Self(kStageDirectoryLba, kStageBytes), Parent()};
  for (std::uint32_t file = 0; file < kEntdFileCount; ++file) {
    entries.push_back({std::string(kEntdFileNames[file]) + ";1", EntdFileLba(file), kEntdFileBytes, false});
  }
  return iso::PackDirectory(entries, 1);
}

// Root first, then its subdirectories by name: the sprite directory is the second record.
std::vector<iso::PathTableEntry> PathTableEntries() {
  static_assert(kSpriteDirectoryName < kStageDirectoryName);
  return {{std::string(iso::kSelfIdentifier), kRootDirectoryLba, 1},
          {std::string(kSpriteDirectoryName), kSpriteDirectoryLba, 1},
          {std::string(kStageDirectoryName), kStageDirectoryLba, 1}};
}

}  // namespace

std::uint32_t DiscExtent::Sectors() const {
  return static_cast<std::uint32_t>(disc::SectorsFor(bytes.size()));
}

std::vector<DiscExtent> BuildDiscContent(std::uint32_t sector_count) {
  const std::vector<iso::PathTableEntry> paths = PathTableEntries();
  const std::vector<std::uint8_t> l_table = iso::EncodePathTable(paths, iso::ByteOrder::kLittle);
  const std::vector<std::uint8_t> m_table = iso::EncodePathTable(paths, iso::ByteOrder::kBig);
  iso::VolumeDescription volume;
  volume.volume_identifier = kVolumeIdentifier;
  volume.sector_count = sector_count;
  volume.path_table_bytes = Size(l_table);
  volume.l_path_table = kLPathTableLba;
  volume.l_path_table_copy = kLPathTableCopyLba;
  volume.m_path_table = kMPathTableLba;
  volume.m_path_table_copy = kMPathTableCopyLba;
  volume.root_lba = kRootDirectoryLba;
  volume.root_bytes = kRootBytes;

  std::vector<DiscExtent> extents;
  extents.push_back({kPrimaryVolumeDescriptorLba, "primary volume descriptor",
                     Bytes(iso::EncodePrimaryVolumeDescriptor(volume))});
  extents.push_back({kTerminatorLba, "volume descriptor set terminator", Bytes(iso::EncodeVolumeDescriptorTerminator())});
  extents.push_back({kLPathTableLba, "L path table", l_table});
  extents.push_back({kLPathTableCopyLba, "L path table (copy)", l_table});
  extents.push_back({kMPathTableLba, "M path table", m_table});
  extents.push_back({kMPathTableCopyLba, "M path table (copy)", m_table});
  extents.push_back({kRootDirectoryLba, "/", RootDirectory()});
  extents.push_back({kSpriteDirectoryLba, "/" + std::string(kSpriteDirectoryName) + "/", SpriteDirectory()});
  extents.push_back({kStageDirectoryLba, "/" + std::string(kStageDirectoryName) + "/", StageDirectory()});
  extents.push_back({kReadmeLba, "/" + std::string(kReadmeName), Bytes(ReadmeText())});
  extents.push_back({kUnitImageLba, "/" + std::string(kUnitImageName), BuildDemoUnitImageFile()});
  const std::string sprite_dir = "/" + std::string(kSpriteDirectoryName) + "/";
  for (const SpriteDirectoryRecord& record : SpriteDirectoryRecords()) {
    if (record.position >= 0) continue;
    extents.push_back({record.lba, sprite_dir + record.identifier.substr(0, record.identifier.size() - 2),
                       Bytes(FillerText(record))});
  }
  for (const SpriteFile& sprite : SpriteFiles()) {
    extents.push_back({sprite.lba, sprite_dir + sprite.name, SpriteFileBytes(sprite)});
  }
  for (std::uint32_t file = 0; file < kEntdFileCount; ++file) {
    extents.push_back({EntdFileLba(file), "/" + std::string(kStageDirectoryName) + "/" + std::string(kEntdFileNames[file]),
                       BuildEntdFile(file)});
  }
  std::sort(extents.begin(), extents.end(), [](const DiscExtent& a, const DiscExtent& b) { return a.lba < b.lba; });
  return extents;
}

}  // namespace demo
