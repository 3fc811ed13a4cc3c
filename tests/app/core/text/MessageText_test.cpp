/*
 * Pins the exact wording of the helpers that turn outside data into message text. Tables of inputs
 * and expected strings cover escaping, cutting, naming a single character, listing items and
 * wording places, counts and variables. The rules build on each other: quoted text is first made
 * visible and then cut, so the cut counts what is shown, not the bytes that came in. The tests
 * share no state and can run in any order.
 */
#include "app/core/text/MessageText.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

using namespace std::string_literals;

// Two notations appear: ASCII controls and bytes that are not UTF-8 become \xHH, while invisible
// characters beyond ASCII become <U+HHHH>. A backslash already in the text is not doubled, so the
// result is for reading and cannot be turned back.
TEST(MessageText, CharactersThatActInsteadOfShowAreWrittenOut) {
  const struct {
    const char* what;
    // A std::string keeps the NUL row whole: "12", NUL, "34" is five bytes, where a C string would
    // end after "12". Other literals are split because a hex escape would otherwise swallow the
    // digits or hex letters after it.
    std::string text, shown;
  } cases[] = {
      {"ordinary text", "age 4x -1.5e3", "age 4x -1.5e3"},
      {"Japanese", "年齢（歳）ｱ", "年齢（歳）ｱ"},
      {"backslash and quote", "C:\\data \"x\"", "C:\\data \"x\""},
      {"window title sequence", "\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"clear screen", "\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H"},
      {"NUL inside a field",
       "12\0"
       "34"s,
       "12\\x0034"},
      {"line ends and tab", "a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
      {"delete", "a\x7F", "a\\x7F"},
      {"byte-order mark before a number",
       "\xEF\xBB\xBF"
       "12",
       "<U+FEFF>12"},
      {"next line (C1)",
       "1\xC2\x85"
       "2",
       "1<U+0085>2"},
      {"C1 control sequence introducer",
       "\xC2\x9B"
       "2J",
       "<U+009B>2J"},
      {"zero-width space",
       "1\xE2\x80\x8B"
       "0",
       "1<U+200B>0"},
      {"right-to-left override",
       "\xE2\x80\xAE"
       "txt",
       "<U+202E>txt"},
      {"line separator",
       "a\xE2\x80\xA8"
       "b",
       "a<U+2028>b"},
      {"soft hyphen", "x\xC2\xAD", "x<U+00AD>"},
      {"tag character", "\xF3\xA0\x81\x81", "<U+E0041>"},
      {"bytes that are not UTF-8", "a\xFF\xC3", "a\\xFF\\xC3"},
      {"no-break space stays",
       "1\xC2\xA0"
       "2",
       "1\xC2\xA0"
       "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dravik::visibleText(c.text), c.shown);
  }
}

// The cut comes once forty shown characters are reached and more text follows. After 39 letters an
// escape brings the count to 43, yet it stays whole before the dots.
TEST(MessageText, LongTextsAreCutAfterFortyCharacters) {
  const std::string forty(40, 'a');
  // The fill constructor repeats one byte, but this character takes three, so a loop builds the
  // 120 bytes.
  const std::string kanji40 = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "字";
    return s;
  }();
  const struct {
    const char* what;
    std::string text, quoted;
  } cases[] = {
      {"short", "4x", "\"4x\""},
      {"exactly forty", forty, "\"" + forty + "\""},
      {"forty-one", forty + "b", "\"" + forty + "...\""},
      {"forty characters of three bytes and more", kanji40 + "字字", "\"" + kanji40 + "...\""},
      {"an escape is never split", std::string(39, 'a') + "\x1B" + "bc",
       "\"" + std::string(39, 'a') + "\\x1B...\""},
      {"escapes count as what they show", std::string(12, '\x1B'),
       "\"" +
           [] {
             std::string s;
             // Each escape shows four characters, so ten of the twelve reach forty.
             for (int i = 0; i < 10; ++i) s += "\\x1B";
             return s;
           }() +
           "...\""},
      {"a megabyte label", std::string(1 << 20, 'L'), "\"" + std::string(40, 'L') + "...\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dravik::quotedText(c.text), c.quoted);
  }
  // Here the caller sets the limit and no quotes are added; a text of exactly that length gets no
  // dots.
  EXPECT_EQ(dravik::abridgedText("abcdef", 3), "abc...");
  EXPECT_EQ(dravik::abridgedText("abc", 3), "abc");
}

// Numbers are padded to at least four hex digits, so 0xDF gives U+00DF and 0x1F600 keeps its five.
TEST(MessageText, CharactersAreNamedByNumberAndShownWhenTheyShowAsThemselves) {
  const struct {
    std::uint32_t character;
    const char* named;
  } cases[] = {
      {0xDF, "\"\u00DF\" (U+00DF)"},
      {0x1F600, "\"\U0001F600\" (U+1F600)"},
      {0x200B, "U+200B"},  // zero width: shown, it would be nothing between the quotes
      {0x85, "U+0085"},    // a control
      {0x1B, "U+001B"},    // escape: never reaches the terminal
      {0x20, "U+0020"},    // a blank between quotes reads as nothing
      {0xD800, "U+D800"},  // a surrogate has no UTF-8 form
      {0x110000, "U+110000"},
  };
  for (const auto& c : cases) EXPECT_EQ(dravik::characterText(c.character), c.named);
}

TEST(MessageText, ListsNameUpToALinesWorthAndCountTheRest) {
  // The callback receives positions from 0; adding 1 makes the first item read "1".
  const auto numbers = [](std::size_t j) { return std::to_string(j + 1); };
  const struct {
    std::size_t count;
    std::string text;
  } cases[] = {
      {1, "1"},
      {2, "1 and 2"},
      {3, "1, 2 and 3"},
      {10, "1, 2, 3, 4, 5, 6, 7, 8, 9 and 10"},
      {11, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 1 more"},
      {5000, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 4990 more"},
  };
  // Ten items are named at most, so 11 ends in "and 1 more".
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " items");
    EXPECT_EQ(dravik::listText(c.count, numbers), c.text);
  }
}

TEST(MessageText, PlacesCountsAndVariablesAreWordedOneWay) {
  const std::filesystem::path file = std::filesystem::path("folder") / "data.txt";
  EXPECT_EQ(dravik::placeText(file, 14), "data.txt:14: ");
  EXPECT_EQ(dravik::placeText(file, 0), "data.txt: ");
  EXPECT_EQ(dravik::fieldCountOffText(12, 0, 1), "line 12 has no fields; 1 variable is declared");
  EXPECT_EQ(dravik::fieldCountOffText(12, 1, 0), "line 12 has 1 field; no variables are declared");
  EXPECT_EQ(dravik::fieldCountOffText(3, 6, 5), "line 3 has 6 fields; 5 variables are declared");
  // The index counts from 0 but the wording from 1, so 2 reads "variable 3".
  EXPECT_EQ(dravik::variableName(2, "age"), "variable 3 (age)");
  EXPECT_EQ(dravik::variableName(2, ""), "variable 3");
  EXPECT_EQ(dravik::variableName(0, std::string(50, 'x')),
            "variable 1 (" + std::string(40, 'x') + "...)");
}

}  // namespace
