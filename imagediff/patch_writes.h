// What PPF patches write, as plain byte runs: a patch's records resolved into disjoint
// writes, an image seen as a patch would leave it, and several patches laid side by side.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "disc/patch/ppf_format.h"
#include "toolkit/file.h"

namespace imagediff {

// One run of bytes a patch writes.
struct PatchWrite {
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
  std::uint64_t end() const { return offset + bytes.size(); }
};

// The bytes the patch leaves, in offset order, none overlapping: where its records
// overlap, the later record's bytes hold, as when the records are applied in order.
std::vector<PatchWrite> ResolvedWrites(const disc::PpfPatch& patch);

// The image file as the writes would leave it, read only: size bytes long (the writes
// may grow it), bytes past the original's end zero where no write covers them.
std::unique_ptr<toolkit::File> PatchedView(toolkit::File& original, std::uint64_t original_size,
                                           std::vector<PatchWrite> writes, std::uint64_t size);

}  // namespace imagediff
