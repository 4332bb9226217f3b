/*
 * Builds a Volume from a raw image and answers questions about it. ReadVolume finds the
 * descriptors, checks the primary one, reserves the sectors of the descriptors and path tables,
 * and stores the root as entry 0; TreeReader then appends the entries found below it. A parent is
 * stored before its children, so parent indexes refer to entries already present. The first error
 * ends the read and no partial volume is returned. FindEntry, ChildrenOf and RoomOf work on the
 * finished Volume alone and never read the image.
 */
#include "disc/iso9660/iso9660_reader.h"

#include <algorithm>
#include <array>
#include <set>

#include "disc/image/sector_range.h"
#include "disc/iso9660/iso9660_layout.h"
#include "disc/iso9660/iso9660_record.h"
#include "toolkit/byte_order.h"

namespace disc::iso {
namespace {

constexpr std::size_t kBlockBytes = RawSectorLayout::kUserDataBytes;

using Block = std::array<std::uint8_t, kBlockBytes>;

Error Bad(const std::string& what) { return MakeError(ErrorCode::BadFormat, what); }

std::uint32_t SectorsOf(std::uint32_t size) { return static_cast<std::uint32_t>(SectorsFor(size)); }

// The sum is made in 64 bits, so a large lba cannot wrap round to a small one. An extent ending
// exactly at the image's end is inside.
bool InsideImage(const DiscImage& image, Lba lba, std::uint32_t sectors) {
  return std::uint64_t{lba} + sectors <= image.sector_count();
}

// Printable form of an identifier byte for a path: '/' and non-ASCII bytes become '?'.
std::string PathName(const std::string& identifier) {
  // The version is cut before bytes are replaced: "A/B.TXT;1" becomes "A?B.TXT". Replacing '/'
  // keeps an identifier from adding a level to the path. Different identifiers can give the same
  // path, so the recorded bytes are kept separately in the entry.
  std::string name = NameWithoutVersion(identifier);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '/') c = '?';
  }
  return name;
}

Result<Block> ReadBlock(DiscImage& image, Lba lba) {
  Block block{};
  if (Status read = ReadUserData(image, lba, 1, block); !read) return read.error();
  return block;
}

// What FindDescriptors hands to ReadVolume. The primary descriptor is kept as its raw 2048 bytes,
// because its fields are decoded later.
struct Descriptors {
  Block primary{};
  Lba primary_lba = 0;
  Lba terminator = 0;
  std::vector<Lba> sized;  // primary and supplementary: each states the volume space size
};

// Reads one sector at a time from 16 until the terminator, which is the only successful way out.
// The limit on descriptors and the image's end both stop a set that has no terminator.
Result<Descriptors> FindDescriptors(DiscImage& image, const ReadLimits& limits) {
  Descriptors found;
  bool have_primary = false;
  for (std::uint32_t i = 0; i < limits.max_descriptors; ++i) {
    const Lba lba = kFirstDescriptorLba + i;
    if (!InsideImage(image, lba, 1)) break;
    auto block = ReadBlock(image, lba);
    if (!block) return block.error();
    const Block& b = *block;
    // The identifier is checked before the type byte, so ordinary data after an unterminated set
    // is not taken for a descriptor.
    if (!std::equal(b.begin() + PvdLayout::kStandardAt, b.begin() + PvdLayout::kStandardAt + 5,
                    "CD001")) {
      return Bad("sector " + std::to_string(lba) + " is not a volume descriptor (no \"CD001\"), and no terminator came before it");
    }
    if (b[PvdLayout::kTypeAt] == kTerminatorDescriptorType) {
      if (!have_primary) return Bad("the volume descriptors end at sector " + std::to_string(lba) + " without a primary one");
      found.terminator = lba;
      return found;
    }
    const std::uint8_t type = b[PvdLayout::kTypeAt];
    // Repeated primary descriptors are listed here too, while only the first one supplies the
    // fields.
    if (type == kPrimaryDescriptorType || type == kSupplementaryDescriptorType) found.sized.push_back(lba);
    if (type == kPrimaryDescriptorType && !have_primary) {
      found.primary = b;
      found.primary_lba = lba;
      have_primary = true;
    }
  }
  return Bad(have_primary ? "no volume descriptor set terminator after the primary volume descriptor"
                          : "no ISO 9660 primary volume descriptor from sector 16 on");
}

// Walks the directory tree depth first, each directory read once.
class TreeReader {
 public:
  // Only references are kept, so the three arguments must outlive the reader. The volume must
  // already hold the root as entry 0, where ReadAll starts.
  TreeReader(DiscImage& image, const ReadLimits& limits, Volume& volume)
      : image_(image), limits_(limits), volume_(volume) {}

  // Reads the root and every directory below it.
  Status ReadAll() { return ReadTree(0, 0); }

 private:
  // Adds the records of one directory, after checking its extent and the limits.
  Status ReadRecords(std::size_t directory, std::size_t depth) {
    // A copy, not a reference: Add appends to the same vector, which may move its elements while
    // this directory is still being read.
    const VolumeEntry dir = volume_.entries[directory];
    // The root has depth 0, so a max_depth of 64 accepts 64 levels below it. The check also bounds
    // the recursion of ReadTree.
    if (depth > limits_.max_depth) return Bad(dir.path + ": directories nested deeper than " + std::to_string(limits_.max_depth));
    // Size and extent are checked before the buffer is allocated, so a record cannot ask for more
    // memory than the limit allows.
    if (dir.size == 0 || dir.size > limits_.max_directory_bytes) {
      return Bad(dir.path + ": a directory of " + std::to_string(dir.size) + " bytes (at most " +
                 std::to_string(limits_.max_directory_bytes) + " are accepted)");
    }
    if (!InsideImage(image_, dir.lba, dir.sectors)) return Outside(dir);
    // Directories are told apart by their first sector, so two records naming the same one are
    // refused even when they form no loop.
    if (!visited_.insert(dir.lba).second) {
      return Bad(dir.path + ": the directory at sector " + std::to_string(dir.lba) +
                 " is already part of the tree (a cycle)");
    }
    std::vector<std::uint8_t> bytes(std::size_t{dir.sectors} * kBlockBytes, 0);
    if (Status read = ReadUserData(image_, dir.lba, dir.sectors, bytes); !read) return read;
    // Whole sectors are read, but the span ends at the recorded data length, so bytes after it are
    // not decoded as records.
    const std::span<const std::uint8_t> data(bytes.data(), dir.size);
    for (std::size_t offset = 0; offset < data.size();) {
      if (data[offset] == 0) {  // zero padding to the sector's end
        // Records do not cross sectors, so a zero length byte means the rest of this sector is
        // unused: from offset 2000 the scan goes on at 2048.
        offset = (offset / kBlockBytes + 1) * kBlockBytes;
        continue;
      }
      auto record = DecodeDirectoryRecord(data, offset);
      if (!record) return Bad(dir.path + ": " + record.error().detail);
      // For offset 2148 this gives the directory's second sector and byte 100 in it, which is
      // where a later patch of the record must go.
      const Lba record_lba = dir.lba + static_cast<Lba>(offset / kBlockBytes);
      const auto record_offset = static_cast<std::uint32_t>(offset % kBlockBytes);
      // The offset moves on before the self and parent records are skipped. Decoded lengths are at
      // least 34, so the loop always advances.
      offset += record->length;
      if (record->self_or_parent()) continue;
      if (Status added = Add(*record, directory, record_lba, record_offset); !added) return added;
    }
    return Ok();
  }

  // A directory's records, then the subtree of each subdirectory among them.
  Status ReadTree(std::size_t directory, std::size_t depth) {
    const std::size_t first_child = volume_.entries.size();
    if (Status read = ReadRecords(directory, depth); !read) return read;
    // Taken before any recursion: from here on the subtrees append entries that are not children
    // of this directory.
    const std::size_t end = volume_.entries.size();
    // Children were appended contiguously; their subtrees follow them.
    std::vector<std::size_t> subdirectories;
    // Indexes stay valid while the vector grows; pointers or references to entries would not.
    for (std::size_t i = first_child; i < end; ++i) {
      if (volume_.entries[i].kind == FileKind::kDirectory) subdirectories.push_back(i);
    }
    for (std::size_t sub : subdirectories) {
      if (Status read = ReadTree(sub, depth + 1); !read) return read;
    }
    return Ok();
  }

  Error Outside(const VolumeEntry& entry) {
    return MakeError(ErrorCode::OutOfRange, entry.path + ": its extent, " + SectorRunText(entry.lba, entry.sectors) +
                                                ", lies past the image's end (" +
                                                std::to_string(image_.sector_count()) + " sectors)");
  }

  Status Add(const DirectoryRecord& record, std::size_t parent, Lba record_lba, std::uint32_t record_offset) {
    // The root is already counted, so the limit includes it.
    if (volume_.entries.size() >= limits_.max_entries) {
      return Bad("more than " + std::to_string(limits_.max_entries) + " files and directories");
    }
    VolumeEntry entry;
    const std::string& parent_path = volume_.entries[parent].path;
    // The root's path already is a slash; without this case its children would start with "//".
    entry.path = (parent_path == "/" ? "" : parent_path) + "/" + PathName(record.identifier);
    entry.identifier = record.identifier;
    entry.lba = record.lba;
    entry.size = record.size;
    entry.sectors = SectorsOf(record.size);
    entry.hidden = (record.flags & kFlagHidden) != 0;
    entry.xa_attributes = record.has_xa ? record.xa_attributes : 0;
    entry.record_lba = record_lba;
    entry.record_offset = record_offset;
    entry.parent = parent;
    if (record.directory()) {
      entry.kind = FileKind::kDirectory;
    } else if (record.has_xa && (record.xa_attributes & (kXaForm2 | kXaInterleaved | kXaCdda)) != 0) {
      // Any one of the three attribute bits is enough. Files without an XA field keep the default,
      // kForm1.
      entry.kind = FileKind::kForm2;
    }
    if ((record.flags & kFlagMultiExtent) != 0) {
      return Bad(entry.path + ": the file is recorded in several extents (multi-extent), which is not supported");
    }
    // A directory's extent is checked against the limits first, when it is read.
    if (entry.kind != FileKind::kDirectory && entry.sectors > 0 && !InsideImage(image_, entry.lba, entry.sectors)) {
      return Outside(entry);
    }
    // parent_path refers into this vector and may dangle after the append, so the path is built
    // before it.
    volume_.entries.push_back(std::move(entry));
    return Ok();
  }

  DiscImage& image_;
  const ReadLimits& limits_;
  Volume& volume_;
  // First sectors of the directories read so far.
  std::set<Lba> visited_;
};

// Only trailing padding goes; spaces inside the text stay, and a field of nothing but padding
// gives an empty string.
std::string TrimmedText(const Block& block, std::size_t at, std::size_t width) {
  std::string text(block.begin() + static_cast<std::ptrdiff_t>(at), block.begin() + static_cast<std::ptrdiff_t>(at + width));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

Status AddPathTables(const Block& pvd, const DiscImage& image, Volume& volume) {
  using D = PvdLayout;
  const auto bytes = toolkit::read_both_endian32(pvd, D::kPathTableSizeAt);
  if (!bytes) return Bad("the primary volume descriptor gives two different path table sizes");
  const std::uint32_t sectors = SectorsOf(*bytes);
  // The L tables' locations are stored little-endian and the M tables' big-endian, each in one
  // order only, so there is no second half to compare. A copy's location follows 4 bytes after its
  // table's. All four share the one size read above.
  const std::array<std::pair<Lba, const char*>, 4> tables{{
      {toolkit::read_le32(pvd, D::kLPathTableAt), "L path table"},
      {toolkit::read_le32(pvd, D::kLPathTableAt + 4), "L path table copy"},
      {toolkit::read_be32(pvd, D::kMPathTableAt), "M path table"},
      {toolkit::read_be32(pvd, D::kMPathTableAt + 4), "M path table copy"},
  }};
  for (const auto& [lba, what] : tables) {
    if (lba == 0 || sectors == 0) continue;  // an optional copy not recorded
    if (!InsideImage(image, lba, sectors)) {
      return MakeError(ErrorCode::OutOfRange, std::string("the ") + what + " at sector " + std::to_string(lba) +
                                                  " lies past the image's end");
    }
    // Reserved extents limit RoomOf and block a put, just as files do.
    volume.reserved.push_back({lba, sectors, what});
  }
  return Ok();
}

}  // namespace

std::string_view KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kDirectory: return "dir";
    case FileKind::kForm1: return "form1";
    case FileKind::kForm2: return "form2";
  }
  // Reached only by a value outside the enumeration.
  return "form1";
}

Result<Volume> ReadVolume(DiscImage& image, const ReadLimits& limits) {
  auto descriptors = FindDescriptors(image, limits);
  if (!descriptors) return descriptors.error();
  const Block& pvd = descriptors->primary;
  using D = PvdLayout;
  Volume volume;
  volume.identifier = TrimmedText(pvd, D::kVolumeIdAt, D::kVolumeIdBytes);
  volume.terminator_lba = descriptors->terminator;
  // Each half is compared by itself: 2048 is 0x0800, stored as 00 08 and then 08 00. The sector
  // arithmetic in this code relies on that block size.
  if (toolkit::read_le16(pvd, D::kBlockSizeAt) != kBlockBytes || toolkit::read_be16(pvd, D::kBlockSizeAt + 2) != kBlockBytes) {
    return Bad("the volume's logical blocks are not of 2048 bytes");
  }
  const auto space = toolkit::read_both_endian32(pvd, D::kSpaceSizeAt);
  if (!space) return Bad("the primary volume descriptor gives two different volume space sizes");
  volume.space_sectors = *space;
  volume.sized_descriptors = descriptors->sized;
  // With the terminator at sector 17 this reserves 18 sectors, 0 to 17.
  volume.reserved.push_back({0, descriptors->terminator + 1, "system area and volume descriptors"});
  if (Status tables = AddPathTables(pvd, image, volume); !tables) return tables.error();

  // The span stops right after the 34-byte root record, so a longer length byte is refused instead
  // of reading into the next field.
  auto root = DecodeDirectoryRecord(std::span<const std::uint8_t>(pvd).first(D::kRootRecordAt + 34), D::kRootRecordAt);
  if (!root) return Bad("the root directory record of the primary volume descriptor: " + root.error().detail);
  if (!root->directory()) return Bad("the root directory record of the primary volume descriptor is not a directory's");
  VolumeEntry entry;
  entry.path = "/";
  entry.identifier = root->identifier;
  entry.lba = root->lba;
  entry.size = root->size;
  entry.sectors = SectorsOf(root->size);
  entry.kind = FileKind::kDirectory;
  // The root's record lies in the primary descriptor, not in a directory, so its location points
  // there. Its parent stays 0, itself.
  entry.record_lba = descriptors->primary_lba;
  entry.record_offset = D::kRootRecordAt;
  volume.entries.push_back(entry);
  TreeReader reader(image, limits, volume);
  if (Status tree = reader.ReadAll(); !tree) return tree.error();
  return volume;
}

std::optional<std::size_t> FindEntry(const Volume& volume, std::string_view path) {
  // Only ASCII letters are folded, independent of the locale.
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
             return upper(x) == upper(y);
           });
  };
  std::string wanted(path);
  // "sprites/000.spr;1" becomes "/sprites/000.spr;1" and matches "/SPRITES/000.SPR" once the
  // version is cut. An empty path becomes "/", the root. The uncut form is compared too, because a
  // stored path can still contain a semicolon.
  if (wanted.empty() || wanted.front() != '/') wanted.insert(wanted.begin(), '/');
  while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
  const std::string without_version = NameWithoutVersion(wanted);
  for (std::size_t i = 0; i < volume.entries.size(); ++i) {
    if (same(volume.entries[i].path, wanted) || same(volume.entries[i].path, without_version)) return i;
  }
  return std::nullopt;
}

std::vector<std::size_t> ChildrenOf(const Volume& volume, std::size_t index) {
  std::vector<std::size_t> children;
  // Starts at 1 because the root is its own parent and would be listed as its own child.
  for (std::size_t i = 1; i < volume.entries.size(); ++i) {
    if (volume.entries[i].parent == index) children.push_back(i);
  }
  return children;
}

std::uint64_t RoomOf(const Volume& volume, std::size_t index, std::uint64_t image_sectors) {
  const Lba lba = volume.entries[index].lba;
  // An empty file's sector is not checked against the image and may lie past its end; the maximum
  // then gives a room of 0 instead of a wrapped subtraction.
  std::uint64_t next = std::max<std::uint64_t>(image_sectors, lba);
  auto consider = [&](Lba start, std::uint32_t sectors) {
    // The entry's own extent drops out because it does not start after itself. With the file at
    // 100 and the nearest later extent at 120, the room is 20, including the sectors the file
    // already fills.
    if (sectors > 0 && start > lba) next = std::min<std::uint64_t>(next, start);
  };
  for (const VolumeEntry& other : volume.entries) consider(other.lba, other.sectors);
  for (const ReservedExtent& reserved : volume.reserved) consider(reserved.lba, reserved.sectors);
  return next - lba;
}

}  // namespace disc::iso
