#include "sheetbuilder/zero_run_code.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "sheetbuilder/sprite_layout.h"
#include "sheetbuilder/tests/zero_run_test_support.h"

namespace sheetbuilder {
namespace {

using testing::Bytes;
using testing::DecodeZeroRuns;
using testing::Nibbles;
using testing::PackNibbles;

Nibbles Concat(std::initializer_list<Nibbles> parts) {
  Nibbles all;
  for (const Nibbles& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Nibbles Zeros(std::size_t count) { return Nibbles(count, 0); }

Bytes Encode(const Bytes& input) {
  Bytes output(MaxZeroRunBytes(input.size()), 0xEE);
  auto n = EncodeZeroRuns(input, output);
  EXPECT_TRUE(n.ok());
  output.resize(n.ok() ? *n : 0);
  return output;
}

TEST(ZeroRunCodeTest, WorkedExampleGivesThreeBytes) {
  const Bytes input = PackNibbles({3, 0, 0, 0, 0, 0, 0, 0, 5, 1});
  EXPECT_EQ(Encode(input), (Bytes{0x30, 0x07, 0x51}));
}

// A run of `length` zeros between the literals 3 and 5 (and a 1 to make whole bytes):
// the nibbles that must follow the run's leading 0.
struct RunCase {
  std::size_t length;
  Nibbles code;
};

void PrintTo(const RunCase& run, std::ostream* out) { *out << "run of " << run.length; }

class ZeroRunLengthTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ZeroRunLengthTest, CodesTheRunBetweenTwoLiterals) {
  const RunCase& run = GetParam();
  Nibbles input = Concat({{3}, Zeros(run.length), {5}});
  Nibbles expected = Concat({{3, 0}, run.code, {5}});
  if (input.size() % 2 != 0) {
    input.push_back(1);
    expected.push_back(1);
  }
  EXPECT_EQ(Encode(PackNibbles(input)), PackNibbles(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ZeroRunLengthTest,
    ::testing::Values(RunCase{1, {1}}, RunCase{6, {6}}, RunCase{7, {0, 7}}, RunCase{8, {0, 8}},
                      RunCase{9, {9}}, RunCase{15, {15}}, RunCase{16, {7, 0, 1}},
                      RunCase{0xA5, {7, 5, 10}}, RunCase{255, {7, 15, 15}},
                      RunCase{256, {8, 0, 0, 1}}, RunCase{0x9C3, {8, 3, 12, 9}},
                      RunCase{4095, {8, 15, 15, 15}},
                      // Cut after 4095: the rest is a run of its own.
                      RunCase{4096, {8, 15, 15, 15, 0, 1}},
                      RunCase{4102, {8, 15, 15, 15, 0, 0, 7}},
                      RunCase{4111, {8, 15, 15, 15, 0, 7, 0, 1}},
                      RunCase{8190, {8, 15, 15, 15, 0, 8, 15, 15, 15}},
                      RunCase{8191, {8, 15, 15, 15, 0, 8, 15, 15, 15, 0, 1}}),
    [](const auto& param_info) { return "Run" + std::to_string(param_info.param.length); });

// Whole streams where the input's ends matter.
struct StreamCase {
  const char* name;
  Nibbles input;
  Nibbles output;
};

void PrintTo(const StreamCase& stream, std::ostream* out) { *out << stream.name; }

class ZeroRunStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ZeroRunStreamTest, CodesTheWholeInput) {
  EXPECT_EQ(Encode(PackNibbles(GetParam().input)), PackNibbles(GetParam().output));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ZeroRunStreamTest,
    ::testing::Values(
        StreamCase{"Empty", {}, {}},
        StreamCase{"LiteralsOnly", {1, 2, 15, 4}, {1, 2, 15, 4}},
        // The stream ends in a high half: the byte's low half is 0 and the byte counts.
        StreamCase{"EndsInLoneZero", {4, 0}, {4, 0, 1}},
        StreamCase{"EndsInRun", {9, 0, 0, 0}, {9, 0, 3}},
        StreamCase{"StartsWithRun", {0, 0, 0, 6}, {0, 3, 6}},
        StreamCase{"OnlyZeros", {0, 0}, {0, 2}},
        StreamCase{"SevenZerosAtTheEnd", {2, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 7}},
        // High nibble of each byte first: the byte 0x0A is a zero, then a 10.
        StreamCase{"HighNibbleFirst", {0, 10, 11, 0}, {0, 1, 10, 11, 0, 1}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ZeroRunCodeTest, AllZeroAttackRowsGiveThirtyThreeBytes) {
  const Bytes input(kAttackEncodedBytes, 0);
  Nibbles expected;
  for (int i = 0; i < 12; ++i) expected.insert(expected.end(), {0, 8, 15, 15, 15});
  expected.insert(expected.end(), {0, 8, 12, 0, 8});  // the remaining 2060 zeros
  const Bytes encoded = Encode(input);
  ASSERT_EQ(encoded.size(), 33u);
  EXPECT_EQ(encoded.back(), 0x80);
  EXPECT_EQ(encoded, PackNibbles(expected));
}

// Lone zeros between literals cost three nibbles for two: the most the code can give.
TEST(ZeroRunCodeTest, LoneZerosFillTheWholeSectionCapacity) {
  for (const std::uint8_t pattern : {std::uint8_t{0x10}, std::uint8_t{0x01}}) {
    const Bytes input(kAttackEncodedBytes, pattern);
    Bytes section(kZeroRunSectionCapacity, 0xEE);
    auto n = EncodeZeroRuns(input, section);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(*n, kZeroRunSectionCapacity) << "pattern " << int{pattern};
    const auto decoded = DecodeZeroRuns(section, input.size() * 2);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, input);
  }
}

TEST(ZeroRunCodeTest, RefusesAnOutputWithoutRoomForTheWorstCaseAndWritesNothing) {
  const Bytes input(64, 0x10);
  Bytes buffer(MaxZeroRunBytes(input.size()) + 8, 0xAA);
  const std::span<std::uint8_t> too_small = std::span(buffer).first(MaxZeroRunBytes(input.size()) - 1);
  auto n = EncodeZeroRuns(input, too_small);
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error().code, toolkit::ErrorCode::OutOfRange);
  EXPECT_EQ(buffer, Bytes(buffer.size(), 0xAA));
}

// Attack rows of many kinds decode back to themselves, and n is the exact stream length.
TEST(ZeroRunCodeTest, DecodesBackToTheInput) {
  std::mt19937 random(2007);
  for (const int zero_percent : {0, 30, 70, 95, 99, 100}) {
    Bytes input(kAttackEncodedBytes);
    for (std::uint8_t& byte : input) {
      auto nibble = [&] {
        return static_cast<int>(random() % 100) < zero_percent ? 0u : 1u + random() % 15;
      };
      byte = static_cast<std::uint8_t>(nibble() << 4 | nibble());
    }
    const Bytes encoded = Encode(input);
    ASSERT_LE(encoded.size(), kZeroRunSectionCapacity);
    const auto decoded = DecodeZeroRuns(encoded, input.size() * 2);
    ASSERT_TRUE(decoded.has_value()) << zero_percent << "% zeros";
    EXPECT_EQ(*decoded, input) << zero_percent << "% zeros";
    if (!encoded.empty()) {
      EXPECT_FALSE(DecodeZeroRuns(std::span(encoded).first(encoded.size() - 1), input.size() * 2))
          << "n is larger than the stream";
    }
  }
}

}  // namespace
}  // namespace sheetbuilder
