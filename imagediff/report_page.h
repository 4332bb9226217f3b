// The report page a person looks at: a diff report's tables with every picture of what
// changed (sprites, unit images, battle maps), as one self-contained HTML page.
#pragma once

#include <string>

#include "disc/image/disc_image.h"
#include "imagediff/image_diff.h"
#include "imagediff/map_pictures.h"

namespace imagediff {

// The page of report, the comparison of original and modified; the battle maps come from
// maps. Pictures that cannot be drawn are named on the page.
std::string ReportPageHtml(disc::DiscImage& original, disc::DiscImage& modified, DiffReport& report,
                           const MapSources& maps);

}  // namespace imagediff
