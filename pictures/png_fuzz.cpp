// libFuzzer driver for the picture readers: the input, with its chunk CRCs made to
// match, is read as a PNG or BMP picture for a use, as a palette and as a picture. Each
// must give a sound picture or refuse with a reason; the sanitizers watch every read.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pictures/palette_formats.h"
#include "pictures/picture_input.h"
#include "pictures/png_read.h"
#include "pictures/tests/png_mutation.h"

// A 32 x 48 use that takes a palette, as the face does.
constexpr toolkit::BitmapUse kFaceSize{32, 48, true};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  pictures::testing::FixChunkCrcs(file);
  if (auto picture = pictures::DecodePng(file)) {
    const std::size_t pixels = picture->PixelCount();
    if ((picture->indexed ? picture->indices.size() : picture->colors.size()) != pixels) std::abort();
  }
  (void)pictures::ReadAnyPalette(file);
  if (auto loaded = pictures::LoadPictureForUse(file, kFaceSize, std::nullopt)) {
    if (loaded->game_rows.size() != kFaceSize.PixelBytes()) std::abort();
  }
  return 0;
}
