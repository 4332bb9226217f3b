// What a file given as IMAGE is, told by its content: a few reads at its start, its
// sector 16 and its end, never a scan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "disc/image/disc_image.h"

namespace disc {

enum class ImageKind {
  kRawMode2,   // raw 2352-byte sectors, Mode 2 (the game's)
  kRawMode1,   // raw 2352-byte sectors, Mode 1
  kIso,        // 2048-byte user data only, an ISO 9660 volume at sector 16
  kCueSheet,   // a text naming the image's files and tracks
  kChd,        // MAME's compressed hunks
  kEcm,        // error code modeller: a raw image with its EDC/ECC taken out
  kNrg,        // Nero's image, its table at the end
  kMds,        // Alcohol's descriptor (the sectors are in the .mdf beside it)
  kMdf,        // Alcohol's sector file, not raw 2352-byte sectors
  kNotAnImage, // too small, or no sync pattern where a raw sector must start
};

struct Recognition {
  ImageKind kind = ImageKind::kNotAnImage;
  std::string reason;  // for kNotAnImage: what is missing
};

// Recognises the file's content; path only tells an .mdf from other unknown files.
Result<Recognition> RecogniseImage(File& file, const std::filesystem::path& path);

// Its kind as a user names it: "a CHD (compressed) image".
std::string_view ImageKindName(ImageKind kind);

// What to do with a kind kessa does not open, for the refusal.
std::string_view ImageKindWayOut(ImageKind kind);

}  // namespace disc
