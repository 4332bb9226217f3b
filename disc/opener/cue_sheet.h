// Cue sheets: the text that names a disc's files and where each track starts in them.
// A cue sheet is untrusted input: its size, lines, files and tracks are bounded, and a
// FILE name may only lead to a file beside the cue sheet (or in a folder below it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/result.h"

namespace disc::cue {

// The largest cue sheet read: 99 tracks with every optional line fit many times over.
inline constexpr std::uint64_t kMaxCueBytes = 64 * 1024;
inline constexpr std::size_t kMaxLineBytes = 1024;
inline constexpr unsigned kMaxTrackNumber = 99;
// CD addresses in a cue sheet are minutes:seconds:frames, 75 frames a second.
inline constexpr std::uint32_t kFramesPerSecond = 75;

struct CueFile {
  std::string name;  // as written in the cue sheet
  std::string type;  // BINARY, MOTOROLA, WAVE...
};

struct CueTrack {
  unsigned number = 0;
  std::string mode;                     // AUDIO, MODE1/2352, MODE2/2352, MODE1/2048...
  std::size_t file = 0;                 // index into CueSheet::files
  std::optional<std::uint32_t> index0;  // frames from the file's start, when given
  std::uint32_t index1 = 0;             // where the track's data starts, in frames

  // The first frame of the track in its file: its pregap when the file holds one.
  std::uint32_t first_frame() const { return index0.value_or(index1); }
};

struct CueSheet {
  std::vector<CueFile> files;
  std::vector<CueTrack> tracks;  // in the order written, numbers rising
};

// Bytes per sector of a track mode, 0 for a mode not known.
std::size_t ModeSectorBytes(std::string_view mode);

// Parses the text of a cue sheet. ErrorCode::BadFormat naming the line for anything
// that is not a cue sheet's: an unknown or malformed command, a TRACK before any FILE,
// numbers out of order, an INDEX past 99:59:74, a track without INDEX 01.
toolkit::Result<CueSheet> ParseCueSheet(std::string_view text);

// Whether text reads as a cue sheet at all (a FILE and a TRACK command among its first
// lines), so a stray text file is not taken for one.
bool LooksLikeCueSheet(std::span<const std::uint8_t> head);

// The file a FILE name means: relative names (with / or \ separators) beside the cue
// sheet; an absolute name, a drive letter or a ".." is refused (ErrorCode::Refused).
toolkit::Result<std::filesystem::path> ResolveCueFile(const std::filesystem::path& cue_path, std::string_view name);

}  // namespace disc::cue
