/*
 * Draws the sprite, unit image and map pictures, in that order, and writes them with the report
 * into one HTML string. Drawing comes before writing because it can add notes to the report.
 */
#include "imagediff/report_page.h"

#include <iterator>
#include <sstream>

#include "imagediff/diff_html.h"
#include "imagediff/report_pictures.h"

namespace imagediff {

std::string ReportPageHtml(disc::DiscImage& original, disc::DiscImage& modified, DiffReport& report,
                           const MapSources& maps) {
  std::vector<ReportPicture> pictures = SpritePictures(original, modified, report);
  for (std::vector<ReportPicture> more :
       {UnitImagePictures(original, modified, report), MapPictures(original, modified, report, maps)}) {
    pictures.insert(pictures.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  std::ostringstream page;
  WriteDiffHtml(page, report, pictures);
  return page.str();
}

}  // namespace imagediff
