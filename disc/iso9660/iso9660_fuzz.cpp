// libFuzzer driver for the volume reader. An input whose first byte is even is a list of
// 4-byte changes to the hand-built test volume (sector, offset high, offset low, value);
// an odd first byte makes the rest of the input the user data of its directory sectors
// from the root on. The reader must refuse with a reason or give a sound tree.
#include <cstdio>
#include <cstdlib>

#include "disc/iso9660/tests/iso9660_mutation.h"

namespace {

using disc::iso::testing::MutableVolume;

constexpr disc::Lba kFirstChanged = 16;
constexpr disc::Lba kRootLba = 22;
constexpr std::size_t kDirectoryArea = 5 * disc::RawSectorLayout::kUserDataBytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MutableVolume volume;
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    for (std::size_t i = 1; i + 4 <= size; i += 4) {
      const disc::Lba lba = kFirstChanged + data[i] % (disc::iso::testing::kSectors - kFirstChanged);
      volume.SetUserByte(lba, std::size_t{data[i + 1]} << 8 | data[i + 2], data[i + 3]);
    }
  } else {
    for (std::size_t i = 1; i < size && i - 1 < kDirectoryArea; ++i) {
      const std::size_t at = i - 1;
      volume.SetUserByte(kRootLba + static_cast<disc::Lba>(at / 2048), at % 2048, data[i]);
    }
  }
  const std::string problem = disc::iso::testing::CheckReaderOn(volume.image());
  volume.Restore();
  if (!problem.empty()) {
    std::fprintf(stderr, "the reader accepted a broken tree: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
