#include "sheetbuilder/portrait.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "toolkit/testing/pixel_picture.h"

namespace sheetbuilder {
namespace {

using toolkit::testing::PixelPicture;

constexpr std::uint8_t kBackground = 1;
constexpr std::uint8_t kInk = 10;

PixelPicture Filled(int width, int height, std::uint8_t colour) {
  return PixelPicture{width, height,
                      std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), colour)};
}

// Draws rows of '#' (ink) and '.' (background) with its top left corner at (x, y).
void Draw(PixelPicture& picture, int x, int y, std::initializer_list<std::string_view> rows) {
  for (std::string_view row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      picture.pixels[static_cast<std::size_t>(y * picture.width + x) + i] =
          row[i] == '#' ? kInk : kBackground;
    }
    ++y;
  }
}

void Set(PixelPicture& picture, int x, int y, std::uint8_t colour) {
  picture.pixels[static_cast<std::size_t>(y * picture.width + x)] = colour;
}

// A face with an "F" in its top left corner and a different colour in each other corner.
PixelPicture LetterFFace() {
  PixelPicture face = Filled(kFaceWidth, kFaceHeight, kBackground);
  Draw(face, 0, 0, {"#####", "#....", "#....", "####.", "#....", "#....", "#...."});
  Set(face, 31, 0, 12);   // top right
  Set(face, 0, 47, 13);   // bottom left
  Set(face, 31, 47, 14);  // bottom right
  return face;
}

TEST(RotatePortraitTest, TurnsTheFaceAQuarterTurnClockwise) {
  const PixelPicture face = LetterFFace();
  // Turned clockwise, the F's stem lies along the top and its arms hang down on the right;
  // the face's bottom left corner becomes the portrait's top left.
  PixelPicture expected = Filled(kPortraitWidth, kPortraitHeight, kBackground);
  Draw(expected, 41, 0, {"#######", "...#..#", "...#..#", "...#..#", "......#"});
  Set(expected, 47, 31, 12);
  Set(expected, 0, 0, 13);
  Set(expected, 0, 31, 14);

  const std::vector<std::uint8_t> stored = face.BitmapOrder();
  ASSERT_EQ(stored.size(), kFaceBytes);
  std::array<std::uint8_t, kPortraitBytes> portrait{};
  RotatePortrait(std::span<const std::uint8_t, kFaceBytes>(stored.data(), kFaceBytes), portrait);

  const std::vector<std::uint8_t> want = expected.GameOrder();
  EXPECT_EQ(std::vector<std::uint8_t>(portrait.begin(), portrait.end()), want);
}

}  // namespace
}  // namespace sheetbuilder
