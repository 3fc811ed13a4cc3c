// Files are never damaged: the input is only ever read, whatever kind of run
// it takes part in, and a report path that cannot be used gives a clear
// message and exit status 2.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "app/core/platform/PlatformFile.h"
#include "tests/support/ConvertCommand.h"
#include "tests/support/Devices.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::convert;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

fs::path fixture(const std::string& name) { return fs::path(TEST_DATA_DIR) / name; }

// A row that needs what this system lacks is left out, with the reason printed.
bool runnable(const std::string& report, bool haveSymlink) {
  const char* reason = nullptr;
  if (report == "/dev/full" && !testsupport::hasDevFull()) reason = testsupport::kNoDevFull;
  if (report == "link.txt" && !haveSymlink)
    reason = "needs a symbolic link, which this system's library cannot make";
  if (reason != nullptr) std::cout << "[ SKIPPED  ] report " << report << ": " << reason << '\n';
  return reason == nullptr;
}

// Makes `link` a symbolic link to `target`; false where the system cannot.
bool symlinkTo(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  return !ec;
}

TEST(FileSafety, TheInputIsOnlyReadByEveryKindOfRun) {
  const struct {
    const char* what;
    const char* input;  // fixture copied to in.txt
    const char* report;
    int status;
  } cases[] = {
      {"completed", "sample_age_sex.txt", "out.txt", 0},
      {"stopped by a code out of range", "stop_code_out_of_range.txt", "out.txt", 1},
      {"stopped by an empty category", "stop_empty_category.txt", "out.txt", 1},
      {"malformed", "bad/value_not_a_number.txt", "out.txt", 2},
      {"report is the input", "sample_age_sex.txt", "in.txt", 2},
      {"report is a symbolic link to the input", "sample_age_sex.txt", "link.txt", 2},
      {"report is a hard link to the input", "sample_age_sex.txt", "hard.txt", 2},
      {"report is a directory", "sample_age_sex.txt", "adir", 2},
      {"report under a missing directory", "sample_age_sex.txt", "missing/out.txt", 2},
      {"report on a full disk", "sample_age_sex.txt", "/dev/full", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::copy_file(fixture(c.input), dir / "in.txt");
    const bool haveSymlink = symlinkTo("in.txt", dir / "link.txt");
    if (!runnable(c.report, haveSymlink)) continue;
    fs::create_hard_link(dir / "in.txt", dir / "hard.txt");
    fs::create_directory(dir / "adir");
    // An old modification time, so that any write would show; whole seconds,
    // which every file system keeps exactly.
    const auto old = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                              std::chrono::hours(24));
    fs::last_write_time(dir / "in.txt", old);
    const std::string bytes = readBytes(dir / "in.txt");

    const auto r = convert(dir, {"in.txt", c.report});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(readBytes(dir / "in.txt"), bytes);
    EXPECT_EQ(fs::last_write_time(dir / "in.txt"), old);
    EXPECT_TRUE(fs::is_directory(dir / "adir"));
  }
}

TEST(FileSafety, ReportPathsThatCannotBeUsedGiveAClearMessage) {
  TempDir dir;
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  const bool haveSymlink = symlinkTo("in.txt", dir / "link.txt");
  fs::create_directory(dir / "adir");
  // The path as the command shows it: absolute, in the system's form.
  const auto at = [&](const std::string& report) { return testsupport::shownPath(dir, report); };
  const struct {
    const char* report;
    std::string err;
  } cases[] = {
      {"link.txt", "dravik-convert: the report file \"" + at("link.txt") +
                       "\" is the input data file itself; choose another name for the "
                       "report (the input file was left unchanged)\n"},
      {"adir",
       "dravik-convert: cannot create the report file \"" + at("adir") + "\": Is a directory\n"},
      {"missing/out.txt", "dravik-convert: cannot create the report file \"" +
                              at("missing/out.txt") + "\": No such file or directory\n"},
      {"in.txt/out.txt", "dravik-convert: cannot create the report file \"" + at("in.txt/out.txt") +
                             "\": Not a directory\n"},
      // The run got as far as it could; the message says the report is not whole.
      {"/dev/full",
       "dravik-convert: cannot write the report file \"/dev/full\": No space left on device\n"
       "dravik-convert: the report /dev/full is incomplete: it holds the lines written before "
       "the failure\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    if (!runnable(c.report, haveSymlink)) continue;
    const auto r = convert(dir, {"in.txt", c.report});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
