#include "disc/commands/disc_command.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <iostream>
#include <vector>

#include "disc/commands/verify_command.h"
#include "disc/commands/write_guard.h"
#include "disc/image/disc_image.h"
#include "disc/image/placed_file.h"
#include "disc/image/read_ahead.h"
#include "disc/image/sector_range.h"
#include "disc/image/streamed_input.h"
#include "disc/iso9660/volume_descriptor.h"
#include "disc/journal/image_edit.h"
#include "disc/journal/torn_image.h"
#include "disc/opener/image_opener.h"
#include "game/game_identity.h"
#include "toolkit/checksums.h"
#include "toolkit/cli_output.h"
#include "toolkit/command_kit.h"
#include "toolkit/json_writer.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using toolkit::ErrorText;
using toolkit::PathText;

constexpr const char* kUsage =
    "usage: kessa disc info IMAGE [--json] [--hash] [--as-is]\n"
    "       kessa disc read IMAGE LBA COUNT [-o FILE]\n"
    "       kessa disc place IMAGE LBA FILE [--yes] [--keep-tails] [--no-undo]\n"
    "       kessa disc verify IMAGE [--from LBA] [--count N] [--json]\n"
    "       kessa disc fix IMAGE [--from LBA] [--count N] [--dry-run] [--yes] [--system-area]\n"
    "\n"
    "info   what the image is (raw image, cue sheet's data track, ISO image), size, sector\n"
    "       count, whether it is the game's (by its volume and the records of its four\n"
    "       battle entity files) and why, the volume identifier, a cue sheet's tracks;\n"
    "       --hash adds the image's CRC-32, MD5 and SHA-1, as dump databases list them\n"
    "read   the user data of COUNT sectors from LBA (to FILE, or to standard output\n"
    "       without -o or with -o -), a chunk at a time\n"
    "place  write FILE (- for standard input) at sector LBA; the EDC and ECC of Form 1\n"
    "       sectors are refreshed and sectors past the end appended as whole valid sectors\n"
    "       (--keep-tails: headers and tails kept, appended ones zero, as the windows write);\n"
    "       refuses to overwrite non-zero user data or to grow the image without --yes;\n"
    "       kessa undo IMAGE takes the write back (--no-undo: below)\n"
    "verify check each sector's class, address, subheader, EDC and ECC (kessa disc verify --help)\n"
    "fix    repair the faulty sectors' headers and tails so they verify (kessa disc fix --help)\n"
    "\n"
    "An image that an interrupted edit left torn is not read: kessa undo IMAGE rolls the edit\n"
    "back; info (and verify) take --as-is to report on it as it is all the same.\n"
    "\n"
        "info --json prints one object: {\"image\" (the file read), \"size\" (bytes), \"sectors\"\n"
    "(whole sectors), \"sectorBytes\" (2352, or 2048 for an ISO image), \"partialSectorBytes\",\n"
    "\"gameSize\" (true when the size is the game's), \"volume\" (the volume identifier, null\n"
    "without a primary volume descriptor at sector 16), \"kind\", \"game\" (true when the\n"
    "content is the game's) and \"gameReason\"; for a cue sheet also \"cueSheet\" and\n"
    "\"tracks\": [{\"number\", \"mode\", \"file\", \"firstByte\", \"sectors\", \"image\" (true for\n"
    "the track kessa reads)}]; with --hash also \"crc32\" (8 hexadecimal digits), \"md5\"\n"
    "and \"sha1\" (lowercase hexadecimal) and, for a cue sheet, \"trackFiles\": [{\"file\",\n"
    "\"size\", \"crc32\", \"md5\", \"sha1\"}], each file its tracks name, whole.\n";

// Largest number of sectors one read may ask for: every sector a CD holds.
constexpr unsigned long long kMaxReadSectors = kMaxDiscSectors;
// Sectors read and handed on at a time.
constexpr std::uint32_t kSectorsPerRead = 256;

bool ParseLba(const std::string& text, Lba& lba) {
  unsigned long long value = 0;
  if (!ParseUnsigned(text, 0xFFFF'FFFFull, value)) return false;
  lba = static_cast<Lba>(value);
  return true;
}

constexpr std::array<KnownOption, 3> kInfoOptions{{{"--json", ""}, {"--hash", ""}, {"--as-is", ""}}};

// What the user named and what kessa reads of it: "raw CD image (Mode 2)".
std::string KindText(const DiscImage& image) {
  const ImageSource* source = image.source();
  if (source && source->kind == ImageKind::kCueSheet) {
    for (const ImageTrack& track : source->tracks) {
      if (track.image) return "track " + std::to_string(track.number) + " of a cue sheet (" + track.mode + ")";
    }
  }
  const std::string_view name = ImageKindName(source ? source->kind : ImageKind::kRawMode2);
  return std::string(name.substr(name.find(' ') + 1));  // without its article
}

void PrintTracksJson(const ImageSource& source, toolkit::JsonWriter& json) {
  json.Key("tracks").BeginArray();
  for (const ImageTrack& track : source.tracks) {
    json.BeginObject()
        .Field("number", track.number)
        .Field("mode", track.mode)
        .Field("file", PathText(track.file))
        .Field("firstByte", track.first_byte);
    if (track.sectors) {
      json.Field("sectors", *track.sectors);
    } else {
      json.Key("sectors").Null();
    }
    json.Field("image", track.image).EndObject();
  }
  json.EndArray();
}

struct HashTexts {
  std::string crc32, md5, sha1;
};

// The checksums of the first size bytes of file as hexadecimal text.
Result<HashTexts> HashFile(toolkit::File& file, std::uint64_t size, const std::string& label, Streams io) {
  toolkit::cli::Progress progress(io, label, 1000);
  auto sums = toolkit::ChecksumFile(file, size, {}, [&](std::uint64_t done, std::uint64_t total) {
    progress.Update(total == 0 ? 0 : done * 1000 / total);
  });
  if (!sums) return sums.error();
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(sums->crc32));
  return HashTexts{crc, toolkit::HexText(sums->md5), toolkit::HexText(sums->sha1)};
}

// What --hash adds: the image's checksums and, for a cue sheet, those of each file its
// tracks name (once a file, in track order), as dump databases list them.
struct ImageHashes {
  HashTexts image;
  struct TrackFile {
    std::filesystem::path file;
    std::uint64_t size = 0;
    HashTexts hashes;
  };
  std::vector<TrackFile> track_files;
};

Result<ImageHashes> HashImage(DiscImage& image, Streams io) {
  ImageHashes hashes;
  auto whole = HashFile(image.file(), image.size(), "hashing", io);
  if (!whole) return whole.error();
  hashes.image = std::move(*whole);
  if (!image.source() || image.source()->kind != ImageKind::kCueSheet) return hashes;
  for (const ImageTrack& track : image.source()->tracks) {
    const bool seen = std::any_of(hashes.track_files.begin(), hashes.track_files.end(),
                                  [&](const ImageHashes::TrackFile& file) { return file.file == track.file; });
    if (seen || !track.sectors) continue;
    auto file = toolkit::OpenFile(track.file, toolkit::FileAccess::ReadShared);
    if (!file) return file.error();
    auto size = (*file)->Size();
    if (!size) return size.error();
    auto sums = HashFile(**file, *size, "hashing " + PathText(track.file.filename()), io);
    if (!sums) return sums.error();
    hashes.track_files.push_back({track.file, *size, std::move(*sums)});
  }
  return hashes;
}

void PrintInfoJson(DiscImage& image, const game::GameVerdict& game, const std::optional<ImageHashes>& hashes,
                   std::ostream& out) {
  toolkit::JsonWriter json(out);
  json.BeginObject()
      .Field("image", PathText(image.path()))
      .Field("size", image.size())
      .Field("sectors", image.sector_count())
      .Field("sectorBytes", image.geometry().sector_bytes)
      .Field("partialSectorBytes", image.size() % image.geometry().sector_bytes)
      .Field("gameSize", CheckImageSize(image));
  if (auto volume = ReadVolumeIdentifier(image)) {
    json.Field("volume", *volume);
  } else {
    json.Key("volume").Null();
  }
  json.Field("kind", KindText(image)).Field("game", game.game).Field("gameReason", game.reason);
  if (image.source() && image.source()->kind == ImageKind::kCueSheet) {
    json.Field("cueSheet", PathText(image.source()->named));
    PrintTracksJson(*image.source(), json);
  }
  if (hashes) {
    json.Field("crc32", hashes->image.crc32).Field("md5", hashes->image.md5).Field("sha1", hashes->image.sha1);
    if (image.source() && image.source()->kind == ImageKind::kCueSheet) {
      json.Key("trackFiles").BeginArray();
      for (const ImageHashes::TrackFile& file : hashes->track_files) {
        json.BeginObject().Field("file", PathText(file.file)).Field("size", file.size);
        json.Field("crc32", file.hashes.crc32).Field("md5", file.hashes.md5).Field("sha1", file.hashes.sha1).EndObject();
      }
      json.EndArray();
    }
  }
  json.EndObject();
  json.Finish();
}

// "yes (541315152 bytes)", or "no (this image is N bytes, the game's 541315152)".
std::string GameSizeText(const DiscImage& image) {
  if (CheckImageSize(image)) return "yes (" + std::to_string(kGameImageBytes) + " bytes)";
  return "no (this image is " + std::to_string(image.size()) + " bytes, the game's " + std::to_string(kGameImageBytes) + ")";
}

// One line a track: "track 2  AUDIO       game.bin from byte 541315152, 13500 sectors".
void PrintTracks(const ImageSource& source, std::ostream& out) {
  out << "tracks:\n";
  for (const ImageTrack& track : source.tracks) {
    out << "  " << (track.number < 10 ? " " : "") << track.number << "  " << track.mode
        << std::string(track.mode.size() < 11 ? 11 - track.mode.size() : 1, ' ') << PathText(track.file.filename())
        << " from byte " << track.first_byte << ", ";
    if (track.sectors) {
      out << *track.sectors << " sectors";
    } else {
      out << "file missing";
    }
    out << (track.image ? " (the image)" : "") << '\n';
  }
}

int RunInfo(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, kInfoOptions);
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() != 1) return context.Usage("info takes one IMAGE");
  if (!MayReadImage(parsed->positional[0], TornImageRead::OfferAsIs, parsed->Has("--as-is"), context.name(), context.io())) {
    return kExitFailed;
  }
  auto image = OpenImageArgument(ArgumentPath(parsed->positional[0]), ImageAccess::kRead, ImageNeed::kUserData);
  if (!image) return context.Fail("cannot open the image", image.error());
  const game::GameVerdict game = game::RecogniseGame(*image);
  std::optional<ImageHashes> hashes;
  if (parsed->Has("--hash")) {
    auto hashed = HashImage(*image, context.io());
    if (!hashed) return context.Fail("cannot read the image", hashed.error());
    hashes = std::move(*hashed);
  }
  std::ostream& out = context.out();
  if (parsed->Has("--json")) {
    PrintInfoJson(*image, game, hashes, out);
    return kExitOk;
  }
  const std::size_t sector_bytes = image->geometry().sector_bytes;
  if (image->source() && image->source()->kind == ImageKind::kCueSheet) {
    out << "cue sheet: " << PathText(image->source()->named) << '\n';
  }
  out << "image:    " << PathText(image->path()) << '\n'
      << "kind:     " << KindText(*image) << '\n'
      << "size:     " << image->size() << " bytes\n"
      << "sectors:  " << image->sector_count() << " of " << sector_bytes << " bytes";
  if (image->size() % sector_bytes != 0) {
    out << " (and " << image->size() % sector_bytes << " bytes of a partial sector)";
  }
  out << '\n'
      << "game size: " << GameSizeText(*image) << '\n'
      << "game:     " << (game.game ? "yes" : "no") << " (" << game.reason << ")\n";
  if (image->source() && image->source()->kind == ImageKind::kCueSheet) PrintTracks(*image->source(), out);
  if (auto volume = ReadVolumeIdentifier(*image)) {
    out << "volume:   " << *volume << '\n';
  } else {
    out << "volume:   (no ISO 9660 primary volume descriptor at sector 16)\n";
  }
  if (hashes) {
    out << "crc32:    " << hashes->image.crc32 << "\nmd5:      " << hashes->image.md5 << "\nsha1:     " << hashes->image.sha1
        << '\n';
    for (const ImageHashes::TrackFile& file : hashes->track_files) {
      out << "track file " << PathText(file.file.filename()) << " (" << file.size << " bytes): crc32 " << file.hashes.crc32
          << ", md5 " << file.hashes.md5 << ", sha1 " << file.hashes.sha1 << '\n';
    }
  }
  return kExitOk;
}

constexpr std::array<KnownOption, 1> kReadOptions{{{"-o", "FILE"}}};
constexpr std::array<KnownOption, 3> kPlaceOptions{{{"--yes", ""}, {"--keep-tails", ""}, kNoUndoOption}};

int RunRead(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, kReadOptions);
  if (!parsed) return kExitUsage;
  const std::vector<std::string>& positional = parsed->positional;
  const std::string output = parsed->Value("-o").value_or("");
  if (positional.size() != 3) return context.Usage("read takes IMAGE LBA COUNT");
  Lba lba = 0;
  unsigned long long count = 0;
  if (!ParseLba(positional[1], lba)) return context.Usage("LBA must be a sector number, not " + Quoted(positional[1]));
  if (!ParseUnsigned(positional[2], kMaxReadSectors, count)) {
    return context.Usage("COUNT must be a number of sectors up to " + std::to_string(kMaxReadSectors) + ", not " +
                         Quoted(positional[2]));
  }
  if (!MayReadImage(positional[0], TornImageRead::Refuse, false, context.name(), context.io())) return kExitFailed;
  auto image = OpenImageArgument(ArgumentPath(positional[0]), ImageAccess::kRead, ImageNeed::kUserData);
  if (!image) return context.Fail("cannot open the image", image.error());
  if (std::uint64_t{lba} + count > image->sector_count()) {
    return context.Fail(SectorRunText(lba, count) + (count > 1 ? " are not all" : " is not") + " inside the image (" +
                        std::to_string(image->sector_count()) + " sectors)");
  }
  // Each chunk is handed on as it is read, the next read meanwhile: memory stays bounded
  // whatever the count.
  const auto copy = [&](const std::function<Status(std::uint64_t, std::span<const std::uint8_t>)>& put) -> Status {
    const std::uint64_t chunks = (count + kSectorsPerRead - 1) / kSectorsPerRead;
    const auto read = [&](std::uint64_t chunk, std::span<std::uint8_t> into) -> Result<std::size_t> {
      const std::uint64_t first = chunk * kSectorsPerRead;
      const auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSectorsPerRead, count - first));
      const auto data = into.first(std::size_t{run} * RawSectorLayout::kUserDataBytes);
      if (Status got = ReadUserData(*image, static_cast<Lba>(lba + first), run, data); !got) return got.error();
      return data.size();
    };
    return ReadAhead(chunks, std::size_t{kSectorsPerRead} * RawSectorLayout::kUserDataBytes, read,
                     [&](std::uint64_t chunk, std::span<const std::uint8_t> data) {
                       return put(chunk * kSectorsPerRead * RawSectorLayout::kUserDataBytes, data);
                     });
  };
  const std::uint64_t bytes = count * RawSectorLayout::kUserDataBytes;
  if (output.empty() || output == kStandardStream) {
    std::ostream& out = context.out();
    const Status copied = copy([&](std::uint64_t, std::span<const std::uint8_t> data) -> Status {
      out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
      if (!out) return MakeError(ErrorCode::WriteFailed, "standard output");
      return Ok();
    });
    out.flush();
    if (!copied || !out) {
      return context.Fail("cannot copy the sectors to standard output",
                  copied ? MakeError(ErrorCode::WriteFailed, "standard output") : copied.error());
    }
    return kExitOk;
  }
  const Status written = toolkit::WriteWholeFileWith(ArgumentPath(output), [&](File& file) {
    // Each chunk goes to the disk while the next are read, so the flush at the end is short.
    return copy([&](std::uint64_t at, std::span<const std::uint8_t> data) {
      Status put = file.WriteAt(at, data);
      if (put) file.StartWriteback(at, data.size());
      return put;
    });
  });
  if (!written) return context.Fail("cannot write " + output, written.error());
  context.Success() << "read " << SectorCountText(count) << " (" << bytes << " bytes) from sector " << lba << " to " << output
                    << '\n';
  return kExitOk;
}

int RunPlace(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, kPlaceOptions);
  if (!parsed) return kExitUsage;
  const std::vector<std::string>& positional = parsed->positional;
  const bool yes = parsed->Has("--yes");
  const bool keep_tails = parsed->Has("--keep-tails");
  if (positional.size() != 3) return context.Usage("place takes IMAGE LBA FILE");
  Lba lba = 0;
  if (!ParseLba(positional[1], lba)) return context.Usage("LBA must be a sector number, not " + Quoted(positional[1]));
  if (!WithinDisc(context, {lba, 1})) return kExitFailed;
  auto source = FindInput(positional[2]);
  if (!source) return context.Fail("cannot read " + positional[2], source.error());
  const std::filesystem::path image_path = ArgumentPath(positional[0]);
  EditOptions edit_options{context.command_line(), keep_tails, context.opener()};
  edit_options.save_undo = !parsed->Has("--no-undo");
  auto edit = ImageEdit::Begin(image_path, edit_options, context.err());
  if (!edit) return context.Fail("cannot open the image", edit.error());
  DiscImage& image = (*edit)->image();

  SpoolRemover remover(*source);
  if (NeedsSpool(*source)) {
    if (Status spooled = SpoolInput(*source, image_path); !spooled) {
      return context.Fail("cannot read " + positional[2], spooled.error());
    }
  }
  const std::uint64_t sectors = SectorsFor(source->size);
  const std::uint64_t sectors_before = image.sector_count();
  if (int guarded = GuardWrite(context, **edit, {{lba, sectors}, std::nullopt, yes}); guarded != kExitOk) return guarded;
  // Opened only now: a refused placement never touches its input.
  auto input = toolkit::OpenFileWith(context.opener(), source->path, toolkit::FileAccess::ReadShared);
  if (!input) {
    static_cast<void>((*edit)->Cancel());
    return context.Fail("cannot read " + positional[2], input.error());
  }
  const Status written = WriteFileStream(**edit, lba, **input, source->size, positional[2]);
  if (int finished = FinishWrite(context, **edit, written); finished != kExitOk) return finished;
  std::ostream& success = context.Success();
  success << "wrote " << source->size << " bytes (" << SectorCountText(sectors) << ") at sector " << lba;
  if (image.sector_count() > sectors_before) {
    success << "; the image grew from " << sectors_before << " to " << image.sector_count() << " sectors";
  }
  success << '\n';
  return kExitOk;
}

}  // namespace

int RunDiscCommand(const Arguments& args, Streams io) { return RunDiscCommandWith(args, io, {}); }

int RunDiscCommandWith(const Arguments& args, Streams io, const toolkit::FileOpener& opener) {
  static const std::string usage = std::string(kUsage) + "\nplace and fix:\n" + kNoUndoHelp;
  static const std::string fix_usage = std::string(kFixUsage) + kNoUndoHelp + kFixExits;
  static const Action kActions[] = {
      {"info", RunInfo}, {"read", RunRead}, {"place", RunPlace},
      {"verify", RunVerify, kVerifyUsage}, {"fix", RunFix, fix_usage},
  };
  return RunActions(CommandContext("disc", usage, args, io, opener), kActions, args);
}

}  // namespace disc::cli
