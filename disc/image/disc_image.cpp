#include "disc/image/disc_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "disc/image/sector_range.h"
#include "toolkit/aligned_buffer.h"

namespace disc {
namespace {

using Layout = RawSectorLayout;

// Sectors moved per system call: whole runs instead of three calls a sector.
constexpr std::uint32_t kSectorsPerChunk = 256;

Status CheckArea(Lba lba, std::uint32_t count, std::size_t buffer_bytes) {
  if (std::uint64_t{lba} + count > (std::uint64_t{1} << 32)) {
    return MakeError(ErrorCode::OutOfRange, "area past the last addressable sector");
  }
  if (buffer_bytes != std::uint64_t{count} * Layout::kUserDataBytes) {
    return MakeError(ErrorCode::OutOfRange, "buffer does not hold whole sectors of user data");
  }
  return Ok();
}

// Each thread's chunk of raw sectors, kept for its next read or write.
thread_local toolkit::AlignedBuffer raw_chunk;

}  // namespace

DiscImage::DiscImage(std::unique_ptr<File> file, std::filesystem::path path, std::uint64_t size,
                     SectorGeometry geometry)
    : file_(std::move(file)), path_(std::move(path)), size_(size), geometry_(geometry) {}

namespace {

// A FIFO or device would block or never end, a directory holds no sectors: only a
// regular file (or a link to one) is an image.
Status CheckImageKind(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return Ok();  // the open names the reason
  if (std::filesystem::is_regular_file(status)) return Ok();
  const char* kind = std::filesystem::is_directory(status) ? "a directory"
                     : std::filesystem::is_fifo(status)    ? "a FIFO"
                     : std::filesystem::is_socket(status)  ? "a socket"
                                                           : "a device";
  return MakeError(ErrorCode::Refused,
                   toolkit::PathText(path) + " is " + kind + ", not a disc image file");
}

Result<DiscImage> OpenImage(const std::filesystem::path& path, toolkit::FileAccess access,
                            const toolkit::FileOpener& opener) {
  if (Status kind = CheckImageKind(path); !kind) return kind.error();
  auto file = toolkit::OpenFileWith(opener, path, access);
  if (!file) return file.error();
  auto size = (*file)->Size();
  if (!size) return size.error();
  return DiscImage(std::move(*file), path, *size);
}

}  // namespace

Result<DiscImage> DiscImage::Open(const std::filesystem::path& path, const toolkit::FileOpener& opener) {
  return OpenImage(path, toolkit::FileAccess::ReadWriteImage, opener);
}

Result<DiscImage> DiscImage::OpenReadOnly(const std::filesystem::path& path) {
  return OpenImage(path, toolkit::FileAccess::ReadImage, {});
}

bool CheckImageSize(const DiscImage& image) { return image.size() == kGameImageBytes; }

Status ReadWholeSectors(File& file, Lba lba, std::span<std::uint8_t> raw) {
  auto got = file.ReadAt(SectorOffset(lba), raw);
  if (!got) return got.error();
  if (*got != raw.size()) {
    return MakeError(ErrorCode::ShortFile, "the image ends inside sector " + std::to_string(lba + *got / Layout::kSectorBytes));
  }
  return Ok();
}

Status ReadUserData(DiscImage& image, Lba lba, std::uint32_t count, std::span<std::uint8_t> into) {
  if (Status valid = CheckArea(lba, count, into.size()); !valid) return valid;
  const SectorGeometry& geometry = image.geometry();
  const auto raw = raw_chunk.First(std::size_t{std::min(count, kSectorsPerChunk)} * geometry.sector_bytes);
  for (std::uint32_t first = 0; first < count; first += kSectorsPerChunk) {
    const std::uint32_t run = std::min(kSectorsPerChunk, count - first);
    auto got = image.file().ReadAt(std::uint64_t{lba + first} * geometry.sector_bytes,
                                   raw.first(std::size_t{run} * geometry.sector_bytes));
    if (!got) return got.error();
    for (std::uint32_t i = 0; i < run; ++i) {
      const std::size_t begin = std::size_t{i} * geometry.sector_bytes + geometry.user_data_at;
      if (*got <= begin) break;
      const std::size_t available = std::min(Layout::kUserDataBytes, *got - begin);
      std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(begin), available,
                  into.begin() + static_cast<std::ptrdiff_t>((std::size_t{first} + i) * Layout::kUserDataBytes));
    }
  }
  return Ok();
}

namespace {

// Writes count raw sectors from lba with from's user data. Header and tail bytes that
// exist are read back and rewritten unchanged when keep_existing; every other header
// and tail byte (all of them when appending) is zero.
Status WriteSectors(DiscImage& image, Lba lba, std::uint32_t count,
                    std::span<const std::uint8_t> from, bool keep_existing) {
  if (!image.geometry().raw_mode2()) {
    return MakeError(ErrorCode::Refused, toolkit::PathText(image.path()) + " holds no raw Mode 2 sectors to write");
  }
  const auto raw = raw_chunk.First(std::size_t{std::min(count, kSectorsPerChunk)} * Layout::kSectorBytes);
  for (std::uint32_t first = 0; first < count; first += kSectorsPerChunk) {
    const std::uint32_t run = std::min(kSectorsPerChunk, count - first);
    const std::span<std::uint8_t> chunk = raw.first(std::size_t{run} * Layout::kSectorBytes);
    const std::uint64_t offset = SectorOffset(lba + first);
    std::size_t kept = 0;
    if (keep_existing) {
      auto got = image.file().ReadAt(offset, chunk);
      if (!got) return got.error();
      kept = *got;
    }
    std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(kept), chunk.end(), std::uint8_t{0});
    for (std::uint32_t i = 0; i < run; ++i) {
      const auto source = from.subspan((std::size_t{first} + i) * Layout::kUserDataBytes, Layout::kUserDataBytes);
      std::copy(source.begin(), source.end(),
                chunk.begin() + static_cast<std::ptrdiff_t>(std::size_t{i} * Layout::kSectorBytes + Layout::kHeaderBytes));
    }
    if (Status written = image.file().WriteAt(offset, chunk); !written) {
      return MakeError(ErrorCode::WriteFailed, SectorRunText(lba, count) + ": " + written.error().detail);
    }
    image.NoteWrittenUpTo(offset + chunk.size());
  }
  return image.file().Flush();
}

}  // namespace

Status WriteUserData(DiscImage& image, Lba lba, std::uint32_t count,
                     std::span<const std::uint8_t> from) {
  if (Status valid = CheckArea(lba, count, from.size()); !valid) return valid;
  return WriteSectors(image, lba, count, from, /*keep_existing=*/true);
}

Status AppendSectors(DiscImage& image, Lba lba, std::uint32_t count,
                     std::span<const std::uint8_t> from) {
  if (Status valid = CheckArea(lba, count, from.size()); !valid) return valid;
  if (lba < image.sector_count()) {
    return MakeError(ErrorCode::Refused, SectorRunText(lba, count) + ": the area starts inside the image");
  }
  return WriteSectors(image, lba, count, from, /*keep_existing=*/false);
}

Result<bool> AreaHasData(DiscImage& image, Lba lba, std::uint32_t count) {
  std::vector<std::uint8_t> data(std::size_t{std::min(count, kSectorsPerChunk)} * Layout::kUserDataBytes);
  for (std::uint32_t first = 0; first < count; first += kSectorsPerChunk) {
    const std::uint32_t run = std::min(kSectorsPerChunk, count - first);
    const std::span<std::uint8_t> chunk = std::span(data).first(std::size_t{run} * Layout::kUserDataBytes);
    std::fill(chunk.begin(), chunk.end(), std::uint8_t{0});
    if (Status read = ReadUserData(image, lba + first, run, chunk); !read) return read.error();
    // Compared against zeros a sector at a time: memcmp runs far faster than a byte loop.
    static constexpr std::array<std::uint8_t, Layout::kUserDataBytes> kZeros{};
    for (std::size_t at = 0; at < chunk.size(); at += Layout::kUserDataBytes) {
      if (std::memcmp(chunk.data() + at, kZeros.data(), Layout::kUserDataBytes) != 0) return true;
    }
  }
  return false;
}

}  // namespace disc
