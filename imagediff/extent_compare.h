// Compares a file's data at one extent of an image with a file's data at another extent
// of another image (a file that moved, grew or shrank).
#pragma once

#include "disc/image/disc_image.h"
#include "imagediff/image_diff.h"

namespace imagediff {

struct ContentComparison {
  std::uint64_t bytes_changed = 0;
  disc::SectorRangeList ranges{kMostRanges};  // offsets inside the file
};

// Over the longer of the two sizes; bytes one side lacks count as changed, and bytes of
// sectors past an image's end read as zero.
disc::Result<ContentComparison> CompareExtents(disc::DiscImage& a, Extent at_a, disc::DiscImage& b, Extent at_b);

}  // namespace imagediff
