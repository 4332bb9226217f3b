/*
 * Turns the text of a cue sheet into a CueSheet and maps the file names in it to paths.
 * ParseCueSheet cuts the text into lines, SplitWords cuts each line into words, and ApplyCommand
 * adds the result to the sheet. Commands depend on the ones before them: a TRACK joins the latest
 * FILE, an INDEX the latest TRACK. What can only be judged once all lines are in, such as a track
 * without its INDEX 01, is left to CheckTracks at the end. LooksLikeCueSheet is a looser test on
 * the first bytes of a file, and ResolveCueFile works on one name at a time, after parsing.
 */
#include "disc/opener/cue_sheet.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace disc::cue {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;

// Track modes and their sector sizes, as cue sheets name them.
struct ModeSize {
  std::string_view mode;
  std::size_t bytes;
};
// Names are in upper case and compared exactly, so a mode must go through Upper before it is
// looked up here.
constexpr std::array<ModeSize, 8> kModes{{
    {"AUDIO", 2352},
    {"CDG", 2448},
    {"MODE1/2048", 2048},
    {"MODE1/2352", 2352},
    {"MODE2/2336", 2336},
    {"MODE2/2352", 2352},
    {"CDI/2336", 2336},
    {"CDI/2352", 2352},
}};

// Commands that say nothing about where sectors lie.
constexpr std::array<std::string_view, 11> kIgnoredCommands{
    "REM", "CATALOG", "CDTEXTFILE", "FLAGS", "ISRC", "PERFORMER", "SONGWRITER", "TITLE", "PREGAP", "POSTGAP",
    "ARRANGER"};

// The largest address is then 99:59:74, or (99 * 60 + 59) * 75 + 74 = 449999 frames, far below the
// UINT32_MAX that marks a missing INDEX 01.
constexpr std::uint32_t kMaxMinutes = 99;

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// bytes above 0x7F become where char is signed.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The words of a line; a word in double quotes may hold spaces.
std::optional<std::vector<std::string>> SplitWords(std::string_view line) {
  // A quote only counts at the start of a word: FILE "my disc.bin" BINARY gives three words, while
  // a quote inside a bare word stays part of it. An empty pair of quotes gives an empty word,
  // which is why FILE checks its name for being empty. A blank line gives an empty list, not
  // nullopt.
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    if (line[at] == '"') {
      const std::size_t close = line.find('"', at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      words.emplace_back(line.substr(at + 1, close - at - 1));
      at = close + 1;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    words.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Accepts plain decimal digits from 0 to max and nothing else. Leading zeros are fine, so "01" is
// 1; a sign, a space, an empty text or a value too large for unsigned gives nullopt. The check of
// end refuses trailing characters, as in "7x".
std::optional<unsigned> ParseSmall(std::string_view text, unsigned max) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// mm:ss:ff as a number of frames.
std::optional<std::uint32_t> ParseAddress(std::string_view text) {
  const std::size_t first = text.find(':');
  // Without a first colon, second becomes npos too, so one test covers both. A third colon ends up
  // in the frames part, where ParseSmall refuses it.
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto minutes = ParseSmall(text.substr(0, first), kMaxMinutes);
  const auto seconds = ParseSmall(text.substr(first + 1, second - first - 1), 59);
  const auto frames = ParseSmall(text.substr(second + 1), kFramesPerSecond - 1);
  if (!minutes || !seconds || !frames) return std::nullopt;
  // For example 00:02:00 is (0 * 60 + 2) * 75 + 0 = 150 frames.
  return (*minutes * 60 + *seconds) * kFramesPerSecond + *frames;
}

toolkit::Error LineError(std::size_t line, const std::string& what) {
  return MakeError(ErrorCode::BadFormat, "line " + std::to_string(line) + ": " + what);
}

// One command of the sheet into sheet; the words are those of the line.
toolkit::Status ApplyCommand(const std::vector<std::string>& words, std::size_t line, CueSheet& sheet) {
  // words must not be empty; ParseCueSheet skips blank lines before it calls this. Commands match
  // in any case, and a refusal leaves the sheet with what earlier lines added.
  const std::string command = Upper(words[0]);
  if (std::find(kIgnoredCommands.begin(), kIgnoredCommands.end(), command) != kIgnoredCommands.end()) {
    return toolkit::Ok();
  }
  if (command == "FILE") {
    if (words.size() != 3 || words[1].empty()) return LineError(line, "FILE takes a name and a type");
    // Bounds the list of files, since FILE lines without a TRACK would otherwise add entries up to
    // the size limit of the text.
    if (sheet.files.size() >= kMaxTrackNumber) return LineError(line, "more FILE lines than a disc has tracks");
    sheet.files.push_back({words[1], Upper(words[2])});
    return toolkit::Ok();
  }
  if (command == "TRACK") {
    if (words.size() != 3) return LineError(line, "TRACK takes a number and a mode");
    if (sheet.files.empty()) return LineError(line, "TRACK before any FILE");
    const auto number = ParseSmall(words[1], kMaxTrackNumber);
    if (!number || *number == 0) return LineError(line, "track number " + words[1] + " is not 1 to 99");
    // Numbers must rise but may skip: 1 then 3 is accepted, while 2 then 2 or 3 then 2 is refused.
    if (!sheet.tracks.empty() && *number <= sheet.tracks.back().number) {
      return LineError(line, "track " + words[1] + " does not follow track " +
                                 std::to_string(sheet.tracks.back().number));
    }
    const std::string mode = Upper(words[2]);
    if (ModeSectorBytes(mode) == 0) return LineError(line, "unknown track mode " + words[2]);
    CueTrack track;
    track.number = *number;
    track.mode = mode;
    // The latest FILE owns the track. As files are only appended, the tracks of one file are
    // neighbours in the list, and later checks need to compare only adjacent tracks.
    track.file = sheet.files.size() - 1;
    track.index1 = UINT32_MAX;  // until its INDEX 01
    sheet.tracks.push_back(track);
    return toolkit::Ok();
  }
  if (command == "INDEX") {
    if (words.size() != 3) return LineError(line, "INDEX takes a number and mm:ss:ff");
    if (sheet.tracks.empty()) return LineError(line, "INDEX before any TRACK");
    const auto number = ParseSmall(words[1], 99);
    const auto frames = ParseAddress(words[2]);
    if (!number) return LineError(line, "index number " + words[1] + " is not 0 to 99");
    if (!frames) return LineError(line, "address " + words[2] + " is not mm:ss:ff up to 99:59:74");
    // Indexes 2 to 99 are checked for their form and then dropped, as only 0 and 1 place a track.
    // A repeated INDEX 00 or 01 replaces the earlier value.
    CueTrack& track = sheet.tracks.back();
    if (*number == 0) track.index0 = *frames;
    if (*number == 1) track.index1 = *frames;
    return toolkit::Ok();
  }
  return LineError(line, "unknown command " + words[0]);
}

// Each track has its INDEX 01, and the tracks of one file start in rising order.
toolkit::Status CheckTracks(const CueSheet& sheet) {
  if (sheet.tracks.empty()) return MakeError(ErrorCode::BadFormat, "no TRACK");
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const CueTrack& track = sheet.tracks[i];
    const std::string name = "track " + std::to_string(track.number);
    // Must come before the comparisons below, which would otherwise take the UINT32_MAX marker for
    // a real address. The track ahead has passed this test in the round before.
    if (track.index1 == UINT32_MAX) return MakeError(ErrorCode::BadFormat, name + " has no INDEX 01");
    if (track.index0 && *track.index0 > track.index1) {
      return MakeError(ErrorCode::BadFormat, name + ": INDEX 00 lies after INDEX 01");
    }
    // Compares where this track begins, pregap included, with the INDEX 01 of the track ahead.
    // With INDEX 01 of track 1 at frame 500, track 2 may begin at 500 or later but not at 499.
    // Addresses count from the start of each file, so tracks of different files are not compared.
    if (i > 0 && sheet.tracks[i - 1].file == track.file && track.first_frame() < sheet.tracks[i - 1].index1) {
      return MakeError(ErrorCode::BadFormat, name + " starts before the track ahead of it");
    }
  }
  return toolkit::Ok();
}

}  // namespace

// Callers use 0 as the sign of an unknown mode. Tracks in a parsed sheet have passed this lookup,
// so dividing by their sector size is possible without another test.
std::size_t ModeSectorBytes(std::string_view mode) {
  for (const ModeSize& known : kModes) {
    if (known.mode == mode) return known.bytes;
  }
  return 0;
}

toolkit::Result<CueSheet> ParseCueSheet(std::string_view text) {
  if (text.size() > kMaxCueBytes) return MakeError(ErrorCode::BadFormat, "larger than a cue sheet can be");
  // A UTF-8 byte order mark would otherwise stick to the first word and make it an unknown
  // command.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  CueSheet sheet;
  std::size_t line_number = 0;
  while (!text.empty()) {
    // find_first_of gives npos on a last line without a line end; min turns that into the rest of
    // the text.
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end);
    // CR LF is taken as one line end, so that line numbers in errors match what an editor shows. A
    // lone CR or LF also ends a line.
    if (text.substr(0, 2) == "\r\n") {
      text.remove_prefix(2);
    } else if (!text.empty()) {
      text.remove_prefix(1);
    }
    ++line_number;
    if (line.size() > kMaxLineBytes) return LineError(line_number, "longer than a cue sheet's line can be");
    if (line.find('\0') != std::string_view::npos) return LineError(line_number, "holds a zero byte");
    const auto words = SplitWords(line);
    if (!words) return LineError(line_number, "a quoted name without its closing quote");
    if (words->empty()) continue;
    if (toolkit::Status applied = ApplyCommand(*words, line_number, sheet); !applied) return applied.error();
  }
  // Runs only after the last line, because the INDEX lines of a track come after its TRACK line.
  if (toolkit::Status checked = CheckTracks(sheet); !checked) return checked.error();
  return sheet;
}

// Needs a FILE and, after it, a TRACK; the loop stops as soon as both are seen. Their arguments
// are not checked, so a malformed sheet can still pass here and then get the parser's error with
// its line number.
bool LooksLikeCueSheet(std::span<const std::uint8_t> head) {
  if (head.empty()) return false;
  bool file = false;
  bool track = false;
  std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // A binary file has control bytes early on; a cue sheet has none but tabs and line ends.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
  }
  while (!text.empty() && !(file && track)) {
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    const auto words = SplitWords(text.substr(0, end));
    // Takes one character, so CR LF leaves an empty line behind; it is skipped, and no lines are
    // counted here.
    text.remove_prefix(std::min(end + 1, text.size()));
    // head may end in the middle of a line, so a quote left open skips the line and does not rule
    // out a cue sheet.
    if (!words || words->empty()) continue;
    const std::string command = Upper((*words)[0]);
    file = file || command == "FILE";
    track = track || (command == "TRACK" && file);
  }
  return file && track;
}

toolkit::Result<std::filesystem::path> ResolveCueFile(const std::filesystem::path& cue_path, std::string_view name) {
  std::string relative(name);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const auto refuse = [&](const std::string& why) {
    return MakeError(ErrorCode::Refused, "FILE \"" + std::string(name) + "\" " + why +
                                             "; the files of a cue sheet must lie beside it");
  };
  if (relative.empty() || relative.front() == '/' || (relative.size() >= 2 && relative[1] == ':')) {
    return refuse("is an absolute name");
  }
  std::filesystem::path result = cue_path.parent_path();
  std::size_t at = 0;
  // Rebuilds the path part by part: "a\.\b.bin" becomes a/b.bin under the sheet's folder, with
  // empty and "." parts left out. A ".." is refused wherever it stands, even in "a/../b.bin".
  while (at <= relative.size()) {
    const std::size_t end = std::min(relative.find('/', at), relative.size());
    const std::string part = relative.substr(at, end - at);
    if (part == "..") return refuse("leads out of the cue sheet's folder");
    // Going through u8string makes the path library read the name's bytes as UTF-8, not in the
    // platform's own narrow encoding.
    if (!part.empty() && part != ".") result /= std::filesystem::path(std::u8string(part.begin(), part.end()));
    at = end + 1;
  }
  return result;
}

}  // namespace disc::cue
