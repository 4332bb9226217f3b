/*
 * Opens the file a command was given as a DiscImage, or explains why it can't. OpenImageArgument
 * recognises the file through a read-only probe, asks CheckUsable whether the kind suits the
 * command, and then either opens the image itself or hands a cue sheet to OpenCueTrack. That
 * function finds the first data track, opens its file behind a TrackWindow and runs RecogniseImage
 * a second time, on the track's content. The geometry set on the image follows the kind of its
 * sectors. An ImageSource is attached when the user named something other than a raw Mode 2 image.
 */
#include "disc/opener/image_opener.h"

#include <memory>

#include "disc/opener/cue_sheet.h"
#include "disc/opener/track_window.h"
#include "toolkit/command_line.h"

namespace disc {
namespace {

using toolkit::PathText;

// Used for a cue sheet's data file; an image named directly is opened through DiscImage.
toolkit::FileAccess FileAccessFor(ImageAccess access) {
  return access == ImageAccess::kWrite ? toolkit::FileAccess::ReadWriteImage : toolkit::FileAccess::ReadImage;
}

Error NotAnImage(const std::filesystem::path& path, const std::string& reason) {
  return MakeError(ErrorCode::BadFormat, PathText(path) + " is not a disc image: " + reason);
}

Error Unsupported(const std::filesystem::path& path, ImageKind kind) {
  return MakeError(ErrorCode::Refused, PathText(path) + " is " + std::string(ImageKindName(kind)) +
                                           ", which kessa does not open; " + std::string(ImageKindWayOut(kind)));
}

// Expects a kind that holds sectors. For a cue sheet pass the kind of its data track, since
// kCueSheet itself would end up with the Mode 2 geometry.
SectorGeometry GeometryOf(ImageKind kind) {
  if (kind == ImageKind::kRawMode1) return kRawMode1Geometry;
  if (kind == ImageKind::kIso) return kIsoGeometry;
  return kRawMode2Geometry;
}

// The kinds a command can be given, and a refusal for the rest.
Status CheckUsable(const std::filesystem::path& named, ImageKind kind, ImageAccess access, ImageNeed need) {
  switch (kind) {
    case ImageKind::kRawMode2:
    case ImageKind::kRawMode1:
    case ImageKind::kCueSheet: return Ok();
    case ImageKind::kIso:
      // An ISO image passes only for kRead together with kUserData; either a write or a need for
      // raw sectors is enough to refuse it.
      if (access == ImageAccess::kWrite || need == ImageNeed::kRawSectors) return IsoImageRefusal(named);
      return Ok();
    case ImageKind::kNotAnImage: return NotAnImage(named, "unrecognised content");
    default: return Unsupported(named, kind);
  }
}

// What the cue sheet claims about the track. OpenCueTrack later compares kind with what the
// content turns out to be.
struct DataTrack {
  std::size_t index = 0;  // in the sheet's tracks
  ImageKind kind = ImageKind::kRawMode2;
};

// The first track with data kessa reads: raw sectors, or 2048-byte ones as an ISO image.
Result<DataTrack> FindDataTrack(const std::filesystem::path& cue_path, const cue::CueSheet& sheet) {
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const std::string& mode = sheet.tracks[i].mode;
    // The first track that is neither of these decides. If it is MODE2/2336, the sheet is refused
    // even when a MODE1/2352 track follows.
    if (mode == "AUDIO" || mode == "CDG") continue;
    if (mode == "MODE2/2352") return DataTrack{i, ImageKind::kRawMode2};
    if (mode == "MODE1/2352") return DataTrack{i, ImageKind::kRawMode1};
    if (mode == "MODE1/2048") return DataTrack{i, ImageKind::kIso};
    return MakeError(ErrorCode::Refused, PathText(cue_path) + ": its data track " +
                                             std::to_string(sheet.tracks[i].number) + " is " + mode +
                                             ", not raw 2352-byte sectors (MODE1/2352 or MODE2/2352) or 2048-byte ones");
  }
  return MakeError(ErrorCode::Refused, PathText(cue_path) + " lists no data track, only audio");
}

// Every track with its file and place, as far as the files can be seen.
std::vector<ImageTrack> DescribeTracks(const std::filesystem::path& cue_path, const cue::CueSheet& sheet,
                                       std::size_t data_track) {
  std::vector<ImageTrack> tracks;
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const cue::CueTrack& track = sheet.tracks[i];
    const std::size_t sector_bytes = cue::ModeSectorBytes(track.mode);
    // Frames count sectors from the start of the file, so the byte offset is INDEX 01 times the
    // sector size: frame 150 of 2352-byte sectors is byte 352800.
    ImageTrack shown{track.number, track.mode, {}, std::uint64_t{track.index1} * sector_bytes, {}, i == data_track};
    auto file = cue::ResolveCueFile(cue_path, sheet.files[track.file].name);
    // A name that ResolveCueFile refuses leaves the path empty and does not fail the open, because
    // this list only describes the tracks.
    if (file) shown.file = *file;
    const bool next_in_file = i + 1 < sheet.tracks.size() && sheet.tracks[i + 1].file == track.file;
    std::error_code unknown;
    // A track ends where the next one in the same file begins, pregap included, or at the end of
    // the file. file_size takes an error_code so that a missing file sets unknown and does not
    // throw.
    const std::uint64_t end = next_in_file ? std::uint64_t{sheet.tracks[i + 1].first_frame()} * sector_bytes
                              : file      ? std::filesystem::file_size(*file, unknown)
                                          : 0;
    // sectors stays empty when the name was refused, the size could not be read, or the end lies
    // before INDEX 01. Otherwise, with INDEX 01 at frame 0 and the next track at frame 1000, it is
    // 2352000 / 2352 = 1000; a partial sector at the end is not counted.
    if (file && !unknown && end >= shown.first_byte) shown.sectors = (end - shown.first_byte) / sector_bytes;
    tracks.push_back(std::move(shown));
  }
  return tracks;
}

// Every track of one file must share the data track's sector size, or its place in the
// file could not be told from the cue sheet's frames.
Status CheckSectorSizes(const std::filesystem::path& cue_path, const cue::CueSheet& sheet, std::size_t data_track) {
  const std::size_t bytes = cue::ModeSectorBytes(sheet.tracks[data_track].mode);
  for (const cue::CueTrack& track : sheet.tracks) {
    // With a 2048-byte data track followed by AUDIO at frame 1000, that frame could mean byte
    // 2048000 or 2352000. Tracks in other files don't matter, as each file counts its frames from
    // its own start.
    if (track.file == sheet.tracks[data_track].file && cue::ModeSectorBytes(track.mode) != bytes) {
      return MakeError(ErrorCode::Refused, PathText(cue_path) + ": track " + std::to_string(track.number) + " (" +
                                               track.mode + ") shares its file with the data track but not its "
                                               "sector size");
    }
  }
  return Ok();
}

// The checks that need only the sheet's text come first, so a sheet that is malformed, lists no
// usable data track or names a file elsewhere is refused before the data file is touched.
Result<DiscImage> OpenCueTrack(const std::filesystem::path& cue_path, ImageAccess access, ImageNeed need,
                               const toolkit::FileOpener& opener) {
  auto text = toolkit::ReadWholeFile(cue_path);
  if (!text) return text.error();
  auto sheet = cue::ParseCueSheet(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  if (!sheet) return MakeError(ErrorCode::BadFormat, PathText(cue_path) + " is not a valid cue sheet: " +
                                                         sheet.error().detail);
  auto data = FindDataTrack(cue_path, *sheet);
  if (!data) return data.error();
  if (Status sizes = CheckSectorSizes(cue_path, *sheet, data->index); !sizes) return sizes.error();
  const cue::CueTrack& track = sheet->tracks[data->index];
  auto bin = cue::ResolveCueFile(cue_path, sheet->files[track.file].name);
  if (!bin) return MakeError(ErrorCode::Refused, PathText(cue_path) + ": " + bin.error().detail);
  // Asks CheckUsable again because the first call saw only kCueSheet, which is accepted for every
  // use. Without this, a MODE1/2048 track could be opened for writing through its sheet. Raw kinds
  // need no second question, as CheckUsable accepts them for every access and need.
  if (data->kind == ImageKind::kIso) {
    if (Status usable = CheckUsable(cue_path, ImageKind::kIso, access, need); !usable) return usable.error();
  }
  std::error_code unknown;
  // The overload with an error_code does not throw; a path that cannot be examined counts as not
  // regular. Testing here lets the error name the cue sheet as well as the file.
  if (!std::filesystem::is_regular_file(*bin, unknown)) {
    return MakeError(ErrorCode::OpenFailed, PathText(cue_path) + ": its data track's file " + PathText(*bin) +
                                                " is missing or not a regular file");
  }
  auto file = toolkit::OpenFileWith(opener, *bin, FileAccessFor(access));
  if (!file) return file.error();

  const std::size_t sector_bytes = cue::ModeSectorBytes(track.mode);
  const std::uint64_t begin = std::uint64_t{track.index1} * sector_bytes;
  const std::size_t next = data->index + 1;
  // Stays empty when the next track is in another file or there is none. Otherwise it is the next
  // track's first frame, so a pregap stored in the file stays outside this track. CheckSectorSizes
  // has made sure that both tracks use the same sector size.
  std::optional<std::uint64_t> end;
  std::string next_name;
  if (next < sheet->tracks.size() && sheet->tracks[next].file == track.file) {
    end = std::uint64_t{sheet->tracks[next].first_frame()} * sector_bytes;
    next_name = "track " + std::to_string(sheet->tracks[next].number) + " (" + sheet->tracks[next].mode + ")";
  }
  auto window = std::make_unique<TrackWindow>(std::move(*file), begin, end, next_name);
  // Recognises the window and not the whole file, so the sectors examined are those of the track
  // even when it starts further into the file.
  auto content = RecogniseImage(*window, *bin);
  if (!content) return content.error();
  // The content must be exactly the kind the sheet states: a track listed as MODE1/2352 whose
  // sectors carry mode 2 is refused. ImageTrust is not passed to this function, so a user's
  // vouching does not relax this test.
  if (content->kind != data->kind) {
    return NotAnImage(*bin, "the cue sheet " + PathText(cue_path) + " says track " + std::to_string(track.number) +
                                " is " + track.mode + ", but it holds " +
                                (content->kind == ImageKind::kNotAnImage ? content->reason
                                                                          : std::string(ImageKindName(content->kind))));
  }
  // Read before the window is moved into the image below; afterwards the pointer is empty.
  auto size = window->Size();
  if (!size) return size.error();
  DiscImage image(std::move(window), *bin, *size, GeometryOf(data->kind));
  auto source = std::make_shared<ImageSource>();
  // The source describes the cue sheet the user named, while the image's own path and geometry are
  // those of the data track's file.
  source->kind = ImageKind::kCueSheet;
  source->named = cue_path;
  source->tracks = DescribeTracks(cue_path, *sheet, data->index);
  image.SetSource(std::move(source));
  return image;
}

}  // namespace

// Asks for as little as possible, reading user data with the user vouching, so ISO images and
// unrecognised files also get through. For a cue sheet the image's path is the data track's file.
// Any failure gives back path unchanged, and its error is dropped.
std::filesystem::path ImageDataFile(const std::filesystem::path& path) {
  auto image = OpenImageArgument(path, ImageAccess::kRead, ImageNeed::kUserData, {}, ImageTrust::kUserVouches);
  return image ? image->path() : path;
}

Error IsoImageRefusal(const std::filesystem::path& path) {
  return MakeError(ErrorCode::Refused,
                   PathText(path) + " is a 2048-byte ISO image, not a raw CD image (it keeps only each sector's "
                                    "2048 bytes of user data, without the headers and EDC/ECC this command reads "
                                    "and keeps valid; iso ls, iso get and the other reports read it, edits need "
                                    "the disc's raw 2352-byte image: a .bin with its .cue)");
}

// CheckUsable accepts a raw Mode 1 image even for kWrite, so opening one succeeds; this error is
// for the point where user data would be written into it.
Error Mode1WriteRefusal(const std::filesystem::path& path) {
  return MakeError(ErrorCode::Refused, PathText(path) + " is a raw Mode 1 CD image: kessa writes user data only "
                                                        "into Mode 2 Form 1 sectors, as the game's disc has them");
}

Result<DiscImage> OpenImageArgument(const std::filesystem::path& path, ImageAccess access, ImageNeed need,
                                    const toolkit::FileOpener& opener, ImageTrust trust) {
  // "-" stands for standard input, which an image cannot be: it is read at any offset
  // and written in place.
  if (path == toolkit::cli::kStandardStream) {
    return MakeError(ErrorCode::Refused, "IMAGE must be a file, not standard input (a file named - is ./-)");
  }
  // Recognised through a reader first: a refused file is never opened for writing.
  auto probe = DiscImage::OpenReadOnly(path);
  if (!probe) return probe.error();
  // Looks at the content before the access is considered, so a file of the wrong kind gets the
  // same refusal for reading and for writing.
  auto recognised = RecogniseImage(probe->file(), path);
  if (!recognised) return recognised.error();
  ImageKind kind = recognised->kind;
  // Vouching changes only the verdict that nothing was recognised. A file recognised as CHD, ECM,
  // NRG, MDS or MDF is still refused by CheckUsable.
  if (kind == ImageKind::kNotAnImage && trust == ImageTrust::kUserVouches) kind = ImageKind::kRawMode2;
  if (kind == ImageKind::kNotAnImage) return NotAnImage(path, recognised->reason);
  // Must stay ahead of both ways of opening below, as they don't ask again whether a directly
  // named ISO image suits the command.
  if (Status usable = CheckUsable(path, kind, access, need); !usable) return usable.error();
  if (kind == ImageKind::kCueSheet) return OpenCueTrack(path, access, need, opener);

  std::optional<DiscImage> image;
  if (access == ImageAccess::kRead) {
    // Reading goes on with the probe that is already open. Writing needs a second open, through
    // the caller's opener, because the probe is read-only.
    image.emplace(std::move(*probe));
  } else {
    auto writable = DiscImage::Open(path, opener);
    if (!writable) return writable.error();
    image.emplace(std::move(*writable));
  }
  // Set for both ways of opening, so that sector offsets and sizes follow the recognised kind.
  image->SetGeometry(GeometryOf(kind));
  // A raw Mode 2 image, or a file the user vouched for, gets no source. Raw Mode 1 and ISO images
  // get one without tracks, so that their kind and the name given can be looked up later.
  if (kind != ImageKind::kRawMode2) {
    auto source = std::make_shared<ImageSource>();
    source->kind = kind;
    source->named = path;
    image->SetSource(std::move(source));
  }
  return std::move(*image);
}

}  // namespace disc
