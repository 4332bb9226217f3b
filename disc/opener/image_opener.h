// The one way kessa opens a file given as IMAGE: recognised by its content (a raw image,
// a cue sheet's first data track, a 2048-byte ISO image), and refused with the reason
// and the way out when it is something else, before anything is read or written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "disc/image/disc_image.h"
#include "disc/opener/image_kind.h"

namespace disc {

// A track a cue sheet lists, as disc info shows it.
struct ImageTrack {
  unsigned number = 0;
  std::string mode;                     // AUDIO, MODE2/2352...
  std::filesystem::path file;           // resolved beside the cue sheet
  std::uint64_t first_byte = 0;         // of its INDEX 01 in its file
  std::optional<std::uint64_t> sectors; // none when its file cannot be read
  bool image = false;                   // the data track kessa works on
};

// What the user named, when it is more than a raw image opened as it is.
struct ImageSource {
  ImageKind kind = ImageKind::kRawMode2;  // of the named file
  std::filesystem::path named;            // the cue sheet or ISO image as given
  std::vector<ImageTrack> tracks;         // a cue sheet's tracks
};

enum class ImageAccess { kRead, kWrite };
// Whether the command reads only user data (which an ISO image has) or whole raw sectors.
enum class ImageNeed { kUserData, kRawSectors };
// Whether a file kessa cannot tell for a disc image is refused, or read as raw sectors
// because the user said they know it better (--no-size-check).
enum class ImageTrust { kCheckContent, kUserVouches };

// Opens path for a command. A cue sheet opens its first data track (MODE1/2352 or
// MODE2/2352, or MODE1/2048 as an ISO image), bounded by the track after it in the same
// file. Refused (ErrorCode::Refused or BadFormat) with the file's name and reason: an ISO
// image for kRawSectors or kWrite, a CHD, ECM, NRG, MDS or MDF file, a file that is not
// a disc image, a malformed cue sheet, and "-" (standard input).
Result<DiscImage> OpenImageArgument(const std::filesystem::path& path, ImageAccess access, ImageNeed need,
                                    const toolkit::FileOpener& opener = {},
                                    ImageTrust trust = ImageTrust::kCheckContent);

// The file that holds the image's sectors, where its journal lies beside: a cue sheet's
// data track file, or path itself (also when path cannot be opened, so the caller's own
// open names the reason).
std::filesystem::path ImageDataFile(const std::filesystem::path& path);

// The refusal of an ISO image by a command that needs raw sectors.
Error IsoImageRefusal(const std::filesystem::path& path);
// The refusal of user data written into a raw Mode 1 image.
Error Mode1WriteRefusal(const std::filesystem::path& path);

}  // namespace disc
