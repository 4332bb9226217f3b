// Small raw images with a sprite directory for the tests: sector 20 gives the directory's
// location, the directory holds a record at every slot table offset, and every header
// and tail byte is non-zero so that a shifted or overwritten one shows up.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "relocate/sprite_directory.h"
#include "relocate/sprite_slot_table.h"
#include "toolkit/byte_order.h"
#include "disc/image/disc_image.h"
#include "toolkit/file.h"

namespace relocate::testing {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = disc::RawSectorLayout::kSectorBytes;
constexpr std::size_t kUser = disc::RawSectorLayout::kUserDataBytes;
constexpr std::size_t kHeader = disc::RawSectorLayout::kHeaderBytes;

inline std::size_t UserByte(disc::Lba lba, std::size_t at) { return lba * kSector + kHeader + at; }

inline bool InsideUserData(std::size_t offset) {
  const std::size_t within = offset % kSector;
  return within >= kHeader && within < kHeader + kUser;
}

// Writes a directory record of the given length with name at offset of the directory's bytes.
inline void PutRecord(std::span<std::uint8_t> directory, std::size_t offset, disc::Lba lba,
                      std::uint32_t size, const std::string& name, std::size_t length = 0) {
  if (length == 0) length = (kRecordIdentifierOffset + name.size() + 1) / 2 * 2;
  directory[offset] = static_cast<std::uint8_t>(length);
  toolkit::write_both_endian32(directory, offset + kRecordExtentOffset, lba);
  toolkit::write_both_endian32(directory, offset + kRecordDataLengthOffset, size);
  directory[offset + 25] = 0;  // file flags: a plain file
  toolkit::write_both_endian16(directory, offset + 28, 1);
  directory[offset + kRecordIdentifierLengthOffset] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), directory.begin() + static_cast<std::ptrdiff_t>(offset + kRecordIdentifierOffset));
}

// "S000.SPR;1" to "S150.SPR;1".
inline std::string SlotName(std::size_t position) {
  std::string name = "S000.SPR;1";
  name[1] = static_cast<char>('0' + position / 100 % 10);
  name[2] = static_cast<char>('0' + position / 10 % 10);
  name[3] = static_cast<char>('0' + position % 10);
  return name;
}

// A whole image as bytes: build, change, then save and open.
class FixtureImage {
 public:
  static constexpr disc::Lba kDirectoryLba = 22;

  // Every position's record points at sector 1000 + position with position x 100 bytes.
  explicit FixtureImage(std::size_t sectors) : bytes_(sectors * kSector) {
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      bytes_[i] = InsideUserData(i) ? 0 : static_cast<std::uint8_t>(1 + (i * 7 + i / kSector) % 251);
    }
    SetLocation(kDirectoryLba);
    for (std::size_t position = 0; position < kSpritePositions; ++position) {
      SetRecord(position, 1000 + static_cast<disc::Lba>(position), static_cast<std::uint32_t>(position * 100));
    }
  }

  // The directory location in sector 20 (the directory itself stays at kDirectoryLba).
  void SetLocation(disc::Lba lba) { toolkit::write_be32(UserData(20), kDirectoryLocationOffset, lba); }

  void SetRecord(std::size_t position, disc::Lba lba, std::uint32_t size) {
    WithDirectory([&](std::span<std::uint8_t> directory) {
      PutRecord(directory, SpriteSlotTable[position].recordOffset, lba, size, SlotName(position));
    });
  }

  // Runs change over a copy of the 6 directory sectors' user data and stores it back.
  template <class Change>
  void WithDirectory(Change change) {
    Bytes directory(kDirectoryBytes);
    for (std::uint32_t s = 0; s < kDirectorySectors; ++s) {
      const auto user = UserData(kDirectoryLba + s);
      std::copy(user.begin(), user.end(), directory.begin() + static_cast<std::ptrdiff_t>(s * kUser));
    }
    change(std::span<std::uint8_t>(directory));
    for (std::uint32_t s = 0; s < kDirectorySectors; ++s) {
      const auto from = directory.begin() + static_cast<std::ptrdiff_t>(s * kUser);
      std::copy(from, from + static_cast<std::ptrdiff_t>(kUser), UserData(kDirectoryLba + s).begin());
    }
  }

  // A primary volume descriptor in sector 16 (ISO 9660 8.4) with its path table size
  // (both-endian at 132) and the type L tables (little-endian at 140 and 144) and type M
  // tables (big-endian at 148 and 152); the terminator in sector 17.
  void SetVolumeDescriptor(std::uint32_t path_table_bytes, disc::Lba l, disc::Lba l_copy, disc::Lba m,
                           disc::Lba m_copy) {
    const auto pvd = UserData(16);
    const std::uint8_t head[] = {1, 'C', 'D', '0', '0', '1', 1};
    std::copy(std::begin(head), std::end(head), pvd.begin());
    toolkit::write_both_endian32(pvd, 132, path_table_bytes);
    toolkit::write_le32(pvd, 140, l);
    toolkit::write_le32(pvd, 144, l_copy);
    toolkit::write_be32(pvd, 148, m);
    toolkit::write_be32(pvd, 152, m_copy);
    const auto terminator = UserData(17);
    const std::uint8_t end[] = {255, 'C', 'D', '0', '0', '1', 1};
    std::copy(std::begin(end), std::end(end), terminator.begin());
  }
  // Fills count sectors' user data from lba with fill (non-zero: "holds data").
  void Fill(disc::Lba lba, std::uint32_t count, std::uint8_t fill) {
    for (std::uint32_t s = 0; s < count; ++s) {
      const auto user = UserData(lba + s);
      std::fill(user.begin(), user.end(), fill);
    }
  }

  std::span<std::uint8_t> UserData(disc::Lba lba) {
    return std::span(bytes_).subspan(lba * kSector + kHeader, kUser);
  }

  Bytes& bytes() { return bytes_; }
  const Bytes& bytes() const { return bytes_; }

  void Save(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  }

 private:
  Bytes bytes_;
};

// The file's bytes, read with the C++ library (which shares write access).
inline Bytes FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The user data of count sectors from lba of an image's bytes.
inline Bytes UserDataOf(const Bytes& image, disc::Lba lba, std::uint32_t count) {
  Bytes data;
  for (std::uint32_t s = 0; s < count; ++s) {
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(UserByte(lba + s, 0));
    data.insert(data.end(), from, from + static_cast<std::ptrdiff_t>(kUser));
  }
  return data;
}

// A sprite file of size bytes whose every byte is non-zero and depends on its place.
inline Bytes SpriteBytes(std::size_t size, std::uint8_t seed = 1) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(1 + (i * 13 + seed) % 255);
  return bytes;
}

}  // namespace relocate::testing
