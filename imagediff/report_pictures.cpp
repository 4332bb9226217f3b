/*
 * Draws the before and after pictures of what a report lists as changed. For each side, a file's
 * bytes are read from its image by extent, parsed as a sprite sheet or a unit image file, and
 * encoded as PNG with a section, subject and caption. A side that fails does not stop the other:
 * sprites record the failure in the report's notes, unit images put a line among the pictures.
 */
#include "imagediff/report_pictures.h"

#include <algorithm>

#include "pictures/picture_output.h"
#include "sheetbuilder/sprite_split.h"
#include "unitimage/display_bitmap.h"

namespace imagediff {
namespace {

using disc::RawSectorLayout;

// The bytes of a file at extent, read by its sectors' user data.
disc::Result<std::vector<std::uint8_t>> ReadExtent(disc::DiscImage& image, const Extent& extent) {
  const auto sectors = static_cast<std::uint32_t>(disc::SectorsFor(extent.size));
  // Checked before the buffer is allocated, so an extent past the end costs no memory. The sum is
  // formed in 64 bits so that it cannot wrap to a small number.
  if (std::uint64_t{extent.lba} + sectors > image.sector_count()) {
    return disc::MakeError(disc::ErrorCode::OutOfRange, "its extent lies past the image's end");
  }
  std::vector<std::uint8_t> bytes(std::size_t{sectors} * RawSectorLayout::kUserDataBytes);
  if (disc::Status read = disc::ReadUserData(image, extent.lba, sectors, bytes); !read) return read.error();
  // Whole sectors were read, so the padding after the file's end is cut: a file of 3000 bytes
  // takes 2 sectors, 4096 bytes, of which the first 3000 stay.
  bytes.resize(extent.size);
  return bytes;
}

// The main sheet of a sprite file as a picture: rows top down, one index a pixel.
disc::Result<ReportPicture> SheetPicture(std::span<const std::uint8_t> file) {
  // The length alone decides the kind: a file of exactly kMainSheetBytes is split as SP2, any
  // other length as SPR. The same test below keeps the palette lookup to SPR files.
  auto split = file.size() == sheetbuilder::kMainSheetBytes ? sheetbuilder::SplitSp2File(file)
                                                            : sheetbuilder::SplitSprFile(file);
  if (!split) return split.error();
  const sheetbuilder::SplitBitmap& sheet = split->main_sheet;
  // An SPR sheet is drawn with its first palette when it has one: split gives a grey
  // ramp to a file without an attack section, which would hide its colours.
  toolkit::Colors16 colors = sheet.colors;
  if (file.size() != sheetbuilder::kMainSheetBytes) {
    const auto first = file.subspan(sheetbuilder::SprLayout::kPalettesOffset, sheetbuilder::kPaletteBytes);
    // A first palette of nothing but zero bytes counts as none, and the colours the split gave are
    // kept.
    if (std::any_of(first.begin(), first.end(), [](std::uint8_t b) { return b != 0; })) {
      colors = toolkit::FromPalette16(toolkit::ReadPalette16(first));
    }
  }
  ReportPicture picture;
  picture.width = static_cast<std::uint32_t>(sheet.width);
  picture.height = static_cast<std::uint32_t>(sheet.height);
  picture.png = pictures::EncodePicture(pictures::PictureFormat::kPng, sheet.width, sheet.height, colors, sheet.bitmap_rows);
  return picture;
}

// A slot of a unit image file drawn with one of its palettes, as the converter's window
// shows it.
disc::Result<ReportPicture> SlotPicture(const unitimage::UnitImageFile& file, std::size_t slot,
                                        unitimage::PaletteChoice choice) {
  unitimage::DisplayBitmap display;
  if (toolkit::Status shown = unitimage::ShowSlot(file, slot, choice, display); !shown) return shown.error();
  ReportPicture picture;
  picture.width = display.width;
  picture.height = display.height;
  picture.scale = kUnitImageScale;
  picture.png = pictures::EncodePicture(pictures::PictureFormat::kPng, static_cast<int>(display.width),
                                        static_cast<int>(display.height), display.colors(), display.pixels());
  return picture;
}

}  // namespace

std::vector<ReportPicture> UnitImagePictures(disc::DiscImage& original, disc::DiscImage& modified,
                                             const DiffReport& report) {
  std::vector<ReportPicture> drawn;
  if (!report.unit_image || report.unit_image->slots.empty()) return drawn;
  const UnitImageDiff& diff = *report.unit_image;
  const std::string section = "Unit images of " + diff.path + ", before and after";
  // A side that could not be read or parsed stays empty here. The slot loop skips it, so the
  // failure gets one line instead of one for each slot and palette.
  std::optional<unitimage::UnitImageFile> files[2];
  const char* const when[2] = {"before", "after"};
  for (int side = 0; side < 2; ++side) {
    auto bytes = ReadExtent(side == 0 ? original : modified, side == 0 ? diff.old_extent : diff.new_extent);
    // A failed read is carried over as a failed parse, so the branch below reports both in the
    // same way.
    auto file = bytes ? unitimage::UnitImageFile::FromBytes(std::move(*bytes), diff.path)
                      : toolkit::Result<unitimage::UnitImageFile>(bytes.error());
    if (file) {
      files[side] = std::move(*file);
    } else {
      drawn.push_back(MissingPicture(section, "", diff.path + " " + when[side] + ": not drawn, " + file.error().detail));
    }
  }
  for (const SlotDiff& slot : diff.slots) {
    const std::uint32_t palettes = unitimage::kSlotTable[slot.slot].paletteCount;
    for (unitimage::PaletteChoice choice = 0; choice < palettes; ++choice) {
      std::string subject = "slot " + std::to_string(slot.slot);
      // Palettes are numbered from 1 in the text, so choice 0 reads "palette 1". Both sides get
      // the same subject; only the caption tells before from after.
      if (palettes > 1) subject += " palette " + std::to_string(choice + 1);
      for (int side = 0; side < 2; ++side) {
        if (!files[side]) continue;
        auto picture = SlotPicture(*files[side], slot.slot, choice);
        if (!picture) {
          drawn.push_back(MissingPicture(section, subject, subject + " " + when[side] + ": not drawn, " + picture.error().detail));
          continue;
        }
        picture->section = section;
        picture->subject = subject;
        picture->caption = subject + " " + when[side];
        drawn.push_back(std::move(*picture));
      }
    }
  }
  return drawn;
}

std::vector<ReportPicture> SpritePictures(disc::DiscImage& original, disc::DiscImage& modified, DiffReport& report) {
  std::vector<ReportPicture> drawn;
  for (const SpriteDiff& sprite : report.sprites) {
    if (!sprite.content_changed) continue;
    // Tested only when a further changed sprite is waiting, so a report that ends exactly at the
    // limit gets no note. The break keeps the note from being added more than once.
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
        // The failure goes into the notes, which is why this function takes a report it can
        // change, and the other side is still drawn.
        report.notes.push_back(name + " " + when + ": not drawn, " + picture.error().detail);
        continue;
      }
      picture->section = "Sprites";
      picture->subject = name;
      picture->caption = name + " " + when;
      pair.push_back(std::move(*picture));
    }
    for (ReportPicture& picture : pair) drawn.push_back(std::move(picture));
  }
  return drawn;
}

}  // namespace imagediff
