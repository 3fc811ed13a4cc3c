// The batch command on Windows paths that the system takes as they stand
// (\\?\ past the 260-character limit, \\.\ for devices), and a report on
// standard output recognized by the file or console that standard output is.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "app/core/platform/PlatformFile.h"
#include "tests/support/ConvertCommand.h"
#include "tests/support/ExpectedReport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::convert;
using testsupport::readBytes;
using testsupport::TempDir;
using Result = testsupport::CommandResult;

fs::path fixture(const std::string& name) {
  return fs::absolute(fs::path(TEST_DATA_DIR) / name).lexically_normal();
}

// The full path of `path` behind the \\?\ prefix.
std::wstring verbatim(const fs::path& path) {
  return L"\\\\?\\" + fs::absolute(path).lexically_normal().make_preferred().native();
}

// Removes `folder` and everything in it through its \\?\ path, which the
// library's removal (TempDir's) does not reach past 260 characters.
void removeTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        removeTree(path);
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  RemoveDirectoryW(folder.c_str());
}

class RemovedTree {
 public:
  explicit RemovedTree(std::wstring folder) : folder_(std::move(folder)) {}
  ~RemovedTree() { removeTree(folder_); }
  RemovedTree(const RemovedTree&) = delete;
  RemovedTree& operator=(const RemovedTree&) = delete;

 private:
  std::wstring folder_;
};

TEST(WindowsPaths, VerbatimPathsPastTheLengthLimitAreOpenedAndShownAsGiven) {
  TempDir dir;
  std::wstring folder = verbatim(dir.path());
  const RemovedTree removed(folder + L"\\" + std::wstring(60, L'a'));
  for (wchar_t letter = L'a'; letter < L'f'; ++letter) {
    folder += L"\\" + std::wstring(60, letter);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
  }
  const std::wstring input = folder + L"\\in.txt";
  const std::wstring report = folder + L"\\out.txt";
  const std::wstring table = folder + L"\\out.csv";
  ASSERT_GT(report.size() - 4, std::size_t{MAX_PATH});  // too long without the prefix
  ASSERT_TRUE(CopyFileW(fixture("sample_age_sex.txt").c_str(), input.c_str(), TRUE));
  const std::string inputText = dravik::pathText(input);
  const std::string reportText = dravik::pathText(report);

  const Result r = convert(dir, {"--csv", dravik::pathText(table), inputText, reportText});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, reportText + " was saved.\n");
  EXPECT_EQ(r.err, "");
  // The report's first line names the input as given.
  EXPECT_EQ(readBytes(report),
            testsupport::withInputPath(readBytes(fixture("sample_age_sex.report")), inputText));
  // The table is the one a short path gets.
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  ASSERT_EQ(convert(dir, {"--csv", "short.csv", "in.txt", "short.txt"}).status, 0);
  EXPECT_EQ(readBytes(table), readBytes(dir / "short.csv"));

  // A message names the file as given too.
  const Result folderAsReport = convert(dir, {inputText, dravik::pathText(folder)});
  EXPECT_EQ(folderAsReport.status, 2);
  EXPECT_NE(folderAsReport.err.find("\"" + dravik::pathText(folder) + "\": Is a directory"),
            std::string::npos)
      << folderAsReport.err;
}

TEST(WindowsPaths, DevicePathsAreShownAsGiven) {
  TempDir dir;
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  for (const char* device : {"\\\\.\\NUL", "//./nul"}) {
    SCOPED_TRACE(device);
    const Result report = convert(dir, {"in.txt", device});
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.out, std::string(device) + " was saved.\n");
    EXPECT_EQ(report.err, "");

    const Result workbook = convert(dir, {"--xlsx", device, "in.txt", "out.txt"});
    EXPECT_EQ(workbook.status, 2);
    EXPECT_EQ(workbook.err, std::string("dravik-convert: cannot write the workbook \"") + device +
                                "\": it is not a regular file but a device, a FIFO or a socket; "
                                "give the name of a file\n");
  }
  EXPECT_FALSE(fs::exists(dir / "NUL"));
}

// "-" as REPORT would be a file of that name; the advice names what Windows has.
TEST(WindowsPaths, ADashAsReportIsRefusedWithWindowsAdvice) {
  TempDir dir;
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  const Result dash = convert(dir, {"in.txt", "-"});
  EXPECT_EQ(dash.status, 2);
  EXPECT_EQ(dash.err,
            "dravik-convert: the REPORT operand \"-\" would be a file named \"-\"; to show the "
            "report on the console give CON, for a file of that name give .\\-\n");
  EXPECT_FALSE(fs::exists(dir / "-"));
}

// Standard output is a file here (the test sends it to one): that file as the
// report, by any name, holds the report alone.
TEST(WindowsPaths, AReportOnStandardOutputHasNoSavedLine) {
  TempDir dir;
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  ASSERT_EQ(convert(dir, {"in.txt", "file.txt"}).status, 0);
  const std::string report = readBytes(dir / "file.txt");
  const std::string standardOutput = ".stdout";  // where convert() sends it
  const std::string longName = dravik::pathText(verbatim(dir / standardOutput));
  for (const std::string& name : {standardOutput, longName}) {
    SCOPED_TRACE(name);
    const Result r = convert(dir, {"in.txt", name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.outBytes, report);
    EXPECT_EQ(r.err, "");
  }

  const Result both = convert(dir, {"--csv", "-", "in.txt", longName});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err, "dravik-convert: the report \"" + longName +
                          "\" is standard output, where --csv - would write the table too; give "
                          "the table or the report a file of its own\n");

  // Another file is no standard output.
  const Result other = convert(dir, {"in.txt", "other.txt"});
  EXPECT_EQ(other.out, "other.txt was saved.\n");
}

// Restores the process's standard output handle when the scope ends.
class StandardOutputHandle {
 public:
  explicit StandardOutputHandle(HANDLE h) : old_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, h);
  }
  ~StandardOutputHandle() { SetStdHandle(STD_OUTPUT_HANDLE, old_); }
  StandardOutputHandle(const StandardOutputHandle&) = delete;
  StandardOutputHandle& operator=(const StandardOutputHandle&) = delete;

 private:
  HANDLE old_;
};

TEST(WindowsPaths, TheConsoleIsStandardOutputByItsNames) {
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
    GTEST_SKIP() << "needs a console whose mode can be read; this process has none";
  }
  {
    StandardOutputHandle out(console);
    for (const char* name : {"CON", "con", "CONOUT$", "\\\\.\\CON", "//./conout$", "C:\\x\\CON"}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(dravik::isStandardOutput(dravik::pathFromText(name)));
    }
    for (const char* name : {"NUL", "\\\\.\\NUL", "C:\\x\\out.txt", "CONIN$", "CONSOLE"}) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(dravik::isStandardOutput(dravik::pathFromText(name)));
    }
  }
  CloseHandle(console);
}

}  // namespace

#endif  // _WIN32
