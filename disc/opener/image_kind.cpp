/*
 * Decides what kind of image a file is from a few short reads, and holds the words used to tell
 * the user about each kind. RecogniseImage tries its tests in a fixed order and the first match
 * wins: signatures at the start, the footer at the end, cue sheet text, the raw sync pattern, the
 * ISO 9660 identifier, and last the file extension. A failed read is returned as an error, while a
 * file that matches nothing is a normal result with kNotAnImage and a reason. ImageKindName and
 * ImageKindWayOut return phrases that callers build into longer sentences.
 */
#include "disc/opener/image_kind.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "disc/opener/cue_sheet.h"
#include "disc/sectors/sector_ecc.h"
#include "disc/iso9660/iso9660_layout.h"
#include "disc/iso9660/volume_descriptor.h"

namespace disc {
namespace {

// Signatures at the start of a file.
constexpr std::string_view kChdMagic = "MComprHD";
// The length is given because the zero byte is part of the signature; built from the literal
// alone, the view would stop after three characters.
constexpr std::string_view kEcmMagic{"ECM\0", 4};
constexpr std::string_view kMdsMagic = "MEDIA DESCRIPTOR";
// Nero's footer: "NER5" and a 64-bit offset (version 2), or "NERO" and a 32-bit one.
constexpr std::string_view kNrg2Footer = "NER5";
constexpr std::string_view kNrg1Footer = "NERO";
// Four characters and an 8-byte offset make 12 bytes; the older footer has a 4-byte offset and
// makes 8.
constexpr std::size_t kNrg2FooterBytes = 12;
constexpr std::size_t kNrg1FooterBytes = 8;
// A primary volume descriptor: type, "CD001", version.
constexpr std::string_view kIsoStandardId = "CD001";
// The identifier follows the one-byte descriptor type.
constexpr std::size_t kStandardIdAt = 1;
// The mode byte of a raw sector's header.
constexpr std::size_t kModeAt = 15;

// Bytes read to tell a cue sheet from other text.
constexpr std::size_t kHeadBytes = 4096;

// Sectors a volume needs before its descriptor can be read.
constexpr std::uint64_t kSmallestRawImage = (iso::kFirstDescriptorLba + 1) * RawSectorLayout::kSectorBytes;
// Sectors 0 to 16 are 17 sectors: 17 * 2048 = 34816 bytes here and 17 * 2352 = 39984 for a raw
// image. Taking 2048 off again gives 32768, the descriptor's byte offset that the reasons below
// name.
constexpr std::uint64_t kSmallestIso = (iso::kFirstDescriptorLba + 1) * RawSectorLayout::kUserDataBytes;

// Bytes shorter than magic are simply no match, so callers can pass on a short read without
// checking its length.
bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// The result holds only the bytes that were read, so it can be shorter than asked for; fixed
// offsets into it need a size check first.
Result<std::vector<std::uint8_t>> ReadSome(File& file, std::uint64_t offset, std::size_t bytes) {
  std::vector<std::uint8_t> data(bytes);
  auto got = file.ReadAt(offset, data);
  if (!got) return got.error();
  data.resize(*got);
  return data;
}

// wanted must be in lower case and include the dot; ".MDF" then matches ".mdf".
bool HasExtension(const std::filesystem::path& path, std::string_view wanted) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == wanted;
}

Result<bool> HasNrgFooter(File& file, std::uint64_t size) {
  if (size < kNrg2FooterBytes) return false;
  // One read covers both footers: the 12-byte one starts at the tail's first byte, the 8-byte one
  // at 12 - 8 = 4.
  auto tail = ReadSome(file, size - kNrg2FooterBytes, kNrg2FooterBytes);
  if (!tail) return tail.error();
  if (tail->size() != kNrg2FooterBytes) return false;
  return StartsWith(*tail, kNrg2Footer) ||
         StartsWith(std::span(*tail).subspan(kNrg2FooterBytes - kNrg1FooterBytes), kNrg1Footer);
}

}  // namespace

Result<Recognition> RecogniseImage(File& file, const std::filesystem::path& path) {
  auto size = file.Size();
  if (!size) return size.error();
  // A file smaller than kHeadBytes is read whole, and an empty one gives an empty head that
  // matches no signature.
  auto head = ReadSome(file, 0, static_cast<std::size_t>(std::min<std::uint64_t>(*size, kHeadBytes)));
  if (!head) return head.error();
  if (StartsWith(*head, kChdMagic)) return Recognition{ImageKind::kChd, {}};
  if (StartsWith(*head, kEcmMagic)) return Recognition{ImageKind::kEcm, {}};
  if (StartsWith(*head, kMdsMagic)) return Recognition{ImageKind::kMds, {}};
  // Comes before the sector tests, because this format is marked at its end and its beginning
  // could pass for a raw or ISO image.
  auto nrg = HasNrgFooter(file, *size);
  if (!nrg) return nrg.error();
  if (*nrg) return Recognition{ImageKind::kNrg, {}};
  // Uses the parser's own size limit, so a text too large for ParseCueSheet is not reported as a
  // cue sheet.
  if (*size <= cue::kMaxCueBytes && cue::LooksLikeCueSheet(*head)) return Recognition{ImageKind::kCueSheet, {}};

  // A raw image's sectors each start with the sync pattern: the volume descriptor's at
  // sector 16, or the first one of a piece of a disc too short to hold it.
  if (*size >= RawSectorLayout::kSectorBytes) {
    // A file of 39984 bytes or more is probed at sector 16. A shorter one, down to a single
    // sector, is probed at sector 0.
    const Lba probe = *size >= kSmallestRawImage ? iso::kFirstDescriptorLba : 0;
    auto sector = ReadSome(file, SectorOffset(probe), RawSectorLayout::kSectorBytes);
    if (!sector) return sector.error();
    const SyncPattern& sync = SectorSyncPattern();
    if (StartsWith(*sector, std::string_view(reinterpret_cast<const char*>(sync.data()), sync.size()))) {
      // Only the mode byte of Mode 1 gives kRawMode1; with the sync pattern present, any other
      // value is reported as kRawMode2.
      return Recognition{(*sector)[kModeAt] == Mode1Layout::kMode ? ImageKind::kRawMode1 : ImageKind::kRawMode2, {}};
    }
  }
  if (*size >= kSmallestIso) {
    auto block = ReadSome(file, std::uint64_t{iso::kFirstDescriptorLba} * RawSectorLayout::kUserDataBytes,
                          kStandardIdAt + kIsoStandardId.size());
    if (!block) return block.error();
    // subspan must not start beyond the end of the data, so the offset is limited to the block's
    // size in case nothing was read.
    if (StartsWith(std::span(*block).subspan(std::min(block->size(), kStandardIdAt)), kIsoStandardId)) {
      return Recognition{ImageKind::kIso, {}};
    }
  }
  // The name is asked only after the content tests, so an .mdf that holds raw sectors or an ISO
  // volume is still recognised as that.
  if (HasExtension(path, ".mdf")) return Recognition{ImageKind::kMdf, {}};
  if (*size < RawSectorLayout::kSectorBytes) {
    return Recognition{ImageKind::kNotAnImage, "it is too small (" + std::to_string(*size) +
                                                   " bytes, less than one 2352-byte sector)"};
  }
  // Picks the reason that fits the probe made above: files under 39984 bytes were looked at from
  // their start, larger ones at sector 16.
  if (*size < kSmallestRawImage) {
    return Recognition{ImageKind::kNotAnImage, "there is no CD sync pattern at its start and no ISO 9660 volume "
                                               "descriptor at byte " + std::to_string(kSmallestIso - 2048)};
  }
  return Recognition{ImageKind::kNotAnImage,
                     "there is no CD sync pattern at sector 16 (byte " +
                         std::to_string(SectorOffset(iso::kFirstDescriptorLba)) +
                         ") and no ISO 9660 volume descriptor at byte " + std::to_string(kSmallestIso - 2048)};
}

// Each phrase is written to follow "is" or "holds" in an error. The views point to string
// literals, so they stay valid after the call.
std::string_view ImageKindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::kRawMode2: return "a raw CD image (Mode 2)";
    case ImageKind::kRawMode1: return "a raw CD image (Mode 1)";
    case ImageKind::kIso: return "a 2048-byte ISO image";
    case ImageKind::kCueSheet: return "a cue sheet";
    case ImageKind::kChd: return "a CHD image (compressed hunks)";
    case ImageKind::kEcm: return "an ECM image (EDC/ECC removed)";
    case ImageKind::kNrg: return "an NRG image (Nero)";
    case ImageKind::kMds: return "an MDS descriptor (Alcohol)";
    case ImageKind::kMdf: return "an MDF image (Alcohol)";
    case ImageKind::kNotAnImage: return "not a disc image";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, compilers that
  // warn about enums can point out a new kind without a name.
  return "not a disc image";
}

// Each phrase is an instruction that can follow a semicolon, so it starts in lower case and has no
// full stop.
std::string_view ImageKindWayOut(ImageKind kind) {
  switch (kind) {
    case ImageKind::kChd:
      return "extract it with `chdman extractcd -i IMAGE.chd -o IMAGE.cue` (a cue sheet and its bin), give kessa "
             "the .cue, and compress the result again with `chdman createcd -i IMAGE.cue -o IMAGE.chd`";
    case ImageKind::kEcm:
      return "restore the raw image with `unecm IMAGE.bin.ecm` and give kessa the .bin (or its .cue)";
    case ImageKind::kNrg:
    case ImageKind::kMds:
    case ImageKind::kMdf:
      return "save the disc as a cue sheet with a raw 2352-byte BIN file (with the program that made the image) "
             "and give kessa the .cue";
    default: return "give kessa a raw 2352-byte CD image (.bin, .img) or its cue sheet";
  }
}

}  // namespace disc
