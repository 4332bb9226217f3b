// An image as a PPF patch would leave it, read through the patch where it lies.
#pragma once

#include <cstdint>
#include <memory>

#include "imagediff/resolved_patch.h"
#include "toolkit/file.h"

namespace imagediff {

// The image file as the patch would leave it, read only: size bytes long (the patch may
// grow it), bytes past the original's end zero where the patch writes none. The patch
// must outlive the view.
std::unique_ptr<toolkit::File> PatchedView(toolkit::File& original, std::uint64_t original_size,
                                           const ResolvedPatch& patch, std::uint64_t size);

}  // namespace imagediff
