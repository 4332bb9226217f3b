/*
 * Turns the bytes of a PNG file into a picture in two stages joined by PngChunks. The first walks
 * the chunk frames, checks their lengths, CRCs and order, and gathers the header, the palette and
 * views of the compressed data. The second inflates those views into one buffer, undoes the row
 * filters there and unpacks the samples into palette indices or colours. It repeats no header
 * checks: its buffer sizes and sample arithmetic rest on the limits ParseHeader enforced. Failures
 * found on the way come back as refusal values with a text for the user.
 */
#include "pictures/png_read.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "toolkit/byte_order.h"
#include "toolkit/checksums.h"

namespace pictures {
namespace {

using png::ChunkLayout;
using png::ColorType;
using png::HeaderLayout;
using Bytes = std::span<const std::uint8_t>;

PictureRefused Damaged(const std::string& what) { return Refuse(PictureRefusal::kDamagedPicture, "is a damaged PNG file: " + what); }

// The four-iterator std::equal compares lengths too, so a name of another length gives false
// instead of a read past either end.
bool IsType(Bytes type, std::string_view name) {
  return std::equal(type.begin(), type.end(), name.begin(), name.end(),
                    [](std::uint8_t got, char expected) { return got == static_cast<std::uint8_t>(expected); });
}

// The type comes from the file and goes into a message, so a byte outside printable ASCII becomes
// '?': 'I', 0x07, 'A', 'T' reads "I?AT".
std::string TypeText(Bytes type) {
  std::string text;
  for (std::uint8_t c : type) text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return text;
}


// Samples per pixel, which sizes the rows and sets the step from one pixel to the next. An indexed
// pixel is one sample, however many colours its palette holds.
std::uint32_t Channels(ColorType type) {
  switch (type) {
    case ColorType::kGrey: case ColorType::kIndexed: return 1;
    case ColorType::kGreyAlpha: return 2;
    case ColorType::kRgb: return 3;
    case ColorType::kRgba: return 4;
  }
  return 0;
}

// The bit depths the PNG standard allows for each colour type.
bool IsAllowedDepth(std::uint8_t type, std::uint8_t depth) {
  switch (type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

// The length test comes first because the field reads below rely on all 13 bytes being there. A
// file with several faults is refused for the first one met, so an interlaced picture that is also
// too large is reported as interlaced.
PictureResult<PngHeader> ParseHeader(Bytes data) {
  if (data.size() != HeaderLayout::kBytes) return Damaged("its IHDR chunk is " + std::to_string(data.size()) + " bytes, not 13");
  PngHeader header;
  header.width = toolkit::read_be32(data, HeaderLayout::kWidthAt);
  header.height = toolkit::read_be32(data, HeaderLayout::kHeightAt);
  header.bit_depth = data[HeaderLayout::kBitDepthAt];
  const std::uint8_t type = data[HeaderLayout::kColorTypeAt];
  if (header.width == 0 || header.height == 0) return Damaged("its header gives a size of zero pixels");
  if (!IsAllowedDepth(type, header.bit_depth)) {
    return Damaged("colour type " + std::to_string(type) + " with " + std::to_string(header.bit_depth) + "-bit samples");
  }
  // IsAllowedDepth has turned away types other than 0, 2, 3, 4 and 6, so the cast lands on a named
  // ColorType and Channels does not fall through to 0.
  header.color_type = static_cast<ColorType>(type);
  if (data[HeaderLayout::kCompressionAt] != 0 || data[HeaderLayout::kFilterAt] != 0) {
    return Damaged("unknown compression or filter method");
  }
  if (data[HeaderLayout::kInterlaceAt] == 1) {
    return Refuse(PictureRefusal::kUnsupportedPicture, "is an interlaced PNG file; save it without interlacing");
  }
  if (data[HeaderLayout::kInterlaceAt] != 0) return Damaged("unknown interlace method");
  // The product is taken in 64 bits so that it cannot wrap, whatever kMaxPictureSide is.
  // DecodePngPixels sizes its buffers from these fields, so the limit has to hold before a header
  // is returned.
  if (header.width > kMaxPictureSide || header.height > kMaxPictureSide ||
      std::uint64_t{header.width} * header.height > kMaxPicturePixels) {
    return Refuse(PictureRefusal::kTooLarge, "is " + std::to_string(header.width) + " x " +
                                                 std::to_string(header.height) + " pixels, larger than any picture kessa reads");
  }
  return header;
}

// Bytes of one packed row without its filter byte. Rows start on a whole byte, so the bits round
// up: 13 one-bit pixels take (13 + 7) / 8 = 2 bytes.
std::size_t RowBytes(const PngHeader& header) {
  const std::uint64_t bits = std::uint64_t{header.width} * Channels(header.color_type) * header.bit_depth;
  return static_cast<std::size_t>((bits + 7) / 8);
}

// Inflates the chunks' data into exactly expected bytes.
PictureResult<std::vector<std::uint8_t>> Inflate(const std::vector<Bytes>& pieces, std::size_t expected) {
  std::vector<std::uint8_t> out(expected);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return Damaged("the decompressor could not start");
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // Once the picture is full, output goes here: any byte of it is data without room.
  std::uint8_t spill[16];
  bool full = false;
  int status = Z_OK;
  // The chunks are slices of one zlib stream, cut at arbitrary places, so the same z_stream
  // carries on from piece to piece. The loop stops at the stream's end or at the first error.
  for (std::size_t i = 0; i < pieces.size() && status == Z_OK; ++i) {
    stream.next_in = const_cast<Bytef*>(pieces[i].data());
    stream.avail_in = static_cast<uInt>(pieces[i].size());
    while (stream.avail_in > 0 && status == Z_OK) {
      // A full picture is not yet the end of the stream: its closing code and checksum may still
      // be unread, and inflate needs output room to go on. If avail_out stays at 16 after the
      // call, only those closing bytes were consumed; 15 or less means surplus image data.
      if (stream.avail_out == 0 && !full) {
        full = true;
        stream.next_out = spill;
        stream.avail_out = sizeof spill;
      }
      status = inflate(&stream, Z_NO_FLUSH);
      if (full && stream.avail_out != sizeof spill) {
        inflateEnd(&stream);
        return Damaged("it holds more image data than its size");
      }
    }
  }
  const std::uint64_t produced = stream.total_out;
  inflateEnd(&stream);
  if (status != Z_OK && status != Z_STREAM_END) return Damaged("its compressed image data is corrupt");
  // Missing bytes are reported with their count first, which leaves the last status test for a
  // stream that filled the picture but never reached its end.
  if (produced < expected) {
    return Damaged("its image data ends after " + std::to_string(produced) + " of " + std::to_string(expected) + " bytes");
  }
  if (status != Z_STREAM_END) return Damaged("its compressed image data ends early");
  return out;
}

// Picks the neighbour closest to left + up - up_left. For 10, 20 and 15 the estimate is 15, the
// distances are 5, 5 and 0, and up_left wins. Ties go to left, then up; another order would decode
// some rows wrongly.
std::uint8_t Paeth(int left, int up, int up_left) {
  const int p = left + up - up_left;
  const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - up_left);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
  return static_cast<std::uint8_t>(pb <= pc ? up : up_left);
}

// Undoes each row's filter in place; the filter bytes stay in the buffer.
PictureResult<bool> Unfilter(std::vector<std::uint8_t>& raw, const PngHeader& header) {
  const std::size_t row_bytes = RowBytes(header);
  const std::size_t stride = row_bytes + 1;
  // Filters look back one whole pixel, in bytes: 8 for 16-bit RGBA, 3 for 8-bit RGB. Depths below
  // 8 can divide down to 0, which would make a byte its own neighbour, so the distance is at least
  // 1.
  const std::size_t pixel_bytes = std::max<std::size_t>(1, Channels(header.color_type) * header.bit_depth / 8);
  // Rows go top down and bytes left to right because each prediction needs neighbours that are
  // already restored. Missing neighbours, above the first row or left of the first pixel, count as
  // 0.
  for (std::size_t y = 0; y < header.height; ++y) {
    std::uint8_t* row = raw.data() + y * stride + 1;
    const std::uint8_t* up = y == 0 ? nullptr : row - stride;
    const std::uint8_t filter = row[-1];
    for (std::size_t x = 0; x < row_bytes; ++x) {
      const int left = x >= pixel_bytes ? row[x - pixel_bytes] : 0;
      const int above = up ? up[x] : 0;
      const int above_left = (up && x >= pixel_bytes) ? up[x - pixel_bytes] : 0;
      int predicted = 0;
      switch (static_cast<png::Filter>(filter)) {
        case png::Filter::kNone: predicted = 0; break;
        case png::Filter::kSub: predicted = left; break;
        case png::Filter::kUp: predicted = above; break;
        case png::Filter::kAverage: predicted = (left + above) / 2; break;
        case png::Filter::kPaeth: predicted = Paeth(left, above, above_left); break;
        default: return Damaged("row " + std::to_string(y) + " names filter " + std::to_string(filter));
      }
      // The sum is kept modulo 256, as the filters are defined: a stored 200 with a prediction of
      // 100 gives 300, which becomes 44.
      row[x] = static_cast<std::uint8_t>(row[x] + predicted);
    }
  }
  return true;
}

// Sample x of a row of samples of depth bits (1, 2, 4, 8 or 16, the high byte for 16).
unsigned Sample(const std::uint8_t* row, std::size_t index, unsigned depth) {
  if (depth == 8) return row[index];
  if (depth == 16) return row[index * 2];
  // Small samples are packed from the high bits down. Sample 5 at depth 2 starts at bit 10, so it
  // lies in byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
  const std::size_t bit = index * depth;
  const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << depth) - 1);
}

std::uint8_t WidenGrey(unsigned value, unsigned depth) {
  if (depth >= 8) return static_cast<std::uint8_t>(value);
  // Scales so that the largest sample becomes 255: at depth 2 the values 0, 1, 2 and 3 give 0, 85,
  // 170 and 255.
  return static_cast<std::uint8_t>(value * 255 / ((1u << depth) - 1));
}

}  // namespace

bool LooksLikePng(std::span<const std::uint8_t> file) {
  return file.size() >= png::kSignature.size() && std::equal(png::kSignature.begin(), png::kSignature.end(), file.begin());
}

PictureResult<PngChunks> ReadPngChunks(std::span<const std::uint8_t> file) {
  if (!LooksLikePng(file)) return Refuse(PictureRefusal::kNotAPicture);
  PngChunks chunks;
  bool have_header = false, ended = false, data_done = false;
  std::size_t at = png::kSignature.size();
  while (!ended) {
    if (file.size() - at < ChunkLayout::kFrameBytes) return Damaged("it ends inside a chunk at byte " + std::to_string(at));
    const std::uint32_t length = toolkit::read_be32(file, at);
    const Bytes type = file.subspan(at + ChunkLayout::kLengthBytes, ChunkLayout::kTypeBytes);
    // The frame's 12 bytes are known to be present, so the subtraction cannot go below zero.
    // Comparing with what remains, rather than adding length to at, keeps a huge length from
    // overflowing.
    if (length > ChunkLayout::kMaxLength || length > file.size() - at - ChunkLayout::kFrameBytes) {
      return Damaged("its " + TypeText(type) + " chunk at byte " + std::to_string(at) + " runs past the end of the file");
    }
    const Bytes data = file.subspan(at + ChunkLayout::kLengthBytes + ChunkLayout::kTypeBytes, length);
    const std::uint32_t stored_crc = toolkit::read_be32(file, at + ChunkLayout::kLengthBytes + ChunkLayout::kTypeBytes + length);
    if (toolkit::Crc32Update(0, file.subspan(at + ChunkLayout::kLengthBytes, ChunkLayout::kTypeBytes + length)) != stored_crc) {
      return Damaged("the CRC of its " + TypeText(type) + " chunk at byte " + std::to_string(at) + " does not match");
    }
    // Moved on before the chunk is interpreted, so the continue after the header already stands at
    // the next chunk.
    at += ChunkLayout::kFrameBytes + length;
    if (!have_header) {
      if (!IsType(type, png::kHeaderType)) return Damaged("it does not begin with an IHDR chunk");
      auto header = ParseHeader(data);
      if (!header) return header.Failure<PngChunks>();
      chunks.header = *header;
      have_header = true;
      continue;
    }
    // Another chunk after the first IDAT closes the run of image data, even one that is otherwise
    // skipped. A later IDAT then meets data_done and is refused.
    if (!chunks.data.empty() && !IsType(type, png::kDataType)) data_done = true;
    if (IsType(type, png::kHeaderType)) return Damaged("it has a second IHDR chunk");
    if (IsType(type, png::kPaletteType)) {
      if (!chunks.palette.empty() || !chunks.data.empty()) return Damaged("its PLTE chunk is repeated or after the image data");
      if (length == 0 || length % png::kPaletteEntryBytes != 0 || length / png::kPaletteEntryBytes > png::kMaxPaletteEntries) {
        return Damaged("its PLTE chunk is " + std::to_string(length) + " bytes");
      }
      for (std::size_t i = 0; i < length; i += png::kPaletteEntryBytes) chunks.palette.push_back({data[i], data[i + 1], data[i + 2]});
    } else if (IsType(type, png::kDataType)) {
      if (data_done) return Damaged("its IDAT chunks are not consecutive");
      // Only a view is stored, so the file's bytes must outlive the PngChunks that holds it.
      chunks.data.push_back(data);
    } else if (IsType(type, png::kEndType)) {
      ended = true;
    } else if ((type[0] & 0x20) == 0) {
      // Bit 0x20 is ASCII's lower-case bit, and an upper-case first letter marks a chunk a reader
      // must understand. An unknown "tEXt" has the bit set and is skipped, after its CRC was
      // checked.
      return Refuse(PictureRefusal::kUnsupportedPicture, "has a critical PNG chunk kessa does not know (" + TypeText(type) + ")");
    }
  }
  if (chunks.data.empty()) return Damaged("it has no image data (IDAT)");
  if (chunks.header.color_type == ColorType::kIndexed && chunks.palette.empty()) return Damaged("an indexed PNG without a PLTE chunk");
  return chunks;
}

PictureResult<Picture> DecodePngPixels(const PngChunks& chunks) {
  const PngHeader& header = chunks.header;
  // One filter byte precedes each row, and Inflate's expected size has to count it: 7 rows of 13
  // eight-bit indices need 14 * 7 = 98 bytes.
  const std::size_t stride = RowBytes(header) + 1;
  auto raw = Inflate(chunks.data, stride * header.height);
  if (!raw) return raw.Failure<Picture>();
  if (auto unfiltered = Unfilter(*raw, header); !unfiltered) return unfiltered.Failure<Picture>();

  Picture picture;
  picture.width = header.width;
  picture.height = header.height;
  const unsigned depth = header.bit_depth;
  const std::size_t count = picture.PixelCount();
  if (header.color_type == ColorType::kIndexed) {
    picture.indexed = true;
    picture.palette = chunks.palette;
    picture.indices.resize(count);
  } else {
    picture.colors.resize(count);
  }
  const unsigned channels = Channels(header.color_type);
  for (std::size_t y = 0; y < header.height; ++y) {
    const std::uint8_t* row = raw->data() + y * stride + 1;
    for (std::size_t x = 0; x < header.width; ++x) {
      const std::size_t pixel = y * header.width + x;
      // Counted in samples, not bytes; Sample turns it into a byte or bit position. For RGBA,
      // pixel 2 starts at sample 8.
      const std::size_t first = x * channels;
      switch (header.color_type) {
        case ColorType::kIndexed:
          picture.indices[pixel] = static_cast<std::uint8_t>(Sample(row, first, depth));
          break;
        case ColorType::kGrey:
        case ColorType::kGreyAlpha: {
          // For grey with alpha, first points at the grey sample, and the alpha after it is not
          // read.
          const std::uint8_t v = WidenGrey(Sample(row, first, depth), depth);
          picture.colors[pixel] = {v, v, v};
          break;
        }
        case ColorType::kRgb:
        case ColorType::kRgba:
          picture.colors[pixel] = {static_cast<std::uint8_t>(Sample(row, first, depth)),
                                   static_cast<std::uint8_t>(Sample(row, first + 1, depth)),
                                   static_cast<std::uint8_t>(Sample(row, first + 2, depth))};
          break;
      }
    }
  }
  return picture;
}

PictureResult<Picture> DecodePng(std::span<const std::uint8_t> file) {
  auto chunks = ReadPngChunks(file);
  if (!chunks) return chunks.Failure<Picture>();
  return DecodePngPixels(*chunks);
}

}  // namespace pictures
