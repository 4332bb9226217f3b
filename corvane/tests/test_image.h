// Test images: sparse files whose sectors around the battle entity files hold a
// position-dependent pattern, so a shifted, misplaced or overwritten byte shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "corvane/entd_store.h"
#include "disc/image/disc_image.h"
#include "toolkit/file.h"

namespace corvane::testing {

using Bytes = std::vector<std::uint8_t>;

// The patterned sectors: ten before the entity files to ten after them.
inline constexpr disc::Lba kPatternFirstLba = 60343;
inline constexpr disc::Lba kPatternEndLba = 60523;
inline constexpr std::uint64_t kPatternBegin = disc::SectorOffset(kPatternFirstLba);
inline constexpr std::uint64_t kPatternEnd = disc::SectorOffset(kPatternEndLba);
// The smallest image that holds all four files.
inline constexpr std::uint64_t kSmallestImage = disc::SectorOffset(kLastEntityLba + 1);

// Never zero, and different in neighbouring bytes and sectors.
inline std::uint8_t PatternByte(std::uint64_t offset) {
  return static_cast<std::uint8_t>(1 + (offset * 7 + offset / 2352 * 13) % 251);
}

// Writes an image of size bytes: the pattern where it lies inside the image, zero elsewhere.
inline void MakeImage(const std::filesystem::path& path, std::uint64_t size) {
  {
    auto file = toolkit::OpenFile(path, toolkit::FileAccess::CreateExclusive);
    if (!file) throw std::runtime_error(toolkit::ErrorText(file.error()));
    const std::uint64_t end = std::min(size, kPatternEnd);
    if (end > kPatternBegin) {
      Bytes pattern(static_cast<std::size_t>(end - kPatternBegin));
      for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = PatternByte(kPatternBegin + i);
      if (!(*file)->WriteAt(kPatternBegin, pattern)) throw std::runtime_error("cannot write the test image");
    }
  }
  std::filesystem::resize_file(path, size);
}

// The bytes of the file from offset, at most count.
inline Bytes ReadRange(const std::filesystem::path& path, std::uint64_t offset, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  Bytes bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

inline Bytes ReadAll(const std::filesystem::path& path) {
  return ReadRange(path, 0, static_cast<std::size_t>(std::filesystem::file_size(path)));
}

// The patterned part of an image, the window every write-back must stay inside.
inline Bytes PatternWindow(const std::filesystem::path& path) {
  return ReadRange(path, kPatternBegin, static_cast<std::size_t>(kPatternEnd - kPatternBegin));
}

// True when every byte of the file outside the patterned window is zero.
inline bool ZeroOutsideWindow(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes chunk(1 << 20);
  std::uint64_t offset = 0;
  while (in) {
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < got; ++i, ++offset) {
      if (chunk[i] != 0 && (offset < kPatternBegin || offset >= kPatternEnd)) return false;
    }
  }
  return true;
}

// The user data of the entity sectors as the pattern gives them: the store a load must produce.
inline Bytes PatternStore() {
  Bytes store(kStoreBytes);
  for (std::size_t i = 0; i < store.size(); ++i) {
    const std::size_t sector = i / disc::RawSectorLayout::kUserDataBytes;
    const std::size_t within = i % disc::RawSectorLayout::kUserDataBytes;
    store[i] = PatternByte(disc::UserDataOffset(static_cast<disc::Lba>(kEntityFiles[0].first_lba + sector)) + within);
  }
  return store;
}

}  // namespace corvane::testing
