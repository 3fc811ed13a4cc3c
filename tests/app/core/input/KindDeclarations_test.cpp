/*
 * Checks that kinds declared for variables are understood both from an inline name=kind list and
 * from a CSV file, and that unusable input gets an exact message. The two routes report
 * differently: the list parser fills the caller's KindDeclarations and returns the problem as
 * text, empty on success, while the file parser returns the declarations and throws. The
 * table-driven tests name the failing row through SCOPED_TRACE. The last test closes the circle by
 * writing kinds, saving them and reading them back.
 */
#include "app/core/input/KindDeclarations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/input/InputError.h"
#include "tests/support/TempDir.h"
#include "tests/support/capture.h"

namespace {

using dravik::KindDeclaration;
using dravik::KindDeclarations;
using dravik::VariableKind;

constexpr VariableKind kCopied = VariableKind::Copied;
constexpr VariableKind kNumeric = VariableKind::Numeric;
constexpr VariableKind kCategorical = VariableKind::Categorical;

// The texts with an "=" count as lists, even "a=b.csv", which ends like a file name; the two
// without one do not.
TEST(KindDeclarations, ListOrFile) {
  EXPECT_TRUE(dravik::isKindsList("id=copy"));
  EXPECT_TRUE(dravik::isKindsList("a=b.csv"));
  EXPECT_FALSE(dravik::isKindsList("survey.kinds.csv"));
  EXPECT_FALSE(dravik::isKindsList("C:\\data\\kinds.csv"));
}

// Blanks and tabs round names and kinds are dropped, kinds ignore case, empty items are skipped,
// and a quoted item may hold commas and doubled quotes. The last "=" splits an item, so
// "a=b=categorical" declares "a=b", and "=numeric" declares the variable with the empty name.
// Repeating a declaration with the same kind adds nothing.
TEST(KindDeclarations, ListsOfNameAndKind) {
  const struct {
    const char* list;
    std::vector<KindDeclaration> kinds;
  } cases[] = {
      {"id=copy,age=numeric,pref=categorical",
       {{"id", kCopied, {}, 0}, {"age", kNumeric, {}, 0}, {"pref", kCategorical, {}, 0}}},
      {" id = Copied ,\tage=NUMERIC, ,", {{"id", kCopied, {}, 0}, {"age", kNumeric, {}, 0}}},
      {"\"net, after tax=numeric\",\"say \"\"hi\"\"=copy\"",
       {{"net, after tax", kNumeric, {}, 0}, {"say \"hi\"", kCopied, {}, 0}}},
      {"a=b=categorical,=numeric", {{"a=b", kCategorical, {}, 0}, {"", kNumeric, {}, 0}}},
      {"age=numeric,age=numeric", {{"age", kNumeric, {}, 0}}},
      {"\xE5\xB9\xB4\xE9\xBD\xA2=numeric", {{"\xE5\xB9\xB4\xE9\xBD\xA2", kNumeric, {}, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    KindDeclarations d;
    EXPECT_EQ(dravik::parseKindsList(c.list, d), "");
    EXPECT_EQ(d.variables, c.kinds);
    EXPECT_TRUE(d.file.empty());
  }
  KindDeclarations d;
  ASSERT_EQ(dravik::parseKindsList("id=copy,age=numeric", d), "");
  // The assertion ends the test before the next line could dereference null. Unlike kinds, names
  // are matched with their case, so "Age" does not find "age".
  ASSERT_NE(d.find("age"), nullptr);
  EXPECT_EQ(d.find("age")->kind, kNumeric);
  EXPECT_EQ(d.find("Age"), nullptr);
}

// A second declaration of a variable is a problem only when its kind differs from the first.
TEST(KindDeclarations, ListProblems) {
  const struct {
    const char* list;
    std::string problem;
  } cases[] = {
      {"id=copy,age",
       "\"age\" has no \"=\": the list is name=kind items separated by commas, "
       "and the kinds are copy (or copied), numeric and categorical"},
      {"age=numerik",
       "\"numerik\" (in \"age=numerik\") is no kind: the kinds are copy (or "
       "copied), numeric and categorical"},
      {"age=",
       "\"\" (in \"age=\") is no kind: the kinds are copy (or copied), numeric and "
       "categorical"},
      {"age=numeric,age=categorical",
       "variable \"age\" is declared twice, numeric and categorical"},
      {"\"a,b=copy", "the double quote that opens \"\"a,b=copy\" is never closed"},
      {"\"a\"b=copy,c=copy",
       "an item in double quotes ends at its closing quote, but \"\"a\"b=copy\" goes on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    KindDeclarations d;
    // The entry already present shows that a refused list changes nothing: in "id=copy,age" the
    // first item is good, yet "id" must not be added once the second fails.
    d.variables.push_back({"kept", kCopied, {}, 0});
    EXPECT_EQ(dravik::parseKindsList(c.list, d), c.problem);
    EXPECT_EQ(d.variables.size(), 1u);  // untouched
  }
}

TEST(KindDeclarations, FilesInTheirEncodingsAndDelimiters) {
  const std::vector<KindDeclaration> expected = {
      {"id", kCopied, {}, 2},
      {"\xE5\xB9\xB4\xE9\xBD\xA2", kNumeric, {}, 3},
      {"pref", kCategorical, {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE5\xA4\xA7\xE9\x98\xAA", "a,b"}, 4},
      {"smoke", kCategorical, {}, 8}};
  const std::string utf8 =
      "variable,kind,level\r\nid,copy,\r\n\xE5\xB9\xB4\xE9\xBD\xA2,numeric,\r\n"
      "pref,categorical,\xE6\x9D\xB1\xE4\xBA\xAC\r\npref,categorical,\xE5\xA4\xA7\xE9\x98\xAA\r\n"
      ",,\r\npref,Categorical,\"a,b\"\r\nsmoke,categorical,\r\n";
  // 年齢 8E 94 97 EE... in code page 932, as Excel saves a CSV in Japan.
  const std::string cp932 =
      "Variable,Kind,Level\r\nid,copy,\r\n\x94\x4E\x97\xEE,numeric,\r\n"
      "pref,categorical,\x93\x8C\x8B\x9E\r\npref,categorical,\x91\xE5\x8D\xE3\r\n"
      ",,\r\npref,categorical,\"a,b\"\r\nsmoke,categorical,";
  std::string semicolons = utf8;
  for (std::size_t at = 0; (at = semicolons.find(",", at)) != std::string::npos; ++at) {
    // Leaves the comma inside the quoted level "a,b" alone, since it is data and no delimiter. The
    // first comma follows "variable", so at - 2 cannot fall below zero, and the loop's ++at steps
    // past a comma that stays, which would otherwise be found again forever.
    if (semicolons.compare(at - 2, 3, "\"a,") != 0) semicolons[at] = ';';
  }
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8", utf8},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8},
      {"code page 932", cp932},
      {"semicolons", semicolons},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The second argument only labels the declarations and the messages; no file of that name is
    // written here.
    const KindDeclarations d = dravik::parseKindsFile(c.bytes, "k.csv");
    EXPECT_EQ(d.variables, expected);
    EXPECT_EQ(d.file, "k.csv");
  }
  // The level column may be left out, and the last record needs no line end.
  const KindDeclarations two =
      dravik::parseKindsFile("variable,kind\nx,numeric\ny,categorical", "k.csv");
  EXPECT_EQ(two.variables,
            (std::vector<KindDeclaration>{{"x", kNumeric, {}, 2}, {"y", kCategorical, {}, 3}}));
  // Empty columns after the header's, as a spreadsheet writes its used range.
  EXPECT_EQ(dravik::parseKindsFile("variable,kind,level,,\r\nx,numeric,,,\r\n,,,,\r\n", "k.csv")
                .variables,
            (std::vector<KindDeclaration>{{"x", kNumeric, {}, 2}}));
}

TEST(KindDeclarations, FileProblemsNameTheirLine) {
  const char* header = "variable,kind,level\n";
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"another header", "name,kind,level\nx,numeric,\n",
       "k.csv:1: the first record of a kinds file is its header variable,kind,level"},
      {"an unknown kind", std::string(header) + "x,numeric,\ny,nominal,\n",
       "k.csv:3: \"nominal\" (variable \"y\") is no kind: the kinds are copy (or copied), numeric "
       "and categorical"},
      {"a level on a numeric row", std::string(header) + "\nx,numeric,3\n",
       "k.csv:3: variable \"x\" is numeric: a level (\"3\") belongs to a categorical variable "
       "only"},
      {"two kinds", std::string(header) + "x,categorical,a\nx,categorical,b\nx,copied,\n",
       "k.csv:4: variable \"x\" is categorical on line 2 but copied here"},
      {"a level twice", std::string(header) + "x,categorical,a\nx,categorical,b\nx,categorical,a\n",
       "k.csv:4: level \"a\" of variable \"x\" is listed twice, on lines 2 and 4"},
      {"levels, then none", std::string(header) + "x,categorical,a\nx,categorical,\n",
       "k.csv:3: variable \"x\" has a row without a level here and one with a level on line 2: "
       "list every level, or give one row without a level to have them inferred"},
      {"none, then levels", std::string(header) + "x,categorical,\nx,categorical,a\n",
       "k.csv:3: variable \"x\" has a row with a level here and one without a level on line 2: "
       "list every level, or give one row without a level to have them inferred"},
      {"a field beyond the columns", "variable,kind,level,\nx,categorical,a,\nx,categorical,b,c\n",
       "k.csv:3: field 4 holds \"c\": a kinds file has the columns variable, kind and level only"},
      {"a short row", std::string(header) + "x,numeric\n",
       "k.csv:2: the record has 2 fields, but the header has 3"},
      {"not text", std::string(header) + "x,categorical,\x82",
       "k.csv:2: the file ends in the middle of a character (bytes 82): it is not complete code "
       "page 932 (Shift-JIS) text"},
      {"an empty file", "",
       "k.csv: the file holds no header: a CSV file begins with a record of the variables' "
       "labels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(testsupport::whatOf([&] { dravik::parseKindsFile(c.bytes, "k.csv"); }), c.message);
  }
}

TEST(KindDeclarations, WrittenKindsReadBackTheSame) {
  std::vector<KindDeclaration> kinds = {
      {"id", kCopied, {}, 0},
      {"", kNumeric, {}, 0},
      {"net, after \"tax\"", kNumeric, {}, 0},
      {" padded ",
       kCategorical,
       {"0012", "1.0", " x", "a,b", "say \"hi\"", "two\r\nlines", "\r"},
       0},
      {"\xE9\x83\xBD\xE9\x81\x93\xE5\xBA\x9C\xE7\x9C\x8C",
       kCategorical,
       {"\xE8\xA1\xA8", "\xE2\x91\xA0\xE9\xAB\x99"},
       0},
      {"inferred", kCategorical, {}, 0},
  };
  // Each level gets a record of its own that repeats the variable's name, while a variable without
  // levels gets one record with an empty level field.
  const std::string text = dravik::kindsFileText(kinds);
  // rfind with position 0 matches only at the start, so this pins the byte-order mark, the header
  // and the first record together.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBFvariable,kind,level\r\nid,copied,\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\n,numeric,\r\n\"net, after \"\"tax\"\"\",numeric,\r\n"),
            std::string::npos);
  EXPECT_NE(text.find(" padded ,categorical,\"two\r\nlines\"\r\n"), std::string::npos);

  testsupport::TempDir dir;
  testsupport::writeBytes(dir / "k.csv", text);
  const KindDeclarations back = dravik::readKindsFile(dir / "k.csv");
  for (KindDeclaration& d : kinds) d.line = 0;
  std::vector<KindDeclaration> read = back.variables;
  // The entries read back carry file lines while the originals have 0, so lines are cleared to
  // compare names, kinds and levels alone.
  for (KindDeclaration& d : read) d.line = 0;
  EXPECT_EQ(read, kinds);
  EXPECT_EQ(back.variables[3].line, 5);  // after the header and the three rows above it

  const std::string missing = testsupport::whatOf([&] { dravik::readKindsFile(dir / "no.csv"); });
  // Only the first 30 characters, up to the blank after the second colon, are compared, because
  // the rest is the reason for the failure.
  EXPECT_EQ(missing.substr(0, 30), "no.csv: cannot open the file: ");
  const std::string folder = testsupport::whatOf([&] { dravik::readKindsFile(dir.path()); });
  EXPECT_NE(folder.find(": cannot open the file: it is a directory"), std::string::npos) << folder;
}

}  // namespace
