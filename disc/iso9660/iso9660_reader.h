// The ISO 9660 volume of a raw image, read from its own descriptors and directories:
// every file and directory by its path, with its extent, size and XA kind. The image is
// untrusted: every field is checked before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/image/disc_image.h"

namespace disc::iso {

enum class FileKind { kDirectory, kForm1, kForm2 };

// "dir", "form1" or "form2".
std::string_view KindName(FileKind kind);

struct VolumeEntry {
  std::string path;        // absolute, without the version: "/SPRITES/000.SPR"; "/" for the root
  std::string identifier;  // as recorded, e.g. "000.SPR;1"
  Lba lba = 0;
  std::uint32_t size = 0;     // data length in bytes
  std::uint32_t sectors = 0;  // sectors the data length fills
  FileKind kind = FileKind::kForm1;
  bool hidden = false;
  std::uint16_t xa_attributes = 0;  // 0 without an XA field
  // Where the record lies: the sector and the byte offset in its user data.
  Lba record_lba = 0;
  std::uint32_t record_offset = 0;
  std::size_t parent = 0;  // index of its directory's entry; the root is its own parent
};

// Sectors the volume uses that no directory record describes.
struct ReservedExtent {
  Lba lba = 0;
  std::uint32_t sectors = 0;
  std::string what;
};

struct Volume {
  std::string identifier;        // trailing spaces removed
  std::uint32_t space_sectors = 0;  // the volume space size of the primary descriptor
  std::vector<Lba> sized_descriptors;  // the primary and supplementary descriptors' sectors
  Lba terminator_lba = 0;
  std::vector<ReservedExtent> reserved;  // system area and descriptors, path tables
  std::vector<VolumeEntry> entries;      // the root first, then depth first in directory order
};

// Bounds that keep a hostile image from costing more than a real disc could.
struct ReadLimits {
  std::uint32_t max_directory_bytes = 4u << 20;
  std::size_t max_entries = 1u << 20;
  std::size_t max_depth = 64;
  std::uint32_t max_descriptors = 64;
};

// Reads the primary volume descriptor (and finds the terminator) from sector 16 on, then
// every directory from the root. Refused with ErrorCode::BadFormat (or OutOfRange for
// extents outside the image) and the path concerned: a record whose both-endian halves
// disagree, a multi-extent file, a directory met twice, a directory over the limits, an
// extent past the image's end.
Result<Volume> ReadVolume(DiscImage& image, const ReadLimits& limits = {});

// The entry at path: case-insensitive, with or without a ";1" version, "/" for the root.
std::optional<std::size_t> FindEntry(const Volume& volume, std::string_view path);

// Indexes of the entries directly inside the directory entry at index, in directory order.
std::vector<std::size_t> ChildrenOf(const Volume& volume, std::size_t index);

// Sectors from the entry's first sector until the next extent of the volume (file,
// directory, path table or descriptor) starts, or until the image's end.
std::uint64_t RoomOf(const Volume& volume, std::size_t index, std::uint64_t image_sectors);

}  // namespace disc::iso
