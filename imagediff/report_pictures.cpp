#include "imagediff/report_pictures.h"

#include <algorithm>

#include "pictures/png_write.h"
#include "sheetbuilder/sprite_split.h"

namespace imagediff {
namespace {

using disc::RawSectorLayout;

// The bytes of a file at extent, read by its sectors' user data.
disc::Result<std::vector<std::uint8_t>> ReadExtent(disc::DiscImage& image, const Extent& extent) {
  const auto sectors = static_cast<std::uint32_t>(disc::SectorsFor(extent.size));
  if (std::uint64_t{extent.lba} + sectors > image.sector_count()) {
    return disc::MakeError(disc::ErrorCode::OutOfRange, "its extent lies past the image's end");
  }
  std::vector<std::uint8_t> bytes(std::size_t{sectors} * RawSectorLayout::kUserDataBytes);
  if (disc::Status read = disc::ReadUserData(image, extent.lba, sectors, bytes); !read) return read.error();
  bytes.resize(extent.size);
  return bytes;
}

// The main sheet of a sprite file as a picture: rows top down, one index a pixel.
disc::Result<ReportPicture> SheetPicture(std::span<const std::uint8_t> file) {
  auto split = file.size() == sheetbuilder::kMainSheetBytes ? sheetbuilder::SplitSp2File(file)
                                                            : sheetbuilder::SplitSprFile(file);
  if (!split) return split.error();
  const sheetbuilder::SplitBitmap& sheet = split->main_sheet;
  // An SPR sheet is drawn with its first palette when it has one: split gives a grey
  // ramp to a file without an attack section, which would hide its colours.
  toolkit::Colors16 colors = sheet.colors;
  if (file.size() != sheetbuilder::kMainSheetBytes) {
    const auto first = file.subspan(sheetbuilder::SprLayout::kPalettesOffset, sheetbuilder::kPaletteBytes);
    if (std::any_of(first.begin(), first.end(), [](std::uint8_t b) { return b != 0; })) {
      colors = toolkit::FromPalette16(toolkit::ReadPalette16(first));
    }
  }
  const auto width = static_cast<std::uint32_t>(sheet.width);
  const auto height = static_cast<std::uint32_t>(sheet.height);
  const std::size_t row_bytes = width / 2;
  std::vector<std::uint8_t> indices(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Bitmap rows run bottom up, the left pixel in the high nibble.
    const std::uint8_t* row = sheet.bitmap_rows.data() + std::size_t{height - 1 - y} * row_bytes;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t pair = row[x / 2];
      indices[std::size_t{y} * width + x] = x % 2 == 0 ? pair >> 4 : pair & 15;
    }
  }
  ReportPicture picture;
  picture.width = width;
  picture.height = height;
  picture.png = pictures::EncodeIndexedPng(width, height, colors, indices);
  return picture;
}

}  // namespace

std::vector<ReportPicture> SpritePictures(disc::DiscImage& original, disc::DiscImage& modified, DiffReport& report) {
  std::vector<ReportPicture> drawn;
  for (const SpriteDiff& sprite : report.sprites) {
    if (!sprite.content_changed) continue;
    if (drawn.size() / 2 >= kMostSpritePictures) {
      report.notes.push_back("sprites past the first " + std::to_string(kMostSpritePictures) + " are not drawn");
      break;
    }
    const std::string name = "position " + std::to_string(sprite.position) + " (" + sprite.name + ")";
    std::vector<ReportPicture> pair;
    for (const auto& [image, extent, when] :
         {std::tuple{&original, sprite.old_extent, "before"}, std::tuple{&modified, sprite.new_extent, "after"}}) {
      auto bytes = ReadExtent(*image, extent);
      auto picture = bytes ? SheetPicture(*bytes) : disc::Result<ReportPicture>(bytes.error());
      if (!picture) {
        report.notes.push_back(name + " " + when + ": not drawn, " + picture.error().detail);
        continue;
      }
      picture->section = "Sprites";
      picture->caption = name + " " + when;
      pair.push_back(std::move(*picture));
    }
    for (ReportPicture& picture : pair) drawn.push_back(std::move(picture));
  }
  return drawn;
}

}  // namespace imagediff
