// A small hand-built XA volume for the reader's tests, laid out so that each thing the
// reader must handle is there once:
//
//   Lba     content
//   16, 17  primary volume descriptor, terminator     18-21  path tables
//   22      root: A.TXT, DEEP/, MANY/, SOUND.XA (Form 2), HIDDEN.TXT (hidden)
//   23      DEEP: INNER/                              24, 25  MANY: F00.DAT .. F39.DAT
//   26      INNER: B.BIN
//   30      A.TXT (100 bytes)                         31-33  B.BIN (5000 bytes)
//   34      HIDDEN.TXT (1 byte)                       40, 41  SOUND.XA (2 Form 2 sectors)
//   50-89   F00.DAT .. F39.DAT, one sector each (10 + n bytes)
//   99      last sector, empty
//
// MANY holds 34 records of 56 bytes after "." and ".." in its first sector (2000 bytes),
// then 48 zero bytes; F34.DAT opens its second sector.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "demo/hand_built_volume.h"

namespace disc::iso::testing {

namespace demo_iso = demo::iso;

inline constexpr std::uint32_t kSectors = 100;
inline constexpr Lba kDeepLba = 23, kManyLba = 24, kInnerLba = 26;
inline constexpr Lba kALba = 30, kBLba = 31, kHiddenLba = 34, kSoundLba = 40, kFirstFLba = 50;
inline constexpr std::uint32_t kASize = 100, kBSize = 5000, kSoundSize = 2 * 2048;
inline constexpr std::uint32_t kFCount = 40;
inline constexpr std::uint16_t kXaForm2Attributes = 0x1555;

inline std::string FName(std::uint32_t n) { return "F" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".DAT"; }

// Entries of each directory; a test may change them before the volume is built.
struct FixtureDirectories {
  std::vector<demo_iso::DirectoryEntry> root, deep, many, inner;
};

inline demo_iso::DirectoryEntry Dot(Lba lba, std::uint32_t size) { return {std::string("\0", 1), lba, size, true}; }
inline demo_iso::DirectoryEntry DotDot(Lba lba, std::uint32_t size) { return {std::string("\1", 1), lba, size, true}; }

inline FixtureDirectories StandardDirectories() {
  FixtureDirectories d;
  d.root = {Dot(22, 2048), DotDot(22, 2048),
            {"A.TXT;1", kALba, kASize, false},
            {"DEEP", kDeepLba, 2048, true},
            {"HIDDEN.TXT;1", kHiddenLba, 1, false, 0x01},
            {"MANY", kManyLba, 4096, true},
            {"SOUND.XA;1", kSoundLba, kSoundSize, false, 0, kXaForm2Attributes}};
  d.deep = {Dot(kDeepLba, 2048), DotDot(22, 2048), {"INNER", kInnerLba, 2048, true}};
  d.inner = {Dot(kInnerLba, 2048), DotDot(kDeepLba, 2048), {"B.BIN;1", kBLba, kBSize, false}};
  d.many = {Dot(kManyLba, 4096), DotDot(22, 2048)};
  for (std::uint32_t n = 0; n < kFCount; ++n) d.many.push_back({FName(n) + ";1", kFirstFLba + n, 10 + n, false});
  return d;
}

inline std::vector<std::uint8_t> FileBytes(std::uint32_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

inline demo_iso::HandBuiltVolume BuildVolume(const FixtureDirectories& d = StandardDirectories()) {
  demo_iso::HandBuiltVolume volume(kSectors);
  const demo_iso::PathTableEntry paths[] = {
      {std::string("\0", 1), 22, 1}, {"DEEP", kDeepLba, 1}, {"MANY", kManyLba, 1}, {"INNER", kInnerLba, 2}};
  volume.AddFrame(paths);
  volume.Put(22, demo_iso::PackDirectory(d.root, 1));
  volume.Put(kDeepLba, demo_iso::PackDirectory(d.deep, 1));
  volume.Put(kManyLba, demo_iso::PackDirectory(d.many, 2));
  volume.Put(kInnerLba, demo_iso::PackDirectory(d.inner, 1));
  volume.Put(kALba, FileBytes(kASize, 1));
  volume.Put(kBLba, FileBytes(kBSize, 2));
  volume.Put(kHiddenLba, FileBytes(1, 3));
  volume.PutForm2(kSoundLba, 2, 0x40);
  for (std::uint32_t n = 0; n < kFCount; ++n) volume.Put(kFirstFLba + n, FileBytes(10 + n, static_cast<std::uint8_t>(n)));
  return volume;
}

// Offset of the record with identifier in a directory sector.
inline std::size_t RecordOffset(const demo_iso::Block& block, const std::string& identifier) {
  const std::string text(block.begin(), block.end());
  return text.find(identifier) - 33;
}

}  // namespace disc::iso::testing
