#include "toolkit/json_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "toolkit/testing/json_reader.h"

namespace toolkit {
namespace {

using testing::ParseJson;

struct StringCase {
  std::string text;
  std::string literal;
};

class JsonStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, EscapesAsRfc8259Requires) { EXPECT_EQ(JsonString(GetParam().text), GetParam().literal); }

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringTest,
    ::testing::Values(StringCase{"plain", "\"plain\""}, StringCase{"a\"b\\c", "\"a\\\"b\\\\c\""},
                      StringCase{std::string("\r\n\t\b\f\0\x1B\x7F", 8), "\"\\r\\n\\t\\b\\f\\u0000\\u001B\\u007F\""},
                      StringCase{"\xE3\x83\x86", "\"\xE3\x83\x86\""},
                      // Bytes that are not UTF-8 (a lone byte, a surrogate, an overlong form) become U+FFFD.
                      StringCase{"\xFF" "a", "\"\xEF\xBF\xBD" "a\""},
                      StringCase{"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
                      StringCase{"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""}));

TEST(JsonWriterTest, WritesOneDocumentThatAnIndependentReaderParses) {
  std::ostringstream out;
  JsonWriter json(out);
  json.BeginObject()
      .Field("size", std::uint64_t{541'315'152})
      .Field("sectors", 230'151)
      .Field("delta", -3)
      .Field("game", true)
      .Field("volume", "DISC\r")
      .Key("rows")
      .BeginArray();
  for (int i = 0; i < 3; ++i) json.BeginObject().Field("n", i).EndObject();
  json.EndArray().Key("empty").BeginArray().EndArray().Key("none").Null().EndObject();
  json.Finish();

  const std::string text = out.str();
  ASSERT_EQ(text.back(), '\n');
  const auto doc = ParseJson(text);
  ASSERT_TRUE(doc) << text;
  EXPECT_EQ((*doc)["size"].number(), 541'315'152.0);
  EXPECT_EQ((*doc)["sectors"].number(), 230'151.0);
  EXPECT_EQ((*doc)["delta"].number(), -3.0);
  EXPECT_TRUE((*doc)["game"].boolean());
  EXPECT_EQ((*doc)["volume"].string(), "DISC\r");
  ASSERT_EQ((*doc)["rows"].array().size(), 3u);
  EXPECT_EQ((*doc)["rows"][2]["n"].number(), 2.0);
  EXPECT_TRUE((*doc)["empty"].array().empty());
  // Keys come out in the order they were written.
  EXPECT_EQ(doc->key_order, (std::vector<std::string>{"size", "sectors", "delta", "game", "volume", "rows", "empty", "none"}));
}

TEST(JsonWriterTest, TopLevelArrayOfRows) {
  std::ostringstream out;
  JsonWriter json(out);
  json.BeginArray().String("a").Number(1u).Bool(false).EndArray();
  json.Finish();
  EXPECT_EQ(out.str(), "[\"a\",1,false]\n");
}

}  // namespace
}  // namespace toolkit
