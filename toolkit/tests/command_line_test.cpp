#include "toolkit/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

namespace toolkit::cli {
namespace {

constexpr std::array<KnownOption, 3> kSpecs{{{"-o", "FILE"}, {"--at", "LBA"}, {"--yes", ""}}};

struct ParseCase {
  Arguments args;
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;
};

class ParseArgumentsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgumentsTest, SplitsPositionalArgumentsAndOptions) {
  const ParseCase& c = GetParam();
  auto parsed = ParseArguments(c.args, kSpecs);
  ASSERT_TRUE(parsed.ok()) << parsed.error().detail;
  EXPECT_EQ(parsed->positional, c.positional);
  EXPECT_EQ(parsed->options, c.options);
}

using Options = std::vector<std::pair<std::string, std::string>>;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArgumentsTest,
    ::testing::Values(
        ParseCase{{"img", "--at", "100", "f"}, {"img", "f"}, Options{{"--at", "100"}}},
        ParseCase{{"--at=7", "img"}, {"img"}, Options{{"--at", "7"}}},
        // A negative number is a value, so the command can say which argument it is wrong for.
        ParseCase{{"img", "-1", "-0x10"}, {"img", "-1", "-0x10"}, Options{}},
        ParseCase{{"--at", "-5"}, {}, Options{{"--at", "-5"}}},
        // "-" is standard input or output, not an option.
        ParseCase{{"-o", "-", "-"}, {"-"}, Options{{"-o", "-"}}},
        ParseCase{{"--yes", "--", "--yes", "-x"}, {"--yes", "-x"}, Options{{"--yes", ""}}}));

struct RefusalCase {
  Arguments args;
  std::string message;
};

class ParseArgumentsRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ParseArgumentsRefusalTest, NamesTheProblem) {
  auto parsed = ParseArguments(GetParam().args, kSpecs);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().detail, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseArgumentsRefusalTest,
                         ::testing::Values(RefusalCase{{"img", "--force"}, "unknown option '--force'"},
                                           RefusalCase{{"-x"}, "unknown option '-x'"},
                                           RefusalCase{{"--bogus=1"}, "unknown option '--bogus'"},
                                           RefusalCase{{"img", "--at"}, "--at needs a value (LBA)"},
                                           RefusalCase{{"--yes=1"}, "--yes takes no value"},
                                           RefusalCase{{std::string("--\x1B[2J", 6)}, "unknown option '--\\x1B[2J'"}));

TEST(ParsedArgumentsTest, ValueIsTheLastGivenAndValuesKeepTheOrder) {
  auto parsed = ParseArguments(Arguments{"-o", "a", "-o", "b"}, kSpecs);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->Value("-o"), "b");
  EXPECT_EQ(parsed->Values("-o"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(parsed->Has("--yes"));
  EXPECT_EQ(parsed->Value("--at"), std::nullopt);
}

struct DisplayCase {
  std::string value;
  std::size_t max_chars;
  std::string shown;
};

class DisplayTextTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTextTest, EscapesControlBytesAndCutsLongValues) {
  EXPECT_EQ(DisplayText(GetParam().value, GetParam().max_chars), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayTextTest,
    ::testing::Values(DisplayCase{"plain", 80, "plain"},
                      DisplayCase{std::string("a\rb\0c\x1B" "d\n\t\\", 10), 80, "a\\rb\\0c\\x1Bd\\n\\t\\\\"},
                      DisplayCase{std::string(100, 'x'), 80, std::string(80, 'x') + "..."},
                      DisplayCase{std::string(80, 'x'), 80, std::string(80, 'x')},
                      // An escape is never split, and a character of several bytes counts as one.
                      DisplayCase{"abc\r", 4, "abc..."},
                      DisplayCase{"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", 2, "\xE3\x83\x86\xE3\x82\xB9..."},
                      // A byte that is not UTF-8 shows as its value.
                      DisplayCase{"\xFF\xE3\x83", 80, "\\xFF\\xE3\\x83"},
                      // The C1 controls U+0080 to U+009F (CSI, U+009B, among them) are escaped;
                      // U+00A0 and on show as they are.
                      DisplayCase{"a\xC2\x9B" "31mb\xC2\xA0", 80, "a\\u009B31mb\xC2\xA0"}));

TEST(DisplayTextTest, CutsATenMegabyteValueToAShortLine) {
  const std::string huge(10u << 20, 'A');
  const std::string shown = Quoted(huge);
  EXPECT_EQ(shown, "'" + std::string(80, 'A') + "...'");
}

TEST(SuccessTest, QuietDropsSuccessLinesOnly) {
  std::ostringstream out, err;
  Success({out, err, /*quiet=*/true}) << "wrote it\n";
  EXPECT_EQ(out.str(), "");
  Success({out, err}) << "wrote it\n";
  EXPECT_EQ(out.str(), "wrote it\n");
}

TEST(WantsHelpTest, StopsAtTheEndOfOptions) {
  EXPECT_TRUE(WantsHelp({"info", "--help"}));
  EXPECT_TRUE(WantsHelp({"-h"}));
  EXPECT_FALSE(WantsHelp({"place", "img", "--", "--help"}));
}

TEST(ToolsVersionTest, IsTheProjectVersion) {
  // The project version as the top CMakeLists.txt declares it: numbers and dots.
  const std::string_view version = ToolsVersion();
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string_view::npos) << version;
}

}  // namespace
}  // namespace toolkit::cli
