// SPSS and Stata files read through ReadStat: the survey of
// tests/data/statfiles/ as PSPP writes it (UTF-8 and code page 932, bytecode
// compressed, uncompressed and zlib-compressed) and as R's haven writes it
// (a Stata 14 file with tagged missing values), and every way a file can be
// refused.
#include "app/core/input/StatFileReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/core/input/InputError.h"
#include "app/core/input/StatKinds.h"
#include "app/core/platform/PlatformFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/capture.h"

namespace {

using dravik::StatCell;
using dravik::StatCellKind;
using dravik::StatFileReader;
using dravik::StatFormat;
using dravik::StatReadOptions;
using testsupport::TempDir;

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(TEST_DATA_DIR) / "statfiles" / name;
}

// A cell as a short text: "." system-missing, "U:9" a user-missing code,
// "U:.a" a tagged missing value, "U:''" a user-missing code of blanks, a
// number as the shortest text of its double, a text in quotes.
std::string cellText(const StatCell& cell, bool isString) {
  switch (cell.kind) {
    case StatCellKind::SystemMissing:
      return ".";
    case StatCellKind::UserMissing:
      if (cell.tag != 0) return std::string("U:.") + cell.tag;
      if (isString) return "U:'" + std::string(cell.text) + "'";
      return "U:" + dravik::shortestNumberText(cell.number);
    case StatCellKind::Number:
      return dravik::shortestNumberText(cell.number);
    case StatCellKind::Text:
      break;
  }
  return "'" + std::string(cell.text) + "'";
}

// Every case of the file, one line of cell texts a case.
std::vector<std::string> casesOf(const StatFileReader& reader) {
  std::vector<std::string> lines;
  reader.readCases([&](std::int32_t caseIndex, std::span<const StatCell> cells) {
    EXPECT_EQ(caseIndex, static_cast<std::int32_t>(lines.size()));
    EXPECT_EQ(cells.size(), reader.variables().size());
    std::string line;
    for (std::size_t k = 0; k < cells.size(); ++k)
      line += (line.empty() ? "" : " ") + cellText(cells[k], reader.variables()[k].isString);
    lines.push_back(line);
  });
  return lines;
}

// How a message names a file: by its name.
std::string nameOf(const std::filesystem::path& path) { return dravik::pathText(path.filename()); }

std::string readFailure(const std::filesystem::path& path, StatReadOptions options = {}) {
  return testsupport::whatOf([&] {
    StatFileReader reader(path, options);
    casesOf(reader);
  });
}

const std::vector<std::string> kSavCases = {
    "'S001' 1 34 5 'A' '髙橋' 'none' 2.5",       "'S002' 2 45 4 'B' '①番' 'good' 3.75",
    "'S003' U:9 U:999 U:8 U:'' '佐藤' 'none' .", "'S004' 1 U:990 U:9 U:'X' '鈴木' 'fair' 1",
    "'S005' 2 28 1 'A' . 'none' -0.5",           "'S006' 1 61 2 'B' '髙木①' 'good' 4"};

// Each format's variables and values. Reading the values is also the test
// that ReadStat always gets a variable handler: without one, version 1.1.8
// hands its value handler variables it never made.
TEST(StatFileReader, ReadsTheSurveyInEveryFormat) {
  const struct {
    const char* file;
    StatFormat format;
    const char* encoding;
  } files[] = {{"survey_utf8.sav", StatFormat::Sav, "UTF-8"},
               {"survey_cp932.sav", StatFormat::Sav, "CP932"},
               {"survey_cp932_uncompressed.sav", StatFormat::Sav, "CP932"},
               {"survey_utf8.zsav", StatFormat::Zsav, "UTF-8"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const StatFileReader reader(fixture(f.file));
    EXPECT_EQ(reader.format(), f.format);
    EXPECT_EQ(reader.encoding(), f.encoding);
    EXPECT_EQ(reader.caseCount(), 6);
    std::string names;
    for (const dravik::StatVariable& v : reader.variables())
      names += v.name + (v.isString ? "$" : "") + "[" + v.label + "]" +
               "?NOS"[static_cast<int>(v.measure)] + " ";
    EXPECT_EQ(names,
              "id$[調査票番号]N sex[性別]N age[年齢]S sat[満足度]O area$[地域]N name$[氏名]N "
              "comment$[コメント]N score[得点]S ");
    EXPECT_EQ(casesOf(reader), kSavCases);
  }

  const StatFileReader dta(fixture("survey_haven.dta"));
  EXPECT_EQ(dta.format(), StatFormat::Dta);
  EXPECT_EQ(dta.encoding(), "UTF-8");
  std::string names;
  for (const dravik::StatVariable& v : dta.variables())
    names += v.name + (v.isString ? "$" : "") + "[" + v.label + "]" +
             "?NOS"[static_cast<int>(v.measure)] + " ";
  EXPECT_EQ(names,
            "id$[調査票番号]? sex[性別]? age[年齢]? sat[満足度]? name$[氏名]? score[得点]? ");
  EXPECT_EQ(casesOf(dta),
            (std::vector<std::string>{"'S001' 1 34 5 '髙橋' 2.5", "'S002' 2 45 4 '①番' 3.75",
                                      "'S003' U:.a . U:.b '佐藤' .", "'S004' 1 U:.z U:.a '鈴木' 1",
                                      "'S005' 2 28 1 . -0.5", "'S006' 1 61 2 '髙木①' 4"}));
}

// A code page 932 file holds ① (87 40) and 髙 (FB FC), which iconv's
// "SHIFT-JIS" lacks: the file's code page 932 is read as "CP932", and so is
// every name of code page 932 given with --encoding.
TEST(StatFileReader, CodePage932IsMicrosoftsTable) {
  const std::string bytes = testsupport::readBytes(fixture("survey_cp932.sav"));
  ASSERT_NE(bytes.find("\x87\x40\x94\xD4"), std::string::npos);  // ①番
  ASSERT_NE(bytes.find("\xFB\xFC\x8B\xB4"), std::string::npos);  // 髙橋
  for (const char* forced : {"", "cp932", "Shift_JIS", "SJIS", "shift-jis", "windows-31j"}) {
    SCOPED_TRACE(forced);
    StatReadOptions options;
    options.encoding = forced;
    const StatFileReader reader(fixture("survey_cp932.sav"), options);
    EXPECT_EQ(reader.encoding(), "CP932");
    EXPECT_EQ(casesOf(reader), kSavCases);
    const dravik::StatVariable& area = reader.variables()[4];
    ASSERT_NE(area.labelOf(std::string_view("A")), nullptr);
    EXPECT_EQ(*area.labelOf(std::string_view("A")), "①東京");
    EXPECT_EQ(*area.labelOf(std::string_view("B")), "髙崎");
  }
  EXPECT_EQ(dravik::iconvEncodingName("ms_kanji"), "CP932");
  EXPECT_EQ(dravik::iconvEncodingName("windows-1252"), "WINDOWS-1252");
}

// Value labels, user-missing codes and ranges as declared: string keys
// compared without their trailing blanks (the file pads them to 8 bytes, a
// long string's to its width), a code of blanks matching a blank value.
TEST(StatFileReader, ValueLabelsAndMissingValues) {
  const StatFileReader reader(fixture("survey_utf8.sav"));
  const auto& v = reader.variables();
  const dravik::StatVariable& sex = v[1];
  ASSERT_EQ(sex.valueLabels.size(), 3u);
  EXPECT_EQ(sex.valueLabels[2].number, 9.0);
  EXPECT_EQ(sex.valueLabels[2].label, "無回答");
  EXPECT_EQ(sex.missingCodes, std::vector<double>{9.0});
  EXPECT_TRUE(sex.isUserMissing(9.0));
  EXPECT_FALSE(sex.isUserMissing(1.0));

  const dravik::StatVariable& age = v[2];
  ASSERT_EQ(age.missingRanges.size(), 1u);
  EXPECT_EQ(age.missingRanges[0].low, 990.0);
  EXPECT_EQ(age.missingRanges[0].high, 999.0);
  EXPECT_TRUE(age.isUserMissing(995.5));
  EXPECT_FALSE(age.isUserMissing(989.0));

  const dravik::StatVariable& sat = v[3];
  EXPECT_EQ(sat.missingCodes, (std::vector<double>{8.0, 9.0}));
  ASSERT_EQ(sat.valueLabels.size(), 7u);
  EXPECT_EQ(sat.valueLabels[5].label, "わからない");

  const dravik::StatVariable& area = v[4];
  EXPECT_EQ(area.missingTexts, (std::vector<std::string>{"", "X"}));
  EXPECT_TRUE(area.isUserMissing(std::string_view("    ")));
  EXPECT_EQ(*area.labelOf(std::string_view("A       ")), "①東京");
  EXPECT_EQ(area.labelOf(std::string_view(" A")), nullptr);  // leading blanks count

  const dravik::StatVariable& comment = v[6];  // a long string: its keys are 20 bytes
  ASSERT_EQ(comment.valueLabels.size(), 1u);
  EXPECT_EQ(comment.valueLabels[0].text, "none");
  EXPECT_EQ(*comment.labelOf(std::string_view("none")), "コメントなし");

  const StatFileReader dta(fixture("survey_haven.dta"));
  const dravik::StatVariable& dsat = dta.variables()[3];
  ASSERT_EQ(dsat.valueLabels.size(), 7u);
  EXPECT_EQ(dsat.valueLabels[4].label, "とても満足");
  EXPECT_EQ(dsat.valueLabels[5].tag, 'a');  // .a before .b, after the numbers
  EXPECT_EQ(*dsat.labelOfTag('a'), "無回答");
  EXPECT_EQ(*dsat.labelOfTag('b'), "わからない");
  EXPECT_EQ(dsat.labelOfTag('c'), nullptr);
}

// The bytes of `text` in `bytes`, replaced by `replacement` of the same size.
std::string patched(std::string bytes, const std::string& text, const std::string& replacement) {
  const std::size_t at = bytes.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  if (at != std::string::npos) bytes.replace(at, replacement.size(), replacement);
  return bytes;
}

// An encoding fault stops the reading, naming the case and the variable.
TEST(StatFileReader, EncodingFaultNamesCaseAndVariable) {
  TempDir dir;
  const std::filesystem::path bad = dir / "bad.sav";
  // 橋 of case 1's name, in the data, made bytes that are no UTF-8.
  testsupport::writeBytes(bad, patched(testsupport::readBytes(fixture("survey_utf8.sav")),
                                       "\xE9\xAB\x99\xE6\xA9\x8B", "\xE9\xAB\x99\xFF\xFE\x8B"));
  EXPECT_EQ(readFailure(bad), nameOf(bad) +
                                  ": case 1, variable \"name\": the text is not valid UTF-8; give "
                                  "the file's encoding with --encoding");
  // A code page 932 file read as UTF-8 fails in its labels.
  StatReadOptions utf8;
  utf8.encoding = "utf-8";
  EXPECT_EQ(readFailure(fixture("survey_cp932.sav"), utf8),
            nameOf(fixture("survey_cp932.sav")) +
                ": a name or label of the declarations is not valid UTF-8; give the file's "
                "encoding with --encoding");
}

// The case count is checked before any value is read; a file without one is
// counted.
TEST(StatFileReader, CaseCountBounds) {
  TempDir dir;
  const std::string sav = testsupport::readBytes(fixture("survey_utf8.sav"));
  const struct {
    const char* what;
    std::uint32_t count;
    const char* message;  // empty: read, with 6 cases
  } savCounts[] = {{"2^31", 0x80000000u, "declares 2147483648 cases, more than 2147483647"},
                   {"2^32 - 2", 0xFFFFFFFEu, "declares 4294967294 cases, more than 2147483647"},
                   {"none declared", 0xFFFFFFFFu, ""}};
  for (const auto& c : savCounts) {
    SCOPED_TRACE(c.what);
    std::string bytes = sav;
    for (int k = 0; k < 4; ++k) bytes[80 + k] = static_cast<char>((c.count >> (8 * k)) & 0xFF);
    const std::filesystem::path path = dir / "count.sav";
    testsupport::writeBytes(path, bytes);
    if (*c.message != '\0') {
      EXPECT_EQ(readFailure(path), nameOf(path) + ": " + c.message);
    } else {
      const StatFileReader reader(path);
      EXPECT_EQ(reader.caseCount(), 6);
      EXPECT_EQ(casesOf(reader), kSavCases);
    }
  }
  // A Stata file's count is 64 bits from release 118 on.
  const std::filesystem::path dta = dir / "count.dta";
  testsupport::writeBytes(dta, patched(testsupport::readBytes(fixture("survey_haven.dta")),
                                       std::string("<N>\x06\0\0\0\0\0\0\0</N>", 15),
                                       std::string("<N>\0\0\0\x80\0\0\0\0</N>", 15)));
  EXPECT_EQ(readFailure(dta), nameOf(dta) + ": declares 2147483648 cases, more than 2147483647");
}

TEST(StatFileReader, RefusesWhatItCannotRead) {
  TempDir dir;
  const std::string sav = testsupport::readBytes(fixture("survey_utf8.sav"));
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty.sav", "", "is neither an SPSS (.sav, .zsav) nor a Stata (.dta) file: it is empty"},
      {"survey.sav", "id,sex\n1,2\n",
       "is neither an SPSS (.sav, .zsav) nor a Stata (.dta) file: it begins with the bytes 69 64 "
       "2C 73"},
      {"header.sav", sav.substr(0, 100),
       "the SPSS .sav file cannot be read: Unable to read from file"},
      {"cut.sav", sav.substr(0, 600),
       "the SPSS .sav file cannot be read: Unable to read from file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir / c.name;
    testsupport::writeBytes(path, c.bytes);
    EXPECT_EQ(readFailure(path), nameOf(path) + ": " + c.message);
  }
  // A Stata file cut in its value labels, which ReadStat would read without them.
  const std::string dta = testsupport::readBytes(fixture("survey_haven.dta"));
  const std::filesystem::path cutDta = dir / "cut.dta";
  testsupport::writeBytes(cutDta, dta.substr(0, dta.size() - 200));
  EXPECT_EQ(readFailure(cutDta),
            "cut.dta: the Stata .dta file is cut short: it does not end with "
            "its closing tag </stata_dta>");
  // A .sav cut in its data.
  const std::filesystem::path cutData = dir / "cut_data.sav";
  testsupport::writeBytes(cutData, sav.substr(0, sav.size() - 100));
  EXPECT_EQ(readFailure(cutData),
            "cut_data.sav: the SPSS .sav file cannot be read: File did not "
            "contain the expected number of rows");
  StatReadOptions small;
  small.maxBytes = 1000;
  EXPECT_EQ(readFailure(fixture("survey_utf8.sav"), small),
            nameOf(fixture("survey_utf8.sav")) + ": is " + std::to_string(sav.size()) +
                " bytes, more than the 1000 bytes of the largest input");
  EXPECT_EQ(readFailure(dir.path()), nameOf(dir.path()) + ": cannot be opened: Is a directory");
  EXPECT_EQ(readFailure(dir / "missing.sav"),
            nameOf(dir / "missing.sav") + ": cannot be opened: No such file or directory");
}

// A .sav without its machine record names no encoding: ReadStat then hands
// its texts on as they are, taken when they are UTF-8 and refused when not;
// --encoding names it.
TEST(StatFileReader, ASavThatNamesNoEncoding) {
  TempDir dir;
  const std::string record("\x07\0\0\0\x03\0\0\0\x04\0\0\0\x08\0\0\0", 16);
  const std::string unknown("\x07\0\0\0\x63\0\0\0\x04\0\0\0\x08\0\0\0", 16);
  const std::filesystem::path utf8 = dir / "utf8.sav";
  testsupport::writeBytes(
      utf8, patched(testsupport::readBytes(fixture("survey_utf8.sav")), record, unknown));
  const StatFileReader reader(utf8);
  EXPECT_EQ(reader.encoding(), "");
  EXPECT_EQ(casesOf(reader), kSavCases);
  const std::filesystem::path cp932 = dir / "cp932.sav";
  testsupport::writeBytes(
      cp932, patched(testsupport::readBytes(fixture("survey_cp932.sav")), record, unknown));
  EXPECT_EQ(readFailure(cp932),
            "cp932.sav: a name or label of the declarations is not valid UTF-8 "
            "and the file does not name its encoding; give it with --encoding");
  StatReadOptions sjis;
  sjis.encoding = "sjis";
  const StatFileReader named(cp932, sjis);
  EXPECT_EQ(named.encoding(), "CP932");
  EXPECT_EQ(casesOf(named), kSavCases);
}

// A .sav's creation date and time (bytes 92 to 108 of its header) are not
// needed: blank or garbled, as some writers leave them, the file is read.
TEST(StatFileReader, AGarbledCreationDateIsNoFault) {
  TempDir dir;
  const std::string sav = testsupport::readBytes(fixture("survey_utf8.sav"));
  for (const std::string& date : {std::string(17, ' '), std::string("32 Foo 99xx:yy:zz")}) {
    SCOPED_TRACE(date);
    std::string bytes = sav;
    bytes.replace(92, 17, date);
    const std::filesystem::path path = dir / "date.sav";
    testsupport::writeBytes(path, bytes);
    EXPECT_EQ(casesOf(StatFileReader(path)), kSavCases);
  }
}

// Every prefix of each file, and each file with bytes overwritten all along
// it, is read or refused with an InputError: never a crash (the sanitizer
// build runs this too).
TEST(StatFileReader, CutAndDamagedFilesAreRefusedNotACrash) {
  TempDir dir;
  for (const char* name : {"survey_utf8.sav", "survey_utf8.zsav", "survey_haven.dta",
                           "survey_cp932_uncompressed.sav"}) {
    SCOPED_TRACE(name);
    const std::string bytes = testsupport::readBytes(fixture(name));
    std::vector<std::string> variants;
    for (std::size_t n = 0; n < bytes.size(); n += 7) variants.push_back(bytes.substr(0, n));
    for (std::size_t at = 0; at < bytes.size(); at += 5)
      for (const char value : {'\0', '\xFF', '\x7F'}) {
        std::string damaged = bytes;
        damaged[at] = value;
        if (at + 1 < damaged.size()) damaged[at + 1] = value;
        variants.push_back(damaged);
      }
    const std::filesystem::path path = dir / name;
    int refused = 0;
    for (const std::string& variant : variants) {
      testsupport::writeBytes(path, variant);
      try {
        const StatFileReader reader(path);
        reader.readCases([](std::int32_t, std::span<const StatCell>) {});
      } catch (const dravik::InputError& e) {
        ++refused;
        EXPECT_EQ(std::string(e.what()).rfind(nameOf(path) + ": ", 0), 0u) << e.what();
      }
    }
    EXPECT_GT(refused, 0);
  }
}

TEST(StatFileReader, UnicodePathsAndRepeatedReads) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / dravik::pathFromText("調査①データ.zsav");
  testsupport::writeBytes(path, testsupport::readBytes(fixture("survey_utf8.zsav")));
  const StatFileReader reader(path);
  EXPECT_EQ(casesOf(reader), kSavCases);
  // An exception from the handler passes through, and the file reads again.
  EXPECT_EQ(testsupport::whatOf([&] {
              reader.readCases([](std::int32_t caseIndex, std::span<const StatCell>) {
                if (caseIndex == 2) throw std::runtime_error("stop at case 3");
              });
            }),
            "stop at case 3");
  EXPECT_EQ(casesOf(reader), kSavCases);
}

TEST(StatFileReader, FormatByContentAndByName) {
  using dravik::statFormatOfBytes;
  using dravik::statFormatOfName;
  EXPECT_EQ(statFormatOfBytes("$FL2@(#) SPSS"), StatFormat::Sav);
  EXPECT_EQ(statFormatOfBytes("$FL3@(#) SPSS"), StatFormat::Zsav);
  EXPECT_EQ(statFormatOfBytes("<stata_dta><header><release>118"), StatFormat::Dta);
  EXPECT_EQ(statFormatOfBytes(std::string("\x72\x02\x01\x00", 4)), StatFormat::Dta);  // release 114
  EXPECT_EQ(statFormatOfBytes(std::string("\x72\x03\x01\x00", 4)), std::nullopt);
  EXPECT_EQ(statFormatOfBytes("PK\x03\x04"), std::nullopt);
  EXPECT_EQ(statFormatOfBytes("$FL"), std::nullopt);
  EXPECT_EQ(statFormatOfName("a/survey.SAV"), StatFormat::Sav);
  EXPECT_EQ(statFormatOfName("survey.zsav"), StatFormat::Zsav);
  EXPECT_EQ(statFormatOfName("survey.Dta"), StatFormat::Dta);
  EXPECT_EQ(statFormatOfName("survey.sav.csv"), std::nullopt);
  // The content decides: a .zsav named .sav is read as a .zsav.
  TempDir dir;
  testsupport::writeBytes(dir / "z.sav", testsupport::readBytes(fixture("survey_utf8.zsav")));
  EXPECT_EQ(StatFileReader(dir / "z.sav").format(), StatFormat::Zsav);
}

}  // namespace
