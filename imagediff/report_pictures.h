// The pictures of a diff report's page: each changed sprite's sheet and each changed unit
// image slot, before and after, drawn with their own palettes.
#pragma once

#include <vector>

#include "disc/image/disc_image.h"
#include "imagediff/diff_html.h"
#include "imagediff/image_diff.h"

namespace imagediff {

// Sprites drawn at the most, so a page stays a size a browser opens at once.
inline constexpr std::size_t kMostSpritePictures = 64;

// The sheets of the sprites whose content changed, before and after, in position order.
// A file that is not a sprite file on one side is left out and named in the report's notes.
std::vector<ReportPicture> SpritePictures(disc::DiscImage& original, disc::DiscImage& modified, DiffReport& report);

// Unit image slots are drawn this many times their size.
inline constexpr std::uint32_t kUnitImageScale = 3;

// Every changed slot of the report's unit image file, before and after, with each of its
// palettes, as the converter shows it. A side whose file cannot be read gets a line.
std::vector<ReportPicture> UnitImagePictures(disc::DiscImage& original, disc::DiscImage& modified,
                                             const DiffReport& report);

}  // namespace imagediff
