#include "sheetbuilder/zero_run_decode.h"

#include <gtest/gtest.h>

#include "sheetbuilder/tests/zero_run_test_support.h"

namespace sheetbuilder {
namespace {

using namespace sheetbuilder::testing;

struct DecodeCase {
  const char* name;
  Nibbles code;
  Nibbles pixels;
};

Nibbles Repeat(std::initializer_list<Nibbles> parts) {
  Nibbles all;
  for (const Nibbles& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(ZeroRunDecodeTest, ReadsEveryLengthForm) {
  Nibbles twelve_long_runs;
  for (int i = 0; i < 12; ++i) twelve_long_runs.insert(twelve_long_runs.end(), {0, 8, 15, 15, 15});
  const DecodeCase cases[] = {
      // The worked example: 3, seven zeros, 5, 1.
      {"seven zeros", {3, 0, 0, 7, 5, 1}, Repeat({{3}, Nibbles(7, 0), {5, 1}})},
      {"eight zeros", {0, 0, 8, 2, 4, 6, 8}, Repeat({Nibbles(8, 0), {2, 4, 6, 8}})},
      {"six and nine", {0, 6, 1, 0, 9, 1, 1}, Repeat({Nibbles(6, 0), {1}, Nibbles(9, 0), {1, 1}})},
      {"sixteen to 255", {0, 7, 0, 1, 9, 0, 7, 15, 15, 9, 9}, Repeat({Nibbles(16, 0), {9}, Nibbles(255, 0), {9, 9}})},
      {"4096 zeros and a 5", {0, 8, 15, 15, 15, 0, 1, 5, 5}, Repeat({Nibbles(4096, 0), {5, 5}})},
      // Every pixel of the 200 attack rows zero: 33 bytes, the last 0x80.
      {"all zero attack rows", Repeat({twelve_long_runs, {0, 8, 12, 0, 8}}), Nibbles(51200, 0)},
  };
  for (const DecodeCase& c : cases) {
    const Bytes section = PackNibbles(c.code);
    auto decoded = DecodeZeroRuns(section, c.pixels.size() / 2, 0x9200);
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error().detail;
    EXPECT_EQ(*decoded, PackNibbles(c.pixels)) << c.name;
  }
  EXPECT_EQ(PackNibbles(cases[5].code).size(), 33u);
  EXPECT_EQ(PackNibbles(cases[5].code).back(), 0x80);
}

TEST(ZeroRunDecodeTest, RefusesMalformedAndOverlongSectionsWithTheirOffset) {
  struct Case {
    const char* name;
    Bytes section;
    std::size_t output_bytes;
    std::string message;
  };
  const Case cases[] = {
      {"ends early", {0x31}, 5, "at file byte 0x9201 (high half): the section ends after 2 of 10 pixels"},
      {"cut inside a code", {0x30, 0x7A}, 5, "at file byte 0x9200 (low half): the section ends inside a run code"},
      {"escape without 7 or 8", {0x11, 0x00, 0x50}, 5, "at file byte 0x9201 (high half): the escape 0 0 is followed by 5"},
      {"run of no zeros", {0x07, 0x00}, 5, "at file byte 0x9200 (high half): a run of 0 zeros"},
      {"run past the end", {0x11, 0x09}, 2, "at file byte 0x9201 (high half): overlong: a run of 9 zeros"},
      {"bytes after the end", {0x11, 0x11, 0x11}, 1, "at file byte 0x9201 (high half): overlong: 2 bytes follow"},
      {"padding not zero", {0x08, 0x00, 0x13}, 128, "at file byte 0x9202 (low half): the low half after the last code"},
  };
  for (const Case& c : cases) {
    auto decoded = DecodeZeroRuns(c.section, c.output_bytes, 0x9200);
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error().code, toolkit::ErrorCode::BadFormat) << c.name;
    EXPECT_NE(decoded.error().detail.find(c.message), std::string::npos) << c.name << ": " << decoded.error().detail;
  }
  // The same code with its zero padding decodes.
  EXPECT_TRUE(DecodeZeroRuns(Bytes{0x08, 0x00, 0x10}, 128, 0x9200).ok());
}

}  // namespace
}  // namespace sheetbuilder
