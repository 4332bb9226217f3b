#include "demo/iso9660_records.h"

#include <algorithm>
#include <stdexcept>

#include "disc/iso9660/iso9660_layout.h"
#include "toolkit/byte_order.h"

namespace demo::iso {
namespace {

using R = DirectoryRecordLayout;

// One fixed time for every date on the volume, so the same image comes out on every run.
constexpr std::array<std::uint8_t, 7> kRecordingTime{124, 1, 1, 12, 0, 0, 0};  // 2024-01-01 12:00 UTC
constexpr std::string_view kVolumeTime = "2024010112000000";
constexpr std::string_view kNoTime = "0000000000000000";

// XA attributes: readable and executable by everyone, Form 1 data; directories add 0x8000.
constexpr std::uint16_t kXaFileAttributes = 0x0D55;
constexpr std::uint16_t kXaDirectoryAttributes = 0x8D55;

using disc::iso::PvdLayout;
static_assert(PvdLayout::kRootRecordAt + DirectoryRecordLength(1, false) == PvdLayout::kVolumeSetIdAt);
static_assert(PvdLayout::kCopyrightFileAt + PvdLayout::kFileIdsBytes == PvdLayout::kCreatedAt);
static_assert(PvdLayout::kCreatedAt + 4 * PvdLayout::kDateBytes == PvdLayout::kStructureVersionAt);

void WriteText(std::span<std::uint8_t> into, std::size_t at, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i) into[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
}

void WriteDate(std::span<std::uint8_t> into, std::size_t at, std::string_view digits) {
  WriteText(into, at, 16, digits);
  into[at + 16] = 0;  // offset from UTC in 15-minute steps
}

void WriteStandardHeader(Block& block, std::uint8_t type) {
  block[PvdLayout::kTypeAt] = type;
  WriteText(block, PvdLayout::kStandardAt, 5, "CD001");
  block[PvdLayout::kVersionAt] = 1;
}

}  // namespace

std::vector<std::uint8_t> EncodeDirectoryRecord(const DirectoryEntry& entry, bool with_xa) {
  const std::size_t length = DirectoryRecordLength(entry.identifier.size(), with_xa);
  if (entry.identifier.empty() || length > 255) throw std::invalid_argument("bad directory record identifier");
  std::vector<std::uint8_t> record(length, 0);
  record[R::kLengthAt] = static_cast<std::uint8_t>(length);
  toolkit::write_both_endian32(record, R::kExtentAt, entry.lba);
  toolkit::write_both_endian32(record, R::kDataLengthAt, entry.size);
  std::copy(kRecordingTime.begin(), kRecordingTime.end(), record.begin() + R::kRecordedAt);
  record[R::kFlagsAt] = static_cast<std::uint8_t>((entry.directory ? R::kDirectoryFlag : 0) | entry.extra_flags);
  toolkit::write_both_endian16(record, R::kVolumeSequenceAt, 1);
  record[R::kIdentifierLengthAt] = static_cast<std::uint8_t>(entry.identifier.size());
  std::copy(entry.identifier.begin(), entry.identifier.end(), record.begin() + R::kIdentifierAt);
  if (with_xa) {
    const std::size_t xa = length - R::kXaBytes;
    const std::uint16_t usual = entry.directory ? kXaDirectoryAttributes : kXaFileAttributes;
    toolkit::write_be16(record, xa + 4, entry.xa_attributes != 0 ? entry.xa_attributes : usual);
    record[xa + 6] = 'X';
    record[xa + 7] = 'A';
  }
  return record;
}

std::vector<std::uint8_t> PackDirectory(std::span<const DirectoryEntry> entries, std::size_t blocks) {
  std::vector<std::uint8_t> bytes(blocks * kLogicalBlockBytes, 0);
  std::size_t at = 0;
  for (const DirectoryEntry& entry : entries) {
    const std::vector<std::uint8_t> record = EncodeDirectoryRecord(entry);
    if (at % kLogicalBlockBytes + record.size() > kLogicalBlockBytes) {
      at = (at / kLogicalBlockBytes + 1) * kLogicalBlockBytes;
    }
    if (at + record.size() > bytes.size()) throw std::length_error("directory records do not fit");
    std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += record.size();
  }
  return bytes;
}

std::vector<std::uint8_t> EncodePathTable(std::span<const PathTableEntry> entries, ByteOrder order) {
  std::vector<std::uint8_t> table;
  for (const PathTableEntry& entry : entries) {
    const std::size_t at = table.size();
    table.resize(at + 8 + entry.name.size() + entry.name.size() % 2, 0);
    table[at] = static_cast<std::uint8_t>(entry.name.size());
    if (order == ByteOrder::kLittle) {
      toolkit::write_le32(table, at + 2, entry.lba);
      toolkit::write_le16(table, at + 6, entry.parent);
    } else {
      toolkit::write_be32(table, at + 2, entry.lba);
      toolkit::write_be16(table, at + 6, entry.parent);
    }
    std::copy(entry.name.begin(), entry.name.end(), table.begin() + static_cast<std::ptrdiff_t>(at + 8));
  }
  return table;
}

Block EncodePrimaryVolumeDescriptor(const VolumeDescription& volume) {
  Block block{};
  WriteStandardHeader(block, 1);
  WriteText(block, PvdLayout::kSystemIdAt, 32, "KESSA DEMO");
  WriteText(block, PvdLayout::kVolumeIdAt, 32, volume.volume_identifier);
  toolkit::write_both_endian32(block, PvdLayout::kSpaceSizeAt, volume.sector_count);
  toolkit::write_both_endian16(block, PvdLayout::kSetSizeAt, 1);
  toolkit::write_both_endian16(block, PvdLayout::kSequenceAt, 1);
  toolkit::write_both_endian16(block, PvdLayout::kBlockSizeAt, static_cast<std::uint16_t>(kLogicalBlockBytes));
  toolkit::write_both_endian32(block, PvdLayout::kPathTableSizeAt, volume.path_table_bytes);
  toolkit::write_le32(block, PvdLayout::kLPathTableAt, volume.l_path_table);
  toolkit::write_le32(block, PvdLayout::kLPathCopyAt, volume.l_path_table_copy);
  toolkit::write_be32(block, PvdLayout::kMPathTableAt, volume.m_path_table);
  toolkit::write_be32(block, PvdLayout::kMPathCopyAt, volume.m_path_table_copy);
  const std::vector<std::uint8_t> root =
      EncodeDirectoryRecord({std::string(kSelfIdentifier), volume.root_lba, volume.root_bytes, true}, false);
  std::copy(root.begin(), root.end(), block.begin() + PvdLayout::kRootRecordAt);
  WriteText(block, PvdLayout::kVolumeSetIdAt, 128, volume.volume_identifier);
  WriteText(block, PvdLayout::kPublisherIdAt, 128, "");
  WriteText(block, PvdLayout::kPreparerIdAt, 128, "");
  WriteText(block, PvdLayout::kApplicationIdAt, 128, "KESSA DEMO WORKSPACE");
  WriteText(block, PvdLayout::kCopyrightFileAt, PvdLayout::kFileIdsBytes, "");
  WriteDate(block, PvdLayout::kCreatedAt, kVolumeTime);
  WriteDate(block, PvdLayout::kCreatedAt + PvdLayout::kDateBytes, kVolumeTime);
  WriteDate(block, PvdLayout::kCreatedAt + 2 * PvdLayout::kDateBytes, kNoTime);
  WriteDate(block, PvdLayout::kCreatedAt + 3 * PvdLayout::kDateBytes, kNoTime);
  block[PvdLayout::kStructureVersionAt] = 1;
  WriteText(block, PvdLayout::kXaSignatureAt, 8, "CD-XA001");
  return block;
}

Block EncodeVolumeDescriptorTerminator() {
  Block block{};
  WriteStandardHeader(block, 255);
  return block;
}

}  // namespace demo::iso
