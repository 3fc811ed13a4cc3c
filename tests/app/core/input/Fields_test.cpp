/*
 * Checks that SeekStr picks the field at a given place, with blanks, tabs, commas, slashes and the
 * ideographic space as separators.
 */
#include "app/core/input/Fields.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(SeekStr, FieldsAreRunsBetweenSeparators) {
  // Places count from 0 and a run of separators counts once: "  12,,abc/ x" holds 12, abc and x. A
  // negative place, or one past the last field, gives an empty string.
  const struct {
    std::string line;
    int pos;
    std::string field;
  } cases[] = {
      {"  12,,abc/ x", 0, "12"},
      {"  12,,abc/ x", 1, "abc"},
      {"  12,,abc/ x", 2, "x"},
      {"  12,,abc/ x", 3, ""},
      {" ,\t/ ", 0, ""},
      {"", 0, ""},
      {"a\xE3\x80\x80"
       "b",
       1, "b"},  // ideographic space separates
      {"\xE3\x80\x80\xE5\xB9\xB4\xE3\x80\x80", 0, "\xE5\xB9\xB4"},
      {"\xE3\x81\x80\xE3\x80\x81", 0, "\xE3\x81\x80\xE3\x80\x81"},  // near misses of U+3000
      {"ag e", 1, "e"},  // a blank inside a label splits it
      {"x", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.line + "\" pos " + std::to_string(c.pos));
    EXPECT_EQ(dravik::SeekStr(c.line, c.pos), c.field);
  }
}

}  // namespace
