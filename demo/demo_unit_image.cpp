#include "demo/demo_unit_image.h"

#include <array>

#include "toolkit/game_color.h"
#include "unitimage/slot_table.h"

namespace demo {
namespace {

using namespace unitimage;

// Colour indices of the demo pictures.
constexpr std::uint8_t kBackground = 0;
constexpr std::uint8_t kFrame = 1;
constexpr std::uint8_t kCornerMark = 2;  // top left only, so flips show
constexpr std::uint8_t kFirstBarColor = 3;
constexpr std::uint8_t kBarColors = 12;  // indices 3 to 14
constexpr std::uint8_t kDigitColor = 15;

// Digits 0 to 9 in a 3 x 5 font, one row of three bits per entry, top row first.
constexpr std::array<std::array<std::uint8_t, 5>, 10> kDigitFont{{
    {0b111, 0b101, 0b101, 0b101, 0b111},
    {0b010, 0b110, 0b010, 0b010, 0b111},
    {0b111, 0b001, 0b111, 0b100, 0b111},
    {0b111, 0b001, 0b011, 0b001, 0b111},
    {0b101, 0b101, 0b111, 0b001, 0b001},
    {0b111, 0b100, 0b111, 0b001, 0b111},
    {0b111, 0b100, 0b111, 0b101, 0b111},
    {0b111, 0b001, 0b010, 0b010, 0b010},
    {0b111, 0b101, 0b111, 0b101, 0b111},
    {0b111, 0b101, 0b111, 0b001, 0b111},
}};
constexpr int kDigitScale = 2;
constexpr int kDigitWidth = 3 * kDigitScale;
constexpr int kDigitHeight = 5 * kDigitScale;
constexpr int kDigitGap = 2;

class SlotPainter {
 public:
  SlotPainter(std::vector<std::uint8_t>& bytes, const UnitSlot& slot) : bytes_(bytes), slot_(slot) {}

  int width() const { return static_cast<int>(slot_.width); }
  int height() const { return static_cast<int>(slot_.height); }

  // Sets one pixel in game order: the left pixel of a pair in the low nibble.
  void Set(int x, int y, std::uint8_t color) {
    std::uint8_t& b = bytes_[slot_.RowOffset(static_cast<std::uint32_t>(y)) + static_cast<std::uint32_t>(x / 2)];
    b = (x % 2 == 0) ? static_cast<std::uint8_t>((b & 0xF0) | color) : static_cast<std::uint8_t>((b & 0x0F) | color << 4);
  }

  void DrawDigit(int left, int top, int digit) {
    for (int row = 0; row < 5; ++row) {
      for (int column = 0; column < 3; ++column) {
        if ((kDigitFont[static_cast<std::size_t>(digit)][static_cast<std::size_t>(row)] >> (2 - column) & 1) == 0) continue;
        for (int dy = 0; dy < kDigitScale; ++dy)
          for (int dx = 0; dx < kDigitScale; ++dx) Set(left + column * kDigitScale + dx, top + row * kDigitScale + dy, kDigitColor);
      }
    }
  }

 private:
  std::vector<std::uint8_t>& bytes_;
  const UnitSlot& slot_;
};

void PaintSlot(std::vector<std::uint8_t>& bytes, const UnitSlot& slot, std::size_t number) {
  SlotPainter painter(bytes, slot);
  const int w = painter.width();
  const int h = painter.height();
  const int barTop = h - 10;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t color = kBackground;
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        color = kFrame;
      } else if (x <= 4 && y <= 4 && x + y <= 5) {
        color = kCornerMark;
      } else if (y >= barTop && y < h - 3) {
        color = static_cast<std::uint8_t>(kFirstBarColor + (x * kBarColors) / w);
      }
      painter.Set(x, y, color);
    }
  }
  const int numberWidth = 2 * kDigitWidth + kDigitGap;
  const int left = (w - numberWidth) / 2;
  const int top = (barTop - kDigitHeight) / 2 + 1;
  painter.DrawDigit(left, top, static_cast<int>(number / 10));
  painter.DrawDigit(left + kDigitWidth + kDigitGap, top, static_cast<int>(number % 10));
}

// A colour of a hue (0-359) at a brightness (0-255), fully saturated.
toolkit::Rgb HueColor(unsigned hue, unsigned brightness) {
  const unsigned sector = hue / 60;
  const unsigned rise = (hue % 60) * brightness / 60;
  const unsigned fall = brightness - rise;
  const auto c = [](unsigned v) { return static_cast<std::uint8_t>(v); };
  switch (sector) {
    case 0: return {c(brightness), c(rise), 0};
    case 1: return {c(fall), c(brightness), 0};
    case 2: return {0, c(brightness), c(rise)};
    case 3: return {0, c(fall), c(brightness)};
    case 4: return {c(rise), 0, c(brightness)};
    default: return {c(brightness), 0, c(fall)};
  }
}

// Palette k of the palette area: a dark background, a white frame and a ramp in its own hue.
toolkit::Palette16 DemoPalette(std::uint32_t k) {
  const unsigned hue = (k * 47) % 360;
  toolkit::Colors16 colors{};
  colors[kBackground] = HueColor(hue, 40 + k % 4 * 8);
  colors[kFrame] = {248, 248, 248};
  colors[kCornerMark] = HueColor((hue + 180) % 360, 255);
  for (unsigned i = 0; i < kBarColors; ++i) colors[kFirstBarColor + i] = HueColor((hue + i * 30) % 360, 255);
  colors[kDigitColor] = HueColor(hue, 255);
  return toolkit::ToPalette16(colors);
}

}  // namespace

std::vector<std::uint8_t> BuildDemoUnitImageFile() {
  std::vector<std::uint8_t> bytes(kDemoUnitImageFileBytes, 0);
  // Bytes no slot uses carry a counting pattern.
  for (std::size_t at = kPixelAreaEnd; at < kPaletteAreaBegin; ++at) bytes[at] = static_cast<std::uint8_t>(at);
  for (std::size_t at = kPaletteAreaEnd; at < bytes.size(); ++at) bytes[at] = static_cast<std::uint8_t>(at);

  for (std::uint32_t k = 0; k < (kPaletteAreaEnd - kPaletteAreaBegin) / kPaletteBytes; ++k) {
    toolkit::WritePalette16(std::span(bytes).subspan(kPaletteAreaBegin + kPaletteBytes * k, kPaletteBytes),
                            DemoPalette(k));
  }
  for (std::size_t number = 0; number < kSlotCount; ++number) PaintSlot(bytes, kSlotTable[number], number);
  return bytes;
}

}  // namespace demo
