#include "demo/hand_built_volume.h"

#include <algorithm>

#include "disc/sectors/sector_ecc.h"
#include "toolkit/file.h"

namespace demo::iso {
namespace {

constexpr std::size_t kRawBytes = disc::RawSectorLayout::kSectorBytes;
constexpr std::size_t kBodyAt = disc::Mode2Form1Layout::kSubheaderAt;
constexpr std::size_t kBodyBytes = kRawBytes - kBodyAt;
static_assert(kBodyBytes == 2336);
constexpr std::size_t kForm2DataBytes = 2324;
constexpr std::uint8_t kSubmodeForm2 = 0x20 | 0x08;  // Form 2 data

}  // namespace

void HandBuiltVolume::AddFrame(std::span<const PathTableEntry> paths, Lba root_lba, std::uint32_t root_bytes) {
  const std::vector<std::uint8_t> l_table = EncodePathTable(paths, ByteOrder::kLittle);
  const std::vector<std::uint8_t> m_table = EncodePathTable(paths, ByteOrder::kBig);
  VolumeDescription volume;
  volume.volume_identifier = "HAND_BUILT";
  volume.sector_count = sector_count_;
  volume.path_table_bytes = static_cast<std::uint32_t>(l_table.size());
  volume.l_path_table = kHandBuiltPathTablesLba;
  volume.l_path_table_copy = kHandBuiltPathTablesLba + 1;
  volume.m_path_table = kHandBuiltPathTablesLba + 2;
  volume.m_path_table_copy = kHandBuiltPathTablesLba + 3;
  volume.root_lba = root_lba;
  volume.root_bytes = root_bytes;
  form1_[kHandBuiltPvdLba] = EncodePrimaryVolumeDescriptor(volume);
  form1_[kHandBuiltPvdLba + 1] = EncodeVolumeDescriptorTerminator();
  Put(kHandBuiltPathTablesLba, l_table);
  Put(kHandBuiltPathTablesLba + 1, l_table);
  Put(kHandBuiltPathTablesLba + 2, m_table);
  Put(kHandBuiltPathTablesLba + 3, m_table);
}

void HandBuiltVolume::Put(Lba lba, std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size() || at == 0; at += kLogicalBlockBytes) {
    Block block{};
    const std::size_t count = std::min(kLogicalBlockBytes, bytes.size() - std::min(at, bytes.size()));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), count, block.begin());
    form1_[lba + static_cast<Lba>(at / kLogicalBlockBytes)] = block;
    if (bytes.empty()) break;
  }
}

std::vector<std::uint8_t> HandBuiltVolume::Form2SectorBody(Lba lba, std::uint32_t index, std::uint8_t fill) {
  disc::RawSector sector{};
  disc::WriteSectorHeader(sector, lba, kSubmodeForm2);
  for (std::size_t i = 0; i < kForm2DataBytes; ++i) {
    sector[disc::Mode2Form1Layout::kUserDataAt + i] = static_cast<std::uint8_t>(fill + index + i % 7);
  }
  return {sector.begin() + kBodyAt, sector.end()};
}

void HandBuiltVolume::PutForm2(Lba lba, std::uint32_t count, std::uint8_t fill) {
  for (std::uint32_t i = 0; i < count; ++i) {
    disc::RawSector sector{};
    disc::WriteSectorHeader(sector, lba + i, kSubmodeForm2);
    const std::vector<std::uint8_t> body = Form2SectorBody(lba + i, i, fill);
    std::copy(body.begin(), body.end(), sector.begin() + kBodyAt);
    form2_[lba + i] = {sector.begin(), sector.end()};
    form1_.erase(lba + i);
  }
}

std::vector<std::uint8_t> HandBuiltVolume::RawImage() const {
  std::vector<std::uint8_t> image(std::size_t{sector_count_} * kRawBytes, 0);
  const Block empty{};
  for (Lba lba = 0; lba < sector_count_; ++lba) {
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(std::size_t{lba} * kRawBytes);
    if (const auto form2 = form2_.find(lba); form2 != form2_.end()) {
      std::copy(form2->second.begin(), form2->second.end(), at);
      continue;
    }
    const auto form1 = form1_.find(lba);
    const disc::RawSector sector =
        disc::BuildMode2Form1Sector(lba, form1 != form1_.end() ? form1->second : empty, disc::kSubmodeData);
    std::copy(sector.begin(), sector.end(), at);
  }
  return image;
}

toolkit::Status HandBuiltVolume::Write(const std::filesystem::path& path) const {
  return toolkit::WriteWholeFile(path, RawImage());
}

}  // namespace demo::iso
