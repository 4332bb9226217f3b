// Raw-sector disc images: CD-ROM XA Mode 2 Form 1 sectors of 2352 bytes, of which
// only the 2048 bytes of user data are read or changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "toolkit/file.h"
#include "toolkit/result.h"

namespace disc {

// The shared result and file types, used throughout the disc engine.
using toolkit::Error;
using toolkit::ErrorCode;
using toolkit::File;
using toolkit::MakeError;
using toolkit::Ok;
using toolkit::Result;
using toolkit::Status;

// One raw sector: sync, header and subheader | user data | EDC and ECC.
struct RawSectorLayout {
  static constexpr std::size_t kHeaderBytes = 24;
  static constexpr std::size_t kUserDataBytes = 2048;
  static constexpr std::size_t kTailBytes = 280;
  static constexpr std::size_t kSectorBytes = kHeaderBytes + kUserDataBytes + kTailBytes;
};
static_assert(RawSectorLayout::kSectorBytes == 2352);

// Index of a raw sector from the first byte of the image file.
using Lba = std::uint32_t;

// Byte offsets are 64-bit, so every Lba is addressable.
constexpr std::uint64_t SectorOffset(Lba lba) {
  return std::uint64_t{lba} * RawSectorLayout::kSectorBytes;
}
constexpr std::uint64_t UserDataOffset(Lba lba) {
  return SectorOffset(lba) + RawSectorLayout::kHeaderBytes;
}

// Size of the game's genuine image: 230,151 raw sectors.
constexpr std::uint64_t kGameImageBytes = 541'315'152;
static_assert(kGameImageBytes == 230'151 * RawSectorLayout::kSectorBytes);

// How an image file stores its sectors: raw 2352-byte CD sectors with the user data at
// 24 (Mode 2 Form 1) or at 16 (Mode 1), or bare 2048-byte user data (an ISO image).
struct SectorGeometry {
  std::size_t sector_bytes = RawSectorLayout::kSectorBytes;
  std::size_t user_data_at = RawSectorLayout::kHeaderBytes;

  // Whole raw sectors with headers, EDC and ECC, whatever the mode.
  bool raw() const { return sector_bytes == RawSectorLayout::kSectorBytes; }
  // Raw Mode 2 sectors, the only ones kessa and the windows write.
  bool raw_mode2() const { return raw() && user_data_at == RawSectorLayout::kHeaderBytes; }
  friend bool operator==(const SectorGeometry&, const SectorGeometry&) = default;
};
inline constexpr SectorGeometry kRawMode2Geometry{};
inline constexpr SectorGeometry kRawMode1Geometry{RawSectorLayout::kSectorBytes, 16};
inline constexpr SectorGeometry kIsoGeometry{RawSectorLayout::kUserDataBytes, 0};

struct ImageSource;

// An image file opened for reading and writing, others allowed only to read.
class DiscImage {
 public:
  DiscImage(std::unique_ptr<File> file, std::filesystem::path path, std::uint64_t size,
            SectorGeometry geometry = kRawMode2Geometry);

  // For reading and writing, held exclusively (a second writer is refused at once).
  static Result<DiscImage> Open(const std::filesystem::path& path, const toolkit::FileOpener& opener = {});
  // For reading only: works on a read-only file and beside a writer.
  static Result<DiscImage> OpenReadOnly(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }
  // Size in bytes, kept current as sectors are appended.
  std::uint64_t size() const { return size_; }
  // Number of whole raw sectors in the image.
  std::uint64_t sector_count() const { return size_ / geometry_.sector_bytes; }
  const SectorGeometry& geometry() const { return geometry_; }
  // What the user named, when it was more than the raw file (a cue sheet's track, an
  // ISO image); null for a raw image opened as it is.
  const ImageSource* source() const { return source_.get(); }
  void SetSource(std::shared_ptr<const ImageSource> source) { source_ = std::move(source); }
  void SetGeometry(SectorGeometry geometry) { geometry_ = geometry; }
  File& file() { return *file_; }
  // The opened file itself, for a reader that needs only its bytes; the image is spent.
  std::unique_ptr<File> TakeFile() && { return std::move(file_); }
  void NoteWrittenUpTo(std::uint64_t end) { size_ = end > size_ ? end : size_; }
  // The file was cut or extended to size bytes.
  void NoteResized(std::uint64_t size) { size_ = size; }

 private:
  std::unique_ptr<File> file_;
  std::filesystem::path path_;
  std::uint64_t size_;
  SectorGeometry geometry_;
  std::shared_ptr<const ImageSource> source_;
};

// Reads whole raw sectors from lba into raw (a multiple of 2352 bytes); an image that
// ends before them is ErrorCode::ShortFile, naming the sector it ends in.
Status ReadWholeSectors(File& file, Lba lba, std::span<std::uint8_t> raw);

// True when the image has exactly the size of the game's image.
bool CheckImageSize(const DiscImage& image);

// Copies the user data of count sectors from lba into into (count x 2048 bytes), for
// every geometry.
// Bytes of sectors at or past the end of the image are left as they were.
Status ReadUserData(DiscImage& image, Lba lba, std::uint32_t count, std::span<std::uint8_t> into);

// Overwrites the user data of count sectors from lba with from (count x 2048 bytes),
// keeping every existing header and tail byte; sectors past the end of the image
// are appended whole with zero header and tail, so the sector layout stays intact.
// Only raw Mode 2 images are written (ErrorCode::Refused otherwise), as for AppendSectors.
Status WriteUserData(DiscImage& image, Lba lba, std::uint32_t count,
                     std::span<const std::uint8_t> from);

// Writes count whole sectors (zero header, user data, zero tail) from lba, which must
// lie at or past the end of the image; a gap before it reads as zero bytes.
Status AppendSectors(DiscImage& image, Lba lba, std::uint32_t count,
                     std::span<const std::uint8_t> from);

// True when any user-data byte of the count sectors from lba is non-zero; sectors
// past the end of the image count as empty.
Result<bool> AreaHasData(DiscImage& image, Lba lba, std::uint32_t count);

// Sectors a CD holds at most: 100 minutes of 75 sectors a second, less the 150 of the lead
// (the last is 99:59:74). kessa writes no sector from this Lba on.
constexpr std::uint64_t kMaxDiscSectors = 449'850;
static_assert(kMaxDiscSectors == 100 * 60 * 75 - 150);

// Number of 2048-byte sectors that hold size bytes (0 for an empty file).
constexpr std::uint64_t SectorsFor(std::uint64_t size) {
  return (size + RawSectorLayout::kUserDataBytes - 1) / RawSectorLayout::kUserDataBytes;
}

}  // namespace disc
