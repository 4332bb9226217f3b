/*
 * Reads a palette out of a file by looking at its content, and gives back its first 16 colours
 * with the number of entries found. ReadAnyPalette picks the reader: signatures first, then plain
 * file length. The text readers split the file with Lines and parse colours with ReadChannels,
 * while the binary and picture readers take bytes or a decoded palette. Apart from the EDGE
 * branch, colours pass through Keep, which does the cut to 16. The line views point into the
 * caller's bytes, so those must stay alive during the read.
 */
#include "pictures/palette_formats.h"

#include <charconv>
#include <string>
#include <vector>

#include "pictures/bmp_read.h"
#include "pictures/png_read.h"
#include "toolkit/byte_order.h"
#include "toolkit/palette_file.h"

namespace pictures {
namespace {

constexpr std::string_view kJascSignature = "JASC-PAL";
constexpr std::string_view kGimpSignature = "GIMP Palette";
constexpr std::size_t kMaxTextEntries = 256;

std::string_view AsText(std::span<const std::uint8_t> file) {
  return {reinterpret_cast<const char*>(file.data()), file.size()};
}

// The lines of a text, CR LF or LF ends, the CR dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  // An end of line closes a line rather than opening another: "a\r\nb\n" gives "a" and "b" with no
  // empty third line, while blank lines in the middle are kept. Line numbers in the refusals
  // depend on that.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// Up to count whitespace-separated numbers 0-255 at the start of a line.
bool ReadChannels(std::string_view line, toolkit::Rgb& color) {
  // Parsed into wider integers first, so that 256 is seen as too large and not cut to 0. The
  // colour is written only once all three have passed.
  unsigned values[3] = {};
  for (unsigned& value : values) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || value > 255) return false;
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
    // A number must end at a blank or at the end of the line, so "12a" is refused. What follows
    // the third number is left unread: "0 128 255 Sky" gives 0, 128, 255.
    if (!line.empty() && line.front() != ' ' && line.front() != '\t') return false;
  }
  color = {static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]), static_cast<std::uint8_t>(values[2])};
  return true;
}

// Takes the line number as an editor shows it, from 1, so callers add 1 to their vector index.
PictureRefused BadLine(std::string_view format, std::size_t line, std::string_view why) {
  return Refuse(PictureRefusal::kBrokenPalette, "is a damaged " + std::string(format) + " palette: line " + std::to_string(line) +
                                                    " " + std::string(why));
}

// Counts past 16 while storing no more, so a 256-colour file reports 256 entries and fills just
// the 16 slots.
void Keep(PaletteRead& read, toolkit::Rgb color) {
  if (read.entries < read.colors.size()) read.colors[read.entries] = color;
  ++read.entries;
}

// JASC-PAL: the signature, the version "0100", the count, then one "r g b" line a colour.
PictureResult<PaletteRead> ReadJasc(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() < 3 || lines[1] != "0100") return BadLine("JASC-PAL", 2, "is not the version 0100");
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(lines[2].data(), lines[2].data() + lines[2].size(), count);
  // The parse must use up the whole line, so "16x" is refused. The cap of 256 also keeps the sum 3
  // + count below from overflowing.
  if (error != std::errc() || end != lines[2].data() + lines[2].size() || count == 0 || count > kMaxTextEntries) {
    return BadLine("JASC-PAL", 3, "is not a colour count of 1 to 256");
  }
  if (lines.size() < 3 + count) return BadLine("JASC-PAL", lines.size() + 1, "is missing: the file ends before its colours");
  PaletteRead read;
  read.format = PaletteFormat::kJasc;
  for (std::size_t i = 0; i < count; ++i) {
    toolkit::Rgb color;
    if (!ReadChannels(lines[3 + i], color)) return BadLine("JASC-PAL", 4 + i, "is not three numbers 0-255");
    Keep(read, color);
  }
  return read;
}

// GIMP: the signature, optional "Name:" and "Columns:" lines, "#" comments, then
// "r g b name" lines.
PictureResult<PaletteRead> ReadGimp(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  PaletteRead read;
  read.format = PaletteFormat::kGimp;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#' || line.starts_with("Name:") || line.starts_with("Columns:")) {
      continue;
    }
    toolkit::Rgb color;
    if (!ReadChannels(line, color)) return BadLine("GIMP", i + 1, "is not a colour (three numbers 0-255)");
    // Tested after the line has parsed as a colour, so comments and blank lines after the 256th
    // colour still pass.
    if (read.entries == kMaxTextEntries) return BadLine("GIMP", i + 1, "is a colour past the 256th");
    Keep(read, color);
  }
  if (read.entries == 0) return BadLine("GIMP", lines.size(), "ends the file before any colour");
  return read;
}

// The caller must have matched the file's length to one of the two table sizes, since the bytes
// are indexed without a check here.
PaletteRead ReadAct(std::span<const std::uint8_t> file) {
  PaletteRead read;
  read.format = PaletteFormat::kAct;
  std::size_t count = kActBytes / 3;
  if (file.size() == kActWithCountBytes) {
    const std::size_t stated = toolkit::read_be16(file, kActBytes);
    // A stated count of 16 cuts the table to 16 entries; 0, or 256 and above, leaves it at 256.
    if (stated > 0 && stated < count) count = stated;
  }
  for (std::size_t i = 0; i < count; ++i) Keep(read, {file[3 * i], file[3 * i + 1], file[3 * i + 2]});
  return read;
}

// Expects a file already known to be PNG or BMP, as anything without the PNG signature goes to
// DecodeBmp. For a PNG the chunks suffice and DecodePngPixels is not called; a BMP is decoded
// whole, so missing pixel rows refuse it even though just the palette is wanted.
PictureResult<PaletteRead> ReadPictureColors(std::span<const std::uint8_t> file) {
  std::vector<toolkit::Rgb> palette;
  if (LooksLikePng(file)) {
    auto chunks = ReadPngChunks(file);
    if (!chunks) return chunks.Failure<PaletteRead>();
    if (chunks->header.color_type != png::ColorType::kIndexed) {
      return Refuse(PictureRefusal::kUnsupportedPalette, "is a true-colour PNG picture and holds no palette");
    }
    palette = chunks->palette;
  } else {
    auto picture = DecodeBmp(file);
    if (!picture) return picture.Failure<PaletteRead>();
    if (!picture->indexed) return Refuse(PictureRefusal::kUnsupportedPalette, "is a true-colour BMP picture and holds no palette");
    palette = picture->palette;
  }
  PaletteRead read;
  read.format = PaletteFormat::kPicture;
  for (const toolkit::Rgb& color : palette) Keep(read, color);
  return read;
}

}  // namespace

PictureResult<PaletteRead> ReadAnyPalette(std::span<const std::uint8_t> file) {
  const std::string_view text = AsText(file);
  if (text.starts_with(toolkit::PaletteFileLayout::kSignature)) {
    auto colors = toolkit::ReadPaletteFile(file);
    if (!colors) return Refuse(PictureRefusal::kBrokenPalette);
    PaletteRead read;
    read.colors = *colors;
    read.entries = colors->size();
    // The format needs no setting here, as kEdge is the default in PaletteRead.
    return read;
  }
  if (text.starts_with(kJascSignature)) return ReadJasc(text);
  if (text.starts_with(kGimpSignature)) return ReadGimp(text);
  if (LooksLikePng(file) || LooksLikeBmp(file)) return ReadPictureColors(file);
  // Colour tables have no signature and are known by length alone, so this test comes after those
  // that look at content.
  if (file.size() == kActBytes || file.size() == kActWithCountBytes) return ReadAct(file);
  return Refuse(PictureRefusal::kUnsupportedPalette,
                "is not a supported palette file (EDGE .pal, JASC-PAL, GIMP .gpl, Adobe .act, or a PNG or BMP picture "
                "with a palette)");
}

std::string_view PaletteFormatName(PaletteFormat format) {
  switch (format) {
    case PaletteFormat::kEdge: return "EDGE palette";
    case PaletteFormat::kJasc: return "JASC-PAL palette";
    case PaletteFormat::kGimp: return "GIMP palette";
    case PaletteFormat::kAct: return "Adobe colour table";
    case PaletteFormat::kPicture: return "picture's palette";
  }
  // Reached just for a value outside the enumerators. With no default case, compilers can warn
  // when a new format lacks a name.
  return "palette";
}

}  // namespace pictures
