#include "app/core/model/JsonTree.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using dravik::JsonValue;
using dravik::parseJsonTree;

// The refusals of a model file quote what it holds as nlohmann's compact
// dump() did when the file was read into one of its documents; the tree must
// quote the same text, and keep the same member where a name is repeated.
TEST(JsonTree, ReadsAndQuotesValuesAsNlohmannsDocumentDid) {
  const char* texts[] = {
      "null",
      "true",
      "-9223372036854775808",
      "18446744073709551615",
      "1.0",
      "1e-7",
      "0.1",
      "-0.0",
      "123456789012345678901234567890",
      "\"t\\u00e9xt \\\"quoted\\\" \\n \\u0001 \\ud83d\\ude00\"",
      "[]",
      "{}",
      "[1, [2.5, \"x\"], {\"a\": null, \"b\": [false]}]",
      "{\"k\": 1, \"z\": 2, \"k\": [3]}",  // a repeated name: the last value, in the first place
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const JsonValue tree = parseJsonTree(text, 4);
    EXPECT_EQ(tree.dump(), nlohmann::ordered_json::parse(text).dump());
  }
  const JsonValue object = parseJsonTree("{\"k\": 1, \"z\": 2, \"k\": [3, 4]}", 4);
  ASSERT_NE(object.find("k"), nullptr);
  EXPECT_EQ(object.find("k")->size(), 2u);
  EXPECT_EQ(object.find("absent"), nullptr);
  EXPECT_EQ(object.size(), 2u);

  // Members found by their names' hashes: in an object of many, each repeated
  // name keeps its first place and takes its last value, as in the document.
  std::string many = "{";
  for (int i = 0; i < 5000; ++i)
    many += "\"m" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  for (int i = 0; i < 5000; i += 7)
    many += "\"m" + std::to_string(i) + "\": -" + std::to_string(i) + ", ";
  many += "\"\": true}";
  const JsonValue wide = parseJsonTree(many, 4);
  EXPECT_EQ(wide.size(), 5001u);
  EXPECT_EQ(wide.dump(), nlohmann::ordered_json::parse(many).dump());
  ASSERT_NE(wide.find("m14"), nullptr);
  EXPECT_EQ(wide.find("m14")->asInt64(), -14);
  ASSERT_NE(wide.find("m15"), nullptr);
  EXPECT_EQ(wide.find("m15")->asInt64(), 15);
  EXPECT_EQ(wide.find("m5000"), nullptr);
  ASSERT_NE(wide.find(""), nullptr);
  EXPECT_TRUE(wide.find("")->flag());

  const JsonValue big = parseJsonTree("[18446744073709551615, -1, 2.5]", 4);
  EXPECT_TRUE(big[0].isUnsigned());
  EXPECT_EQ(big[0].asInt64(), -1);  // wraps, as get<std::int64_t>() does
  EXPECT_TRUE(big[1].isInteger());
  EXPECT_FALSE(big[2].isInteger());
  EXPECT_EQ(big[2].asDouble(), 2.5);
}

TEST(JsonTree, RefusesNestingBeyondTheLimitAndTextThatIsNotOneValue) {
  EXPECT_NO_THROW(parseJsonTree("[[[[[0]]]]]", 4));  // the innermost lies within 4 others
  EXPECT_THROW(parseJsonTree("[[[[[[0]]]]]]", 4), dravik::JsonDepthError);
  EXPECT_THROW(parseJsonTree("{\"a\": [{\"b\": [{\"c\": [1]}]}]}", 4), dravik::JsonDepthError);
  EXPECT_THROW(parseJsonTree(std::string(1000000, '['), 4), dravik::JsonDepthError);

  const struct {
    const char* text;
    bool notFinite;
  } bad[] = {{"", false},         {"[1, 2", false}, {"{\"a\" 1}", false}, {"1 2", false},
             {"\"\xff\"", false}, {"1e999", true},  {"[-1e400]", true}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.text);
    try {
      parseJsonTree(b.text, 4);
      ADD_FAILURE() << "read";
    } catch (const dravik::JsonSyntaxError& e) {
      EXPECT_EQ(e.notFinite, b.notFinite);
      // nlohmann's own message, as the document's parse gave it.
      std::string expected;
      try {
        const auto document = nlohmann::ordered_json::parse(b.text);
        ADD_FAILURE() << "nlohmann read " << document.dump();
      } catch (const nlohmann::ordered_json::exception& d) {
        expected = d.what();
      }
      EXPECT_EQ(e.what(), expected);
    }
  }
}

}  // namespace
