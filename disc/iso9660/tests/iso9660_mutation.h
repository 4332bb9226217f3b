// Feeds the volume reader the hand-built volume with bytes changed, and checks what it
// accepts: shared by the mutation test of the suite and the libFuzzer driver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/iso9660/iso9660_reader.h"
#include "disc/iso9660/tests/iso9660_fixture.h"
#include "toolkit/memory_file.h"

namespace disc::iso::testing {

// The hand-built volume in memory; bytes are changed and restored through its file.
class MutableVolume {
 public:
  MutableVolume() : pristine_(BuildVolume().RawImage()), image_(Make(pristine_)) {}

  DiscImage& image() { return image_; }
  // Sets the user-data byte at offset of sector lba; Restore puts every changed byte back.
  void SetUserByte(Lba lba, std::size_t offset, std::uint8_t value) {
    const std::uint64_t at = UserDataOffset(lba) + offset % RawSectorLayout::kUserDataBytes;
    if (at >= pristine_.size()) return;
    const std::uint8_t bytes[] = {value};
    (void)image_.file().WriteAt(at, bytes);
    changed_.push_back(at);
  }
  void Restore() {
    for (const std::uint64_t at : changed_) {
      const std::uint8_t bytes[] = {pristine_[static_cast<std::size_t>(at)]};
      (void)image_.file().WriteAt(at, bytes);
    }
    changed_.clear();
  }

 private:
  static DiscImage Make(const std::vector<std::uint8_t>& raw) {
    return DiscImage(std::make_unique<toolkit::MemoryFile>(raw), "mutated.img", raw.size());
  }

  std::vector<std::uint8_t> pristine_;
  DiscImage image_;
  std::vector<std::uint64_t> changed_;
};

// Reads the volume; an empty text when the reader refused it with a reason (refused set)
// or accepted it with every invariant kept, else what was broken.
inline std::string CheckReaderOn(DiscImage& image, bool* refused = nullptr) {
  auto volume = ReadVolume(image);
  if (refused != nullptr) *refused = !volume.ok();
  if (!volume) return volume.error().detail.empty() ? "a refusal without a reason" : "";
  if (volume->entries.empty() || volume->entries[0].path != "/") return "no root entry";
  for (std::size_t i = 0; i < volume->entries.size(); ++i) {
    const VolumeEntry& entry = volume->entries[i];
    if (entry.sectors > 0 && std::uint64_t{entry.lba} + entry.sectors > image.sector_count()) {
      return entry.path + " lies past the image's end";
    }
    if (entry.parent >= volume->entries.size() || volume->entries[entry.parent].kind != FileKind::kDirectory) {
      return entry.path + " has no directory as its parent";
    }
    if (!FindEntry(*volume, entry.path)) return entry.path + " cannot be found by its path";
    if (i > 0 && ChildrenOf(*volume, entry.parent).empty()) return entry.path + " is missing from its directory";
  }
  return "";
}

}  // namespace disc::iso::testing
