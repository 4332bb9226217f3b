// Cue sheets as untrusted input: what is read from a good one, and a table of bad ones
// with the line and reason each is refused for.
#include "disc/opener/cue_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace disc::cue {
namespace {

// One text mixes CRLF, LF and lone CR line ends, a leading byte order mark, quoted and bare file
// names, and numbers of one and two digits; all of it has to parse as one sheet.
TEST(CueSheetTest, ReadsFilesTracksAndIndexesWhateverTheLineEnds) {
  const std::string text =
      "\xEF\xBB\xBFREM made by hand\r\nCATALOG 0000000000000\r\nFILE \"game (disc 1).bin\" BINARY\r\n"
      "  TRACK 01 MODE2/2352\r\n    FLAGS DCP\r\n    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 00 13:26:63\n    INDEX 01 13:28:63\n"
      "FILE tail.wav WAVE\r  TRACK 3 audio\r    INDEX 1 00:00:00\r";
  auto sheet = ParseCueSheet(text);
  ASSERT_TRUE(sheet.ok()) << sheet.error().detail;
  ASSERT_EQ(sheet->files.size(), 2u);
  EXPECT_EQ(sheet->files[0].name, "game (disc 1).bin");
  EXPECT_EQ(sheet->files[1].type, "WAVE");
  ASSERT_EQ(sheet->tracks.size(), 3u);
  EXPECT_EQ(sheet->tracks[0].mode, "MODE2/2352");
  EXPECT_EQ(sheet->tracks[0].index1, 0u);
  // 13:26:63 is 13 x 60 x 75 + 26 x 75 + 63 frames.
  EXPECT_EQ(sheet->tracks[1].index0, std::optional<std::uint32_t>(60'513));
  // Two seconds after INDEX 00: 60,513 + 2 x 75. The PREGAP line of 00:02:00 adds nothing to
  // either address.
  EXPECT_EQ(sheet->tracks[1].index1, 60'663u);
  // A track with an INDEX 00 begins there, not at its INDEX 01.
  EXPECT_EQ(sheet->tracks[1].first_frame(), 60'513u);
  EXPECT_EQ(sheet->tracks[2].number, 3u);
  // Written in lower case in the sheet, the mode comes back in capitals.
  EXPECT_EQ(sheet->tracks[2].mode, "AUDIO");
  // A position in files counted from 0, so 1 is tail.wav.
  EXPECT_EQ(sheet->tracks[2].file, 1u);
}

// One refusal: name only labels a failure, while says need be no more than a part of the error's
// detail.
struct BadSheet {
  const char* name;
  std::string text;
  const char* says;
};

TEST(CueSheetTest, BadSheetsAreRefusedWithTheLineAndReason) {
  const std::string track = "FILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2352\n";
  // The zero byte case gives its length of 23 because a plain literal would end at the zero, which
  // is the 23rd byte. The size case is one byte over the limit.
  const std::vector<BadSheet> cases = {
      {"track before file", "TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n", "line 1: TRACK before any FILE"},
      {"unknown command", track + "    INDEX 01 00:00:00\nBOGUS 1\n", "line 4: unknown command BOGUS"},
      {"unknown mode", "FILE a.bin BINARY\nTRACK 01 MODE3/2352\n", "line 2: unknown track mode MODE3/2352"},
      {"tracks out of order", track + "INDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:10:00\n",
       "line 4: track 01 does not follow track 1"},
      {"track 0", "FILE a.bin BINARY\nTRACK 00 AUDIO\n", "line 2: track number 00 is not 1 to 99"},
      {"seconds past 59", track + "INDEX 01 00:60:00\n", "line 3: address 00:60:00 is not mm:ss:ff"},
      {"frames past 74", track + "INDEX 01 00:00:75\n", "line 3: address 00:00:75"},
      {"no index 01", track + "INDEX 00 00:00:00\n", "track 1 has no INDEX 01"},
      {"index 00 after 01", track + "INDEX 00 00:00:10\nINDEX 01 00:00:05\n", "INDEX 00 lies after INDEX 01"},
      {"tracks overlap", track + "INDEX 01 00:10:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n",
       "track 2 starts before the track ahead of it"},
      {"no tracks", "FILE a.bin BINARY\n", "no TRACK"},
      {"open quote", "FILE \"a.bin BINARY\n", "line 1: a quoted name without its closing quote"},
      {"file without type", "FILE a.bin\n", "line 1: FILE takes a name and a type"},
      {"zero byte", std::string("FILE a.bin BINARY\nREM \0\n", 23), "line 2: holds a zero byte"},
      {"long line", "REM " + std::string(2000, 'x') + "\n", "line 1: longer than"},
      {"too large", std::string(kMaxCueBytes + 1, '\n'), "larger than a cue sheet can be"},
  };
  for (const BadSheet& bad : cases) {
    auto sheet = ParseCueSheet(bad.text);
    // The error is read next, so an accepted sheet ends the test instead of going on.
    ASSERT_FALSE(sheet.ok()) << bad.name;
    EXPECT_EQ(sheet.error().code, toolkit::ErrorCode::BadFormat) << bad.name;
    EXPECT_NE(sheet.error().detail.find(bad.says), std::string::npos) << bad.name << ": " << sheet.error().detail;
  }
}

TEST(CueSheetTest, OnlyCueSheetsLookLikeOne) {
  const auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  EXPECT_TRUE(LooksLikeCueSheet(bytes("REM x\nFILE \"a b.bin\" BINARY\n  TRACK 01 MODE2/2352\n")));
  // The literal is split after the mark because the f of file is a hex digit and would be taken
  // into the escape before it.
  EXPECT_TRUE(LooksLikeCueSheet(bytes("\xEF\xBB\xBF" "file a.bin binary\r\ntrack 1 audio\r\n")));
  EXPECT_FALSE(LooksLikeCueSheet(bytes("TRACK 01 AUDIO\nFILE a.bin BINARY\n"))) << "a TRACK needs its FILE first";
  EXPECT_FALSE(LooksLikeCueSheet(bytes("FILE a.bin BINARY\nnothing else\n")));
  // FILE and TRACK are both in place here; the two control bytes after them, bytes 33 and 34, are
  // what rule it out.
  EXPECT_FALSE(LooksLikeCueSheet(bytes(std::string("FILE a.bin BINARY\nTRACK 1 AUDIO\n\x01\x02", 34))));
  EXPECT_FALSE(LooksLikeCueSheet({}));
}

TEST(CueSheetTest, FileNamesAreResolvedBesideTheCueSheetOnly) {
  const std::filesystem::path cue = std::filesystem::path("discs") / "game.cue";
  EXPECT_EQ(*ResolveCueFile(cue, "game.bin"), std::filesystem::path("discs") / "game.bin");
  EXPECT_EQ(*ResolveCueFile(cue, "tracks\\game (1).bin"), std::filesystem::path("discs") / "tracks" / "game (1).bin");
  EXPECT_EQ(*ResolveCueFile(cue, "./tracks/a.bin"), std::filesystem::path("discs") / "tracks" / "a.bin");
  // Names that climb out, start at a root or name a drive. The second goes down one folder and up
  // two, so a leading .. is not the only one that counts.
  for (const char* name : {"../game.bin", "tracks\\..\\..\\x.bin", "/etc/passwd", "\\\\server\\share\\a.bin",
                           "C:\\Games\\game.bin", "c:game.bin", ""}) {
    auto resolved = ResolveCueFile(cue, name);
    ASSERT_FALSE(resolved.ok()) << name;
    EXPECT_EQ(resolved.error().code, toolkit::ErrorCode::Refused) << name;
    EXPECT_NE(resolved.error().detail.find("must lie beside it"), std::string::npos) << resolved.error().detail;
  }
}

}  // namespace
}  // namespace disc::cue
