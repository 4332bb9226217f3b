#include "sheetbuilder/sprite_build.h"

#include <algorithm>
#include <string>

#include "sheetbuilder/portrait.h"
#include "sheetbuilder/zero_run_code.h"

namespace sheetbuilder {
namespace {

toolkit::Status CheckSize(std::span<const std::uint8_t> bytes, std::size_t expected,
                          const char* what) {
  if (bytes.size() == expected) return toolkit::Ok();
  return toolkit::MakeError(toolkit::ErrorCode::OutOfRange,
                            std::string(what) + " must be " + std::to_string(expected) +
                                " bytes, not " + std::to_string(bytes.size()));
}

}  // namespace

toolkit::Status SetMainSheet(SpriteBuild& build, std::span<const std::uint8_t> rows) {
  if (auto size = CheckSize(rows, kMainSheetBytes, "the main sheet"); !size) return size;
  std::copy(rows.begin(), rows.end(), build.main_sheet.begin());
  return toolkit::Ok();
}

toolkit::Status SetAttack(SpriteBuild& build, std::span<const std::uint8_t> rows,
                          const toolkit::Palette16& palette) {
  if (auto size = CheckSize(rows, kAttackBytes, "the attack rows"); !size) return size;
  const auto encoded_rows = rows.first(kAttackEncodedBytes);
  const auto lower_rows = rows.subspan(kAttackEncodedBytes);
  // The section has room for the worst case, so this cannot fail; if it did, the
  // encoder would have written nothing and the build is unchanged.
  auto encoded = EncodeZeroRuns(encoded_rows, build.zero_run_section);
  if (!encoded) return encoded.error();
  build.zero_run_bytes = *encoded;
  std::copy(lower_rows.begin(), lower_rows.end(), build.lower_block.begin());
  build.palettes[kAttackPaletteSlot] = palette;
  return toolkit::Ok();
}

toolkit::Status SetFace(SpriteBuild& build, std::span<const std::uint8_t> face_bitmap_pixels,
                        const toolkit::Palette16& palette) {
  if (auto size = CheckSize(face_bitmap_pixels, kFaceBytes, "the face pixels"); !size) return size;
  RotatePortrait(face_bitmap_pixels.first<kFaceBytes>(), build.portrait);
  build.palettes[kFacePaletteSlot] = palette;
  return toolkit::Ok();
}

toolkit::Status SetPaletteSlot(SpriteBuild& build, std::size_t slot,
                               const toolkit::Palette16& palette) {
  if (!IsPaletteFileSlot(slot)) {
    return toolkit::MakeError(toolkit::ErrorCode::OutOfRange,
                              "palette slot " + std::to_string(slot) +
                                  " is not one of 1-7 and 9-15");
  }
  build.palettes[slot] = palette;
  return toolkit::Ok();
}

}  // namespace sheetbuilder
