// The batch command, run as a program: exit statuses, messages and the report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/PlatformFile.h"
#include "app/core/TextCodec.h"
#include "tests/support/ConvertCommand.h"
#include "tests/support/Devices.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

using Result = testsupport::CommandResult;
using testsupport::convert;

// Absolute, so that the command finds it from its own directory (under Wine a
// Linux path needs the current drive).
fs::path fixture(const std::string& name) {
  return fs::absolute(fs::path(TEST_DATA_DIR) / name).lexically_normal();
}

TEST(ConvertCommand, CompletedRunSavesTheReport) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  // Block 1 shows the input as a file dialog gives it: absolute, without "." or "..".
  const Result r = convert(dir, {"./sub/../in.txt", "out.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "out.txt was saved.\n");
  EXPECT_EQ(r.err, "");
  std::string expected = readBytes(fixture("sample_age_sex.report"));
  expected.replace(expected.find("@INPUT@"), 7, testsupport::shownPath(dir, "in.txt"));
  EXPECT_EQ(readBytes(dir / "out.txt"), expected);

  const Result quiet = convert(dir, {"--quiet", "in.txt", "out2.txt"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(readBytes(dir / "out2.txt"), expected);
}

TEST(ConvertCommand, JapaneseNamesArriveWhole) {
  // On Windows the names come from the UTF-16 command line, not through the
  // ANSI code page, which would turn them into "?".
  TempDir dir;
  const std::string folder = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF";               // データ
  const std::string input = folder + "/\xE8\xAA\xBF\xE6\x9F\xBB\xE2\x91\xA0.txt";  // 調査①.txt
  const std::string report = "\xE5\xA0\xB1\xE5\x91\x8A.txt";                       // 報告.txt
  fs::create_directory(dir.path() / dravik::pathFromText(folder));
  fs::copy_file(fixture("sample_age_sex.txt"), dir.path() / dravik::pathFromText(input));
  const Result r = convert(dir, {input, report});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report + " was saved.\n");
  EXPECT_EQ(r.err, "");
  dravik::Cp932Encoder encoder;
  std::string shown;
  encoder.append(shown, testsupport::shownPath(dir, input));
  std::string expected = readBytes(fixture("sample_age_sex.report"));
  expected.replace(expected.find("@INPUT@"), 7, shown);
  EXPECT_EQ(readBytes(dir.path() / dravik::pathFromText(report)), expected);
}

TEST(ConvertCommand, StopRulesExitWithOne) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"stop_code_out_of_range.txt",
       "dravik-convert: stopped by rule A: a categorical code is out of range; the report ends "
       "with the variable and case that hold it\n"},
      {"stop_empty_category.txt",
       "dravik-convert: stopped by rule B: a category has no cases; the report ends with the "
       "empty categories of the variable\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    const Result r = convert(dir, {dravik::pathText(fixture(c.input)), "report.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "report.txt was saved.\n");
    EXPECT_EQ(r.err, c.message);
    std::string expected =
        readBytes(fixture(std::string(c.input, std::string(c.input).size() - 4) + ".report"));
    expected.replace(expected.find("@INPUT@"), 7, dravik::pathText(fixture(c.input)));
    EXPECT_EQ(readBytes(dir / "report.txt"), expected);
  }
}

TEST(ConvertCommand, FailuresExitWithTwo) {
  TempDir dir;
  writeBytes(dir / "bad.txt", "/\n1\n/\nage\n/\n1\n/\n23\n4x\n/\n");
  writeBytes(dir / "good.txt", readBytes(fixture("sample_age_sex.txt")));
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string err;
    const char* report;  // a file the run must leave, or nullptr for none
  } cases[] = {
      {"no operands",
       {},
       "dravik-convert: missing operand: an INPUT and a REPORT file are needed\n"
       "Usage: dravik-convert [--quiet] INPUT REPORT\n"
       "Try 'dravik-convert --help' for more information.\n",
       nullptr},
      {"three operands",
       {"a", "b", "c"},
       "dravik-convert: too many operands: give one INPUT and one REPORT file\n"
       "Usage: dravik-convert [--quiet] INPUT REPORT\n"
       "Try 'dravik-convert --help' for more information.\n",
       nullptr},
      {"unknown option",
       {"--fast", "good.txt", "r.txt"},
       "dravik-convert: unknown option --fast\nTry 'dravik-convert --help' for more information.\n",
       nullptr},
      {"missing input",
       {"missing.txt", "r1.txt"},
       "dravik-convert: missing.txt: cannot open the file: No such file or directory\n",
       nullptr},
      {"report over the input",
       {"good.txt", "./good.txt"},
       "dravik-convert: the report file \"" + testsupport::shownPath(dir, "good.txt") +
           "\" is the input data file itself; choose another name for the report (the input "
           "file was left unchanged)\n",
       nullptr},
      {"malformed input",
       {"bad.txt", "r2.txt"},
       "dravik-convert: bad.txt:9: variable 1 (age): \"4x\" is not a number\n"
       "dravik-convert: the report r2.txt is incomplete: it holds the lines written before the "
       "failure\n",
       "r2.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = convert(dir, c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    if (c.report) {
      EXPECT_TRUE(fs::exists(dir / c.report));
    }
  }
  EXPECT_FALSE(fs::exists(dir / "r1.txt"));
  EXPECT_EQ(readBytes(dir / "good.txt"), readBytes(fixture("sample_age_sex.txt")));
  const std::string incomplete = readBytes(dir / "r2.txt");
  EXPECT_TRUE(incomplete.ends_with(
      "-------------------------------------\r\n\r\nk = 0   nCatPerVar = 1\r\n\r\n"))
      << incomplete;
}

TEST(ConvertCommand, AWriteErrorAtTheEndIsAFailure) {
  if (!testsupport::hasDevFull()) GTEST_SKIP() << testsupport::kNoDevFull;
  TempDir dir;
  const Result r = convert(dir, {fixture("sample_age_sex.txt").string(), "/dev/full"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "dravik-convert: cannot write the report file \"/dev/full\": No space left on device\n"
            "dravik-convert: the report /dev/full is incomplete: it holds the lines written "
            "before the failure\n");
}

TEST(ConvertCommand, HelpAndVersion) {
  TempDir dir;
  const Result help = convert(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: dravik-convert [--quiet] INPUT REPORT\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
  const Result version = convert(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "dravik-convert " DRAVIK_VERSION "\n");
}

}  // namespace
