#include "demo/list_fixture.h"

#include <stdexcept>

#include "demo/synthetic_disc.h"

namespace demo {
namespace {

void AppendUnit(std::vector<std::uint8_t>& bytes, char32_t unit) {
  bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
}

// UTF-8 to UTF-16LE code units; the fixture texts are well-formed.
void AppendUtf16(std::vector<std::uint8_t>& bytes, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > text.size()) throw std::invalid_argument("cut-off UTF-8 text");
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (code >= 0x10000) {
      AppendUnit(bytes, 0xD800 + ((code - 0x10000) >> 10));
      AppendUnit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      AppendUnit(bytes, code);
    }
    i += length;
  }
}

std::string Padded(std::uint32_t value, std::size_t digits) {
  std::string text = std::to_string(value);
  return std::string(text.size() < digits ? digits - text.size() : 0, '0') + text;
}

bool IsLargeUnitImage(std::size_t slot) {
  return slot == 62 || slot == 64 || slot == 65 || slot == 68 || slot >= 72;
}

}  // namespace

std::vector<std::uint8_t> EncodeListFile(const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> bytes{0xFF, 0xFE};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) AppendUtf16(bytes, "\r\n");
    AppendUtf16(bytes, lines[i]);
  }
  return bytes;
}

std::vector<std::string> FerrolistLines() {
  std::vector<std::string> lines;
  for (const SpriteFile& sprite : SpriteFiles()) lines.push_back(Padded(sprite.position, 3) + " " + sprite.name);
  return lines;
}

std::vector<std::string> UnitNoLines() {
  std::vector<std::string> lines;
  for (std::size_t slot = 0; slot < kUnitImageSlots; ++slot) {
    lines.push_back(Padded(static_cast<std::uint32_t>(slot), 2) + " unit image " +
                    (IsLargeUnitImage(slot) ? "48x48" : "24x40"));
  }
  return lines;
}

std::vector<std::string> LbaListLines(std::uint32_t sector_count) {
  const std::string sprites = std::string(kSpriteDirectoryName) + "/";
  const std::string stage = std::string(kStageDirectoryName) + "/";
  const SpriteFile& first = SpriteFiles().front();
  const SpriteFile& last = SpriteFiles().back();
  std::vector<std::string> lines{
      Padded(kPrimaryVolumeDescriptorLba, 6) + " primary volume descriptor",
      Padded(kMPathTableLba, 6) + " M path table (its second record locates " + sprites + ")",
      Padded(kRootDirectoryLba, 6) + " root directory",
      Padded(kSpriteDirectoryLba, 6) + " " + sprites + " directory, 6 sectors",
      Padded(kStageDirectoryLba, 6) + " " + stage + " directory",
      Padded(kReadmeLba, 6) + " " + std::string(kReadmeName),
      Padded(kFirstFillerLba, 6) + " " + sprites + " filler files",
      Padded(first.lba, 6) + " " + sprites + first.name + " (first sprite file)",
      Padded(last.lba, 6) + " " + sprites + last.name + " (last sprite file)",
      Padded(SpriteAreaEnd(), 6) + " free sectors up to " + Padded(kEntdFirstLba - 1, 6),
  };
  for (std::uint32_t file = 0; file < kEntdFileCount; ++file) {
    lines.push_back(Padded(EntdFileLba(file), 6) + " " + std::string(kEntdFileNames[file]));
  }
  lines.push_back(Padded(kMinimumSectorCount, 6) + " free sectors up to the end of the image");
  lines.push_back(Padded(sector_count, 6) + " end of the image: a file placed here is appended");
  return lines;
}

}  // namespace demo
