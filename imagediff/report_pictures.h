// The pictures of a diff report's page: each changed sprite's sheet before and after,
// drawn with its own palette.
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

}  // namespace imagediff
