/*
 * Checks how a column's kind is inferred from its texts, and how the texts of a categorical column
 * become codes. Values go one by one into a KindAccumulator, whose result gives the kind, the
 * reason for it and the sorted levels; LevelCodes then maps a text to its level's position. The
 * accumulator can also number distinct texts as they arrive and translate those numbers to codes
 * afterwards. Several tests sit on either side of the limits, such as 10 distinct whole values and
 * 1,000 distinct texts.
 */
#include "app/core/input/KindInference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using dravik::InferredKind;
using dravik::KindAccumulator;
using dravik::KindReason;
using dravik::VariableKind;

// `count` copies of each text, in order.
std::vector<std::string> times(const std::vector<std::string>& texts, int count) {
  std::vector<std::string> out;
  // The whole sequence is repeated, not each text in turn: times({"b", "a"}, 2) gives b, a, b, a.
  for (int c = 0; c < count; ++c) out.insert(out.end(), texts.begin(), texts.end());
  return out;
}

// Counts from 0 to count - 1; with an empty prefix the texts are plain whole numbers.
std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int k = 0; k < count; ++k) out.push_back(prefix + std::to_string(k));
  return out;
}

InferredKind infer(const std::vector<std::string>& values) {
  KindAccumulator column;
  for (const auto& v : values) column.add(v);
  return column.result();
}

// A zero directly followed by another digit rules a text out, as in "0012" or "01e2", while "0.5"
// and "0e5" stay numbers. "1e999" is refused because it exceeds the range of a double.
TEST(KindInference, NumbersAreTheToolsGrammarWithoutLeadingZeros) {
  const struct {
    const char* text;
    bool number;
    double value;
  } cases[] = {
      {"0", true, 0.0},      {"0.5", true, 0.5},   {"-0.25", true, -0.25},
      {".5", true, 0.5},     {"+2", true, 2.0},    {" 2 ", true, 2.0},
      {"1e3", true, 1000.0}, {"0e5", true, 0.0},   {"-0", true, -0.0},
      {"0012", false, 0.0},  {"-007", false, 0.0}, {"00.5", false, 0.0},
      {" 01", false, 0.0},   {"01e2", false, 0.0}, {"1e999", false, 0.0},
      {"1,5", false, 0.0},   {"", false, 0.0},     {"NA", false, 0.0},
      {"inf", false, 0.0},   {"0x10", false, 0.0}, {"\xEF\xBC\x91", false, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects -99, so a call that accepts a text without setting the value is noticed.
    double value = -99.0;
    EXPECT_EQ(dravik::isInferenceNumber(c.text, value), c.number);
    // For texts that are no numbers the table's 0.0 is only a filler and is not compared.
    if (c.number) {
      EXPECT_EQ(value, c.value);
    }
  }
}

// Texts are categorical while the distinct ones are at most half of the values and at most 1,000:
// 3 distinct among 5 is too many, 2 among 4 is not. The half rule does not bind whole numbers, as
// 10 distinct among 10 values are still categories. Whole-number levels are ordered by value,
// other levels by code point.
TEST(KindInference, OneCasePerRule) {
  const struct {
    const char* what;
    std::vector<std::string> values;
    VariableKind kind;
    KindReason reason;
    // Left empty for a categorical row when the levels are not to be compared, as for the 1,000
    // texts.
    std::vector<std::string> levels;
  } cases[] = {
      {"no present value", {}, VariableKind::Copied, KindReason::NoPresentValue, {}},
      {"one number, by value",
       {"5", "5.0", "+5", "5"},
       VariableKind::Numeric,
       KindReason::ConstantNumber,
       {}},
      {"one text", {"x", "x", "x"}, VariableKind::Copied, KindReason::ConstantText, {}},
      {"one text, once", {"x"}, VariableKind::Copied, KindReason::ConstantText, {}},
      {"numbers, not all whole",
       {"1.5", "2", "3", "2"},
       VariableKind::Numeric,
       KindReason::Numbers,
       {}},
      {"zero and fractions",
       {"0", "0.5", "-0.25", "0"},
       VariableKind::Numeric,
       KindReason::Numbers,
       {}},
      {"whole numbers, equal values stay two levels",
       {"1", "2", "2.0", "3", "2"},
       VariableKind::Categorical,
       KindReason::FewWholeNumbers,
       {"1", "2", "2.0", "3"}},
      {"whole numbers by value, not by text",
       times({"10", "9", "-1", "+2", "1e1"}, 2),
       VariableKind::Categorical,
       KindReason::FewWholeNumbers,
       {"-1", "+2", "9", "10", "1e1"}},
      {"10 distinct whole values",
       times(numbered("", 10), 1),
       VariableKind::Categorical,
       KindReason::FewWholeNumbers,
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"11 distinct whole values",
       times(numbered("", 11), 5),
       VariableKind::Numeric,
       KindReason::Numbers,
       {}},
      {"texts", times({"b", "a"}, 2), VariableKind::Categorical, KindReason::Texts, {"a", "b"}},
      {"leading zeros make texts",
       times({"0012", "0013", "-007"}, 2),
       VariableKind::Categorical,
       KindReason::Texts,
       {"-007", "0012", "0013"}},
      {"numbers among texts order as texts",
       times({"10", "9", "x"}, 2),
       VariableKind::Categorical,
       KindReason::Texts,
       {"10", "9", "x"}},
      {"code point order, not the locale's",
       times({"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE5\xA4\xA7\xE9\x98\xAA", "\xEF\xBC\xA1", "\xC3\xA9",
              "z", "Z"},
             2),
       VariableKind::Categorical,
       KindReason::Texts,
       {"Z", "z", "\xC3\xA9", "\xE5\xA4\xA7\xE9\x98\xAA", "\xE6\x9D\xB1\xE4\xBA\xAC",
        "\xEF\xBC\xA1"}},
      {"more distinct texts than half the values",
       {"a", "b", "c", "a", "b"},
       VariableKind::Copied,
       KindReason::ManyTexts,
       {}},
      {"just half", {"a", "b", "a", "b"}, VariableKind::Categorical, KindReason::Texts, {"a", "b"}},
      {"1,000 distinct texts",
       times(numbered("t", 1000), 3),
       VariableKind::Categorical,
       KindReason::Texts,
       {}},
      {"1,001 distinct texts",
       times(numbered("t", 1001), 3),
       VariableKind::Copied,
       KindReason::ManyTexts,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const InferredKind r = infer(c.values);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.reason, c.reason);
    // Repeated values count each time, so this is the number of values added, not of distinct
    // ones.
    EXPECT_EQ(r.presentCount, static_cast<std::int64_t>(c.values.size()));
    if (c.kind != VariableKind::Categorical) {
      EXPECT_TRUE(r.levels.empty());
    }
    if (c.kind == VariableKind::Categorical && !c.levels.empty()) {
      EXPECT_EQ(r.levels, c.levels);
    }
  }
  const InferredKind many = infer(times(numbered("t", 1000), 3));
  ASSERT_EQ(many.levels.size(), 1000u);
  // std::string compares bytes as unsigned, which for UTF-8 is code point order; "t10" therefore
  // comes before "t2".
  EXPECT_TRUE(std::is_sorted(many.levels.begin(), many.levels.end()));
  EXPECT_TRUE(infer({"x"}).constant());
  EXPECT_TRUE(infer({"3", "3"}).constant());
  EXPECT_TRUE(infer({}).noPresentValue());
  EXPECT_TRUE(infer({"1", "2"}).wholeNumberCategories());
  // Two distinct texts among three values are more than half, so this column is not categorical at
  // all.
  EXPECT_FALSE(infer({"a", "b", "a"}).wholeNumberCategories());
}

TEST(KindInference, ShuffledRowsGiveTheSameLevels) {
  std::vector<std::string> texts = times({"Heavy", "Light", "\xE9\x9D\x9E", "Never", "light"}, 7);
  std::vector<std::string> numbers = times({"3", "1.0", "1", "-2", "10", "03x"}, 5);
  // Takes away one of five "03x", leaving 29 values with the same six distinct texts.
  numbers.pop_back();  // "03x" makes them texts
  std::vector<std::string> wholes = times({"3", "1.0", "1", "-2", "10"}, 5);
  for (std::vector<std::string>* values : {&texts, &numbers, &wholes}) {
    const std::vector<std::string> levels = infer(*values).levels;
    ASSERT_FALSE(levels.empty());
    // The fixed seed makes the shuffles repeatable for a given standard library.
    std::mt19937 random(20270105);
    for (int round = 0; round < 20; ++round) {
      std::shuffle(values->begin(), values->end(), random);
      EXPECT_EQ(infer(*values).levels, levels);
    }
  }
  // Equal values are ordered by their text, "1" before "1.0"; without such a tie-break the order
  // of the rows would show in the levels.
  EXPECT_EQ(infer(wholes).levels, (std::vector<std::string>{"-2", "1", "1.0", "3", "10"}));
}

// In the first set the numbers follow first appearance: b 0, "10" 1, a 2, "9" 3 and the last text
// 4. The sorted levels are "10", "9", a, b and that last text, so codesOfDistinct() gives 4, 1, 3,
// 2, 5. It is asked after every value is in, since a later text can shift the codes.
TEST(KindInference, NumbersOfDistinctTextsCodeTheCases) {
  // Numbers for texts and for whole numbers (levels by value): a case's
  // number, mapped by codesOfDistinct(), is the code of its text.
  for (const auto& values : {times({"b", "10", "a", "9", "b", "\xE8\xA1\xA8"}, 3),
                             times({"10", "9", "-1", "10", "1e1", "+2"}, 2)}) {
    KindAccumulator column;
    std::vector<std::int64_t> numbers;
    for (const auto& v : values) numbers.push_back(column.addNumbered(v));
    const InferredKind r = column.result();
    ASSERT_EQ(r.kind, VariableKind::Categorical);
    const dravik::LevelCodes codes(r.levels);
    const std::vector<std::int32_t> byNumber = column.codesOfDistinct();
    ASSERT_EQ(byNumber.size(), r.levels.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
      // A -1 would turn into a huge index in the cast below, so the test stops here first.
      ASSERT_GE(numbers[k], 0);
      EXPECT_EQ(byNumber[static_cast<std::size_t>(numbers[k])], codes.code(values[k])) << values[k];
    }
  }
  // Beyond 1,000 distinct texts there are no numbers.
  KindAccumulator ids;
  for (int k = 0; k < 1000; ++k) EXPECT_EQ(ids.addNumbered("id" + std::to_string(k)), k);
  EXPECT_EQ(ids.addNumbered("id0"), 0);
  EXPECT_EQ(ids.addNumbered("id1000"), -1);
  // Even a text that had a number gets -1 once the limit is passed, so callers must expect -1 from
  // then on.
  EXPECT_EQ(ids.addNumbered("id0"), -1);
}

TEST(KindInference, CollectingStopsOnceNoLongerCategorical) {
  // Ids, then free numbers: beyond 1,000 distinct texts nothing is kept.
  KindAccumulator ids;
  KindAccumulator measures;
  for (int k = 0; k < 100000; ++k) {
    ids.add("C" + std::to_string(k));
    measures.add(std::to_string(k) + ".25");
  }
  EXPECT_FALSE(ids.collecting());
  // The kept texts are dropped, not just frozen at the limit, so memory does not grow with the
  // rows; the reason for the kind survives.
  EXPECT_EQ(ids.distinctTexts(), 0);
  EXPECT_EQ(ids.result().reason, KindReason::ManyTexts);
  EXPECT_EQ(measures.distinctTexts(), 0);
  EXPECT_EQ(measures.result().reason, KindReason::Numbers);
  // After collecting stopped a text still makes the numbers a copied column,
  // and a number keeps them numeric, whatever its form.
  const struct {
    const char* text;
    VariableKind kind;
  } after[] = {
      {"n/a", VariableKind::Copied},   {"0012", VariableKind::Copied},
      {"-01.5", VariableKind::Copied}, {"1e999", VariableKind::Copied},
      {"1,5", VariableKind::Copied},   {"1.", VariableKind::Numeric},
      {"-0.5", VariableKind::Numeric}, {"1e3", VariableKind::Numeric},
      {" 7", VariableKind::Numeric},   {"+3", VariableKind::Numeric},
      {"0", VariableKind::Numeric},    {"123456789012345678901", VariableKind::Numeric},
  };
  for (const auto& c : after) {
    SCOPED_TRACE(c.text);
    // Works on a copy, so that each row meets the same 100,000 numbers and one row's text cannot
    // affect the next.
    KindAccumulator column = measures;
    column.add(c.text);
    EXPECT_EQ(column.result().kind, c.kind);
  }
  // Whole numbers of many texts but few values are not categorical either.
  KindAccumulator spelled;
  // Spells the value 1 in 1,001 ways, from "1." to "1." with 1,000 zeros. The "2" added next keeps
  // the column from being constant; its two values would be few enough for categories, but its
  // texts are too many.
  for (int k = 0; k < 1001; ++k) spelled.add("1." + std::string(static_cast<std::size_t>(k), '0'));
  spelled.add("2");
  EXPECT_EQ(spelled.result().reason, KindReason::Numbers);
  // Declared categorical: every level is kept.
  KindAccumulator declared(true);
  for (int k = 0; k < 3000; ++k) declared.add("L" + std::to_string(k % 1500));
  EXPECT_EQ(declared.levels().size(), 1500u);
}

// Codes follow the order given, which need not be sorted, and 0 is kept for a text that is no
// level. The empty text is a level like another here, with code 5001.
TEST(LevelCodes, CodesAreLevelPositionsFromOne) {
  std::vector<std::string> levels = numbered("level ", 5000);
  levels.push_back("");
  levels.push_back("\xE8\xA1\xA8");
  const dravik::LevelCodes codes(levels);
  EXPECT_EQ(codes.levelCount(), 5002);
  for (std::size_t k = 0; k < levels.size(); ++k)
    EXPECT_EQ(codes.code(levels[k]), static_cast<std::int32_t>(k + 1));
  for (const char* other : {"level 5000", "level", "Level 1", "level 1 ", "\xE8\xA1"})
    EXPECT_EQ(codes.code(other), 0) << other;
  EXPECT_EQ(dravik::LevelCodes({}).code("x"), 0);

  // Every text of up to 7 bytes of "a", "b" and NUL (short texts are told
  // apart by their hash alone), each found as itself and none as another.
  std::vector<std::string> shortTexts{""};
  // The vector grows while it is walked, so the loop uses an index, which stays valid when
  // push_back reallocates. Texts of 7 bytes are not extended, which ends the growth at 1 + 3 + 9 +
  // ... + 2187 = 3280 texts.
  for (std::size_t k = 0; k < shortTexts.size(); ++k) {
    if (shortTexts[k].size() == 7) continue;
    for (const char c : {'a', 'b', '\0'}) shortTexts.push_back(shortTexts[k] + c);
  }
  ASSERT_EQ(shortTexts.size(), 3280u);
  const dravik::LevelCodes all(shortTexts);
  for (std::size_t k = 0; k < shortTexts.size(); ++k) {
    ASSERT_EQ(all.code(shortTexts[k]), static_cast<std::int32_t>(k + 1)) << k;
    // No level contains "c", so adding one at either end must give 0; for the 7-byte texts this
    // also tries a length of 8.
    ASSERT_EQ(all.code(shortTexts[k] + "c"), 0) << k;
    ASSERT_EQ(all.code("c" + shortTexts[k]), 0) << k;
  }
}

}  // namespace
