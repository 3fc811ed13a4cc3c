// What a statistics file's declarations make of its variables: the kind
// rules one case each, and the levels of the survey's categorical variables
// under both user-missing policies.
#include "app/core/input/StatKinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dravik::MeasureLevel;
using dravik::StatKindSource;
using dravik::StatVariable;
using dravik::UserMissingLevels;
using dravik::VariableKind;

// Fixtures are read in place from the source data directory that TEST_DATA_DIR names, so a test
// must not write to the path returned here.
std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(TEST_DATA_DIR) / "statfiles" / name;
}

// Fills in just the three fields the kind rules weigh for a number and leaves the rest, isString
// among them, at their defaults. A string variable therefore has to be set up by hand, as the
// first test does.
StatVariable numeric(MeasureLevel measure, std::vector<dravik::StatValueLabel> labels = {},
                     std::vector<double> missing = {}) {
  StatVariable v;
  v.measure = measure;
  v.valueLabels = std::move(labels);
  v.missingCodes = std::move(missing);
  return v;
}

// The rows step down the chain of sources, and the first source with something to say decides. A
// label counts only if it names a valid value: 999 labelled "no answer" and also listed as a
// missing code leaves no label to go by, so the CSV rules take over, as they do for a label on the
// tag 'a' alone.
TEST(StatKinds, DeclaredElseMeasureLevelElseValueLabelsElseCsvRules) {
  StatVariable stringNominal;
  stringNominal.isString = true;
  stringNominal.measure = MeasureLevel::Nominal;
  // A copy, so it is still nominal. That its expected source is ValueLabels and not MeasureLevel
  // shows the measure level is passed over for a string even when labels are there.
  StatVariable stringLabelled = stringNominal;
  // The initializer gives number, text, tag and label in that order. A string's value goes in the
  // second place, with the number and the tag left at 0.
  stringLabelled.valueLabels = {{0, "A", 0, "東京"}};
  const struct {
    const char* what;
    StatVariable variable;
    std::optional<VariableKind> declared;
    StatKindSource source;
    VariableKind kind;
    bool ordinal;
  } cases[] = {
      {"declared wins over nominal", numeric(MeasureLevel::Nominal), VariableKind::Numeric,
       StatKindSource::Declared, VariableKind::Numeric, false},
      {"nominal",
       numeric(MeasureLevel::Nominal),
       {},
       StatKindSource::MeasureLevel,
       VariableKind::Categorical,
       false},
      {"ordinal, as nominal",
       numeric(MeasureLevel::Ordinal),
       {},
       StatKindSource::MeasureLevel,
       VariableKind::Categorical,
       true},
      {"scale, labels and all",
       numeric(MeasureLevel::Scale, {{1, "", 0, "low"}}),
       {},
       StatKindSource::MeasureLevel,
       VariableKind::Numeric,
       false},
      {"no measure, labels",
       numeric(MeasureLevel::Unknown, {{1, "", 0, "a"}, {2, "", 0, "b"}}),
       {},
       StatKindSource::ValueLabels,
       VariableKind::Categorical,
       false},
      {"no measure, only a tagged missing value's label",
       numeric(MeasureLevel::Unknown, {{0, "", 'a', "refused"}}),
       {},
       StatKindSource::CsvRules,
       VariableKind::Copied,
       false},
      {"no measure, only a user-missing code's label",
       numeric(MeasureLevel::Unknown, {{999, "", 0, "no answer"}}, {999}),
       {},
       StatKindSource::CsvRules,
       VariableKind::Copied,
       false},
      {"no measure, no labels",
       numeric(MeasureLevel::Unknown),
       {},
       StatKindSource::CsvRules,
       VariableKind::Copied,
       false},
      {"a string's nominal is not looked at",
       stringNominal,
       {},
       StatKindSource::CsvRules,
       VariableKind::Copied,
       false},
      {"a string with labels",
       stringLabelled,
       {},
       StatKindSource::ValueLabels,
       VariableKind::Categorical,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const dravik::StatKindDecision d = dravik::decideStatKind(c.variable, c.declared);
    EXPECT_EQ(d.source, c.source);
    // Where the source is CsvRules the declarations settle no kind, so it is not compared. The
    // Copied in those rows only fills the field.
    if (d.source != StatKindSource::CsvRules) {
      EXPECT_EQ(d.kind, c.kind);
    }
    EXPECT_EQ(d.ordinalAsNominal, c.ordinal);
  }
}

// The survey's variables as each file declares them: "C" categorical, "N"
// numeric, "?" the CSV rules; "m" by measure level, "l" by value labels, "o"
// an ordinal taken as nominal.
TEST(StatKinds, TheSurveysKinds) {
  const struct {
    const char* file;
    const char* kinds;
  } files[] = {
      {"survey_utf8.sav", "id:? sex:Cm age:Nm sat:Cmo area:Cl name:? comment:Cl score:Nm "},
      {"survey_haven.dta", "id:? sex:Cl age:? sat:Cl name:? score:? "}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const dravik::StatFileReader reader(fixture(f.file));
    std::string kinds;
    for (const StatVariable& v : reader.variables()) {
      // With nothing declared, a source other than CsvRules is either the measure level or the
      // value labels, which is why the two-way choice of "m" or "l" below is enough.
      const dravik::StatKindDecision d = dravik::decideStatKind(v, std::nullopt);
      kinds += v.name + ":";
      if (d.source == StatKindSource::CsvRules) {
        kinds += "? ";
        continue;
      }
      kinds += d.kind == VariableKind::Categorical ? "C" : "N";
      kinds += d.source == StatKindSource::MeasureLevel ? "m" : "l";
      // Each variable ends in a space, the last one too, so the expected strings do as well. An
      // ordinal sat gives "sat:" + "C" + "m" + "o" + " ", that is "sat:Cmo ".
      kinds += std::string(d.ordinalAsNominal ? "o" : "") + " ";
    }
    EXPECT_EQ(kinds, f.kinds);
  }
}

// Each level as "name=count", a kept user-missing code marked "!".
std::string levelsText(const dravik::StatLevels& levels) {
  std::string text;
  for (const dravik::StatLevel& level : levels.levels)
    text += level.name + (level.userMissing ? "!" : "") + "=" + std::to_string(level.cases) + " ";
  // Labels without cases come after all the levels, whatever their value: sat's 3 is printed last,
  // not between 2 and 4. A level with an empty name shows as nothing before its mark, as in "!=1"
  // for the blank code of area.
  for (const std::string& label : levels.labelsWithoutCases) text += "-" + label + " ";
  return text;
}

TEST(StatKinds, LevelsInValueOrderNamedByTheirLabels) {
  const struct {
    const char* file;
    // Position in the file's own order, counted from 0, so the same number can mean different
    // variables: 2 is age and 3 is sat in both surveys, but 4 is area in the .sav files and name
    // in the .dta.
    int variable;
    UserMissingLevels userMissing;
    const char* levels;
  } cases[] = {
      // 3 is labelled and has no case: no level, one warning; 8 and 9 are user-missing.
      {"survey_utf8.sav", 3, UserMissingLevels::Missing,
       "とても不満=1 不満=1 満足=1 とても満足=1 -どちらでもない "},
      {"survey_utf8.sav", 3, UserMissingLevels::Category,
       "とても不満=1 不満=1 満足=1 とても満足=1 わからない!=1 無回答!=1 -どちらでもない "},
      {"survey_utf8.sav", 1, UserMissingLevels::Category, "男性=3 女性=2 無回答!=1 "},
      // A string's levels by code point; the code of blanks has no label.
      {"survey_utf8.sav", 4, UserMissingLevels::Missing, "①東京=2 髙崎=2 "},
      {"survey_cp932.sav", 4, UserMissingLevels::Category, "!=1 ①東京=2 髙崎=2 不明!=1 "},
      // Values without labels are named by their shortest text.
      {"survey_utf8.sav", 7, UserMissingLevels::Missing, "-0.5=1 1=1 2.5=1 3.75=1 4=1 "},
      {"survey_utf8.sav", 2, UserMissingLevels::Category, "28=1 34=1 45=1 61=1 990!=1 999!=1 "},
      // Stata's tagged missing values after the numbers, .a to .z.
      {"survey_haven.dta", 3, UserMissingLevels::Missing,
       "とても不満=1 不満=1 満足=1 とても満足=1 -どちらでもない "},
      {"survey_haven.dta", 3, UserMissingLevels::Category,
       "とても不満=1 不満=1 満足=1 とても満足=1 無回答!=1 わからない!=1 -どちらでもない "},
      {"survey_haven.dta", 2, UserMissingLevels::Category, "28=1 34=1 45=1 61=1 .z!=1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " variable " + std::to_string(c.variable));
    const dravik::StatFileReader reader(fixture(c.file));
    // The counter starts from the variable's declaration and then gets one cell per case. The same
    // index picks the variable here and its cell in each case below.
    dravik::StatLevelCounter counter(reader.variables()[static_cast<std::size_t>(c.variable)]);
    reader.readCases([&](std::int32_t, std::span<const dravik::StatCell> cells) {
      counter.add(cells[static_cast<std::size_t>(c.variable)]);
    });
    // The policy is applied only when the levels are asked for. Counting does not depend on it,
    // but readCases must have finished or the counts would be partial.
    EXPECT_EQ(levelsText(counter.levels(c.userMissing)), c.levels);
  }
}

// The text is the shortest that reads back as the same double. 0.1 + 0.2 is not the double nearest
// 0.3, so it needs all 17 digits, while 0.1 needs one.
TEST(StatKinds, ShortestNumberText) {
  EXPECT_EQ(dravik::shortestNumberText(2.0), "2");
  EXPECT_EQ(dravik::shortestNumberText(0.1), "0.1");
  EXPECT_EQ(dravik::shortestNumberText(-0.25), "-0.25");
  EXPECT_EQ(dravik::shortestNumberText(1e300), "1e+300");
  EXPECT_EQ(dravik::shortestNumberText(0.1 + 0.2), "0.30000000000000004");
}

}  // namespace
