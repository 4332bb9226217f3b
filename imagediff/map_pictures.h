// The battle map pictures of a diff report's page: for every event whose units changed,
// the map preview as the editor builds it, with the units' markers before and after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "corvane/map_preview.h"

#include "disc/image/disc_image.h"
#include "imagediff/diff_html.h"
#include "imagediff/image_diff.h"

namespace imagediff {

// Events drawn at the most, so a page stays a size a browser opens at once.
inline constexpr std::size_t kMostMapEvents = 64;

// Where the map and marker bitmaps are: the first of folders holding a "mapdata" folder
// (named: the user named the one folder given); and the map each event is drawn on where
// the user chose one, over the map its label's place names.
struct MapSources {
  std::vector<std::filesystem::path> folders;
  bool named = false;
  std::map<std::uint32_t, corvane::MapIndex> event_maps;
};

// The folder of a file given on the command line ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& file);

// The previews of the events whose units changed, before and after, each on its chosen
// map or the map its label's place names, from the folder's "mapdata/" and "unitbmp/" bitmaps. What is not
// drawn (no such folder, no map named for the event, a map file missing) gets a line.
std::vector<ReportPicture> MapPictures(disc::DiscImage& original, disc::DiscImage& modified, const DiffReport& report,
                                       const MapSources& where);

}  // namespace imagediff
