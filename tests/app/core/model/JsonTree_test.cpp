#include "app/core/model/JsonTree.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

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

namespace {

// The tree counts its memory as it grows and is refused past its bound, at
// the value that passes it: cheap values that are dear to hold (empty lists,
// empty objects, zeros, members of no value) are bounded by their count, and
// the same values within the bound read as without one.
TEST(JsonTree, RefusesATreeBeyondItsBytesAsItGrows) {
  const struct {
    const char* unit;  // repeated 10,000 times in a list
  } shapes[] = {{"[]"}, {"{}"}, {"0"}, {"\"a long text of more than a short string's room\""}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.unit);
    std::string text = "[";
    for (int i = 0; i < 10000; ++i) text += std::string(i == 0 ? "" : ",") + shape.unit;
    text += "]";
    dravik::JsonTreeBounds bounds;
    bounds.maxDepth = 4;
    // Each value takes at least its 16 bytes; the list holds 10,000.
    bounds.maxTreeBytes = 10000 * sizeof(JsonValue);
    EXPECT_THROW(parseJsonTree(text, bounds), dravik::JsonSizeError);
    bounds.maxTreeBytes = 1000 * text.size();
    EXPECT_EQ(parseJsonTree(text, bounds).size(), 10000u);
  }
  std::string members = "{";
  for (int i = 0; i < 10000; ++i) members += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":0";
  members += "}";
  dravik::JsonTreeBounds bounds;
  bounds.maxDepth = 4;
  bounds.maxTreeBytes = 10000 * sizeof(JsonValue);
  EXPECT_THROW(parseJsonTree(members, bounds), dravik::JsonSizeError);
}

// The outermost object's members are shown as each is read, in order, and a
// raise stops the read there: what follows, even text that is not JSON, is
// never read.
TEST(JsonTree, ShowsTheOutermostMembersAsTheyAreRead) {
  std::vector<std::string> seen;
  dravik::JsonTreeBounds bounds;
  bounds.maxDepth = 4;
  bounds.maxTreeBytes = 1 << 20;
  bounds.outerMember = [&](std::size_t position, const std::string& name, const JsonValue& value) {
    seen.push_back(std::to_string(position) + " " + name + " " + value.dump());
    if (name == "stop") throw std::runtime_error("stopped");
  };
  parseJsonTree("{\"a\": 1, \"b\": {\"c\": [2]}, \"a\": \"x\"}", bounds);
  EXPECT_EQ(seen, (std::vector<std::string>{"0 a 1", "1 b {\"c\":[2]}", "2 a \"x\""}));
  seen.clear();
  EXPECT_THROW(parseJsonTree("{\"stop\": true, \"then\": [1, 2", bounds), std::runtime_error);
  EXPECT_EQ(seen, (std::vector<std::string>{"0 stop true"}));
}

}  // namespace
