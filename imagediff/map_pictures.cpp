/*
 * Draws the battle maps of the events whose units changed, each before and after, as pictures for
 * the report page. MapPictures collects the event numbers, finds the bitmap folder, loads the
 * markers and both images' entity files, and calls DrawEvent for one event at a time. Map and
 * markers are the same on both sides, so what differs between the two pictures comes from the
 * units. Whatever cannot be drawn becomes a line among the pictures, and no error leaves this
 * code.
 */
#include "imagediff/map_pictures.h"

#include <algorithm>
#include <system_error>

#include "corvane/entity_files.h"
#include "corvane/map_preview.h"
#include "corvane/tables/label_tables.h"
#include "pictures/png_write.h"

namespace imagediff {
namespace {

namespace fs = std::filesystem;
using corvane::PreviewLayout;

constexpr const char* kSection = "Battle maps";

// The preview block as a PNG picture: rows top down, the palette's blue, green, red.
ReportPicture PreviewPicture(const corvane::PreviewBlock& block) {
  constexpr std::size_t kSide = PreviewLayout::kSide;
  std::vector<toolkit::Rgb> palette(PreviewLayout::kPaletteEntries);
  const auto entries = block.palette();
  // A palette entry takes four bytes, of which the fourth is not used: entry 1 lies at bytes 4 to
  // 7 and gives red from 6, green from 5 and blue from 4.
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = {entries[i * 4 + 2], entries[i * 4 + 1], entries[i * 4]};
  std::vector<std::uint8_t> indices(kSide * kSide);
  // Row 0 of the picture is copied from block row kSide - 1, and its last row from block row 0.
  for (std::size_t y = 0; y < kSide; ++y) {
    // Block rows run bottom up.
    const auto row = block.pixels().subspan((kSide - 1 - y) * kSide, kSide);
    std::copy(row.begin(), row.end(), indices.begin() + static_cast<std::ptrdiff_t>(y * kSide));
  }
  ReportPicture picture;
  picture.width = picture.height = static_cast<std::uint32_t>(kSide);
  picture.png = pictures::EncodePalettePng(picture.width, picture.height, palette, indices);
  return picture;
}

// "slot 3 stands" or "slots 3, 7 stand".
std::string SlotsStanding(std::uint16_t slots) {
  std::string numbers;
  int count = 0;
  // Bit n stands for slot n, so a mask of 0x88 names slots 3 and 7.
  for (unsigned n = 0; n < corvane::kSlotsPerEvent; ++n) {
    if (slots & (1u << n)) numbers += (count++ == 0 ? "" : ", ") + std::to_string(n);
  }
  // The wording expects at least one bit set; the caller checks for zero first.
  return count == 1 ? "slot " + numbers + " stands" : "slots " + numbers + " stand";
}

// The events of the report's changed units, in order, each once.
std::vector<std::uint32_t> ChangedEvents(const DiffReport& report) {
  std::vector<std::uint32_t> events;
  for (const UnitDiff& unit : report.units) events.push_back(unit.event);
  // Sorting must come first, as std::unique drops only neighbouring duplicates: 5, 2, 5 becomes 2,
  // 5, 5 and then 2, 5.
  std::sort(events.begin(), events.end());
  events.erase(std::unique(events.begin(), events.end()), events.end());
  return events;
}

// The first folder that holds "mapdata" wins. The error_code form of is_directory keeps a folder
// that cannot be examined from throwing; it is passed over like one without the maps.
std::optional<fs::path> FindMapFolder(const MapSources& where) {
  for (const fs::path& folder : where.folders) {
    std::error_code ignored;
    if (fs::is_directory(folder / "mapdata", ignored)) return folder;
  }
  return std::nullopt;
}

// A folder the user named is reported by itself; otherwise all places searched are listed, with
// the ways to name one.
std::string NoMapFolderLine(const MapSources& where) {
  if (where.named && !where.folders.empty()) {
    return toolkit::PathText(where.folders.front()) + " holds no mapdata folder: the battle maps are not drawn";
  }
  std::string places;
  for (const fs::path& folder : where.folders) places += (places.empty() ? "" : ", ") + toolkit::PathText(folder);
  return "no mapdata folder in " + places +
         ": the battle maps are not drawn (name the folder of mapdata/ and unitbmp/ with kessa diff --maps DIR, "
         "or report_maps in a build's manifest)";
}

// The previews of one event before and after, or the line saying why they are not drawn.
void DrawEvent(const fs::path& folder, const corvane::UnitMarkers& markers, const corvane::EntdStore* const stores[2],
               std::uint32_t event_number, const MapSources& where, std::vector<ReportPicture>& drawn) {
  // Dereferenced unchecked, so event_number must be one that EventIndex accepts.
  const corvane::EventIndex event = *corvane::EventIndex::From(event_number);
  const std::string subject =
      "event " + std::to_string(event_number) + " (" + std::string(corvane::kEventLabels[event.value()]) + ")";
  // The user's choice is looked up first; the map named for the event is asked for only when there
  // is none.
  const auto chosen = where.event_maps.find(event_number);
  const auto map = chosen != where.event_maps.end() ? std::optional(chosen->second) : corvane::MapNamedForEvent(event);
  if (!map) {
    drawn.push_back(MissingPicture(kSection, subject,
                                   subject + ": no map of the map list is named after its place; not drawn "
                                             "(choose one with kessa diff --map EVENT=MAP, or report_event_maps in "
                                             "a build's manifest)"));
    return;
  }
  const std::string on_map = subject + " on map " + std::string(corvane::kMapLabels[map->value()]);
  const char* const when[2] = {"before", "after"};
  // The two sides share folder, map and markers; only the preview columns are read from the side's
  // own store.
  for (int side = 0; side < 2; ++side) {
    corvane::PreviewBlock block;
    auto build = corvane::BuildMapPreview(folder, *map, corvane::ReadPreviewColumns(*stores[side], event), markers, block);
    if (!build) {
      drawn.push_back(MissingPicture(kSection, subject,
                                     on_map + ": its map picture " + corvane::MapFileName(*map) + " cannot be read (" +
                                         toolkit::ErrorText(build.error()) + "); not drawn"));
      // Leaves the event at once, so a map file that is missing gives one line and not one for
      // each side.
      return;
    }
    ReportPicture picture = PreviewPicture(block);
    // PreviewPicture fills in only the size and the PNG data; the texts that place the picture on
    // the page are added here.
    picture.section = kSection;
    picture.subject = subject;
    picture.caption = on_map + ", " + when[side];
    drawn.push_back(std::move(picture));
    // The picture is kept although some units are not on it, and this line after it names their
    // slots.
    if (build->off_grid_slots != 0) {
      drawn.push_back(MissingPicture(kSection, subject,
                                     on_map + ", " + when[side] + ": " + SlotsStanding(build->off_grid_slots) +
                                         " off the 18 x 18 squares of the map, not drawn"));
    }
  }
}

}  // namespace

fs::path FolderOf(const fs::path& file) {
  // "out/game.bin" gives "out". A bare "game.bin" has an empty parent path, which stands for the
  // current folder.
  const fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

std::vector<ReportPicture> MapPictures(disc::DiscImage& original, disc::DiscImage& modified, const DiffReport& report,
                                       const MapSources& where) {
  std::vector<ReportPicture> drawn;
  const std::vector<std::uint32_t> events = ChangedEvents(report);
  // Returned before the folder is looked for, so that a diff without changed units does not
  // complain about missing maps.
  if (events.empty()) return drawn;
  const auto folder = FindMapFolder(where);
  if (!folder) {
    drawn.push_back(MissingPicture(kSection, "", NoMapFolderLine(where)));
    return drawn;
  }
  // As in the editor, a marker file that cannot be read leaves it and the markers after
  // it as squares of palette index 0.
  corvane::UnitMarkers markers{};
  if (toolkit::Status loaded = corvane::LoadUnitMarkers(*folder, markers); !loaded) {
    drawn.push_back(MissingPicture(kSection, "",
                                   "a unit marker cannot be read (" + toolkit::ErrorText(loaded.error()) +
                                       "): as in the editor, its marker and those after it are squares of palette index 0"));
  }
  corvane::EntdStore before, after;
  // Both stores are needed, since each event is drawn from the one and then the other.
  if (!corvane::LoadEntityFiles(original, false, before) || !corvane::LoadEntityFiles(modified, false, after)) {
    drawn.push_back(MissingPicture(kSection, "", "the battle entity files cannot be read: the battle maps are not drawn"));
    return drawn;
  }
  // The order must match the words "before" and "after" in DrawEvent.
  const corvane::EntdStore* const stores[2] = {&before, &after};
  for (std::size_t i = 0; i < events.size(); ++i) {
    // The events are sorted, so those with the lowest numbers are drawn. With 65 events, 64 are
    // drawn and one line stands for the rest; with exactly 64 the loop ends without it.
    if (i == kMostMapEvents) {
      drawn.push_back(MissingPicture(kSection, "", "events past the first " + std::to_string(kMostMapEvents) +
                                                       " are not drawn"));
      break;
    }
    DrawEvent(*folder, markers, stores, events[i], where, drawn);
  }
  return drawn;
}

}  // namespace imagediff
