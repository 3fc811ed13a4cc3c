// The path an operand is shown as: the lexically normal absolute path, except
// that nothing is normalized across a symbolic link or past something that is
// no folder, so the shown path names the file the operand names.
#include "app/cli/CommandPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <string>

#include "app/core/platform/PlatformFile.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeBytes;

// Runs the rest of the scope in `folder`.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(old_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path old_;
};

TEST(ShownPath, WithoutLinksItIsTheLexicallyNormalAbsolutePath) {
  TempDir dir;
  fs::create_directories(dir / "x/y");
  writeBytes(dir / "in.txt", "");
  const fs::path at = fs::canonical(dir.path());  // the working folder as getcwd gives it
  InFolder in(at);
  for (const std::string& argument : std::initializer_list<std::string>{
           "in.txt", "examples/survey.txt", "./x/../in.txt", "x/./y//out.txt", "x/y/../../in.txt",
           "x/", "x/..", ".", "x/y/.", "../" + at.filename().string() + "/in.txt",
           (at / "x/../in.txt").string(), "/", "/..", "/../tmp"}) {
    SCOPED_TRACE(argument);
    std::error_code error;
    // The working folder joined with the operand, as text: fs::absolute
    // would ask Windows, which resolves ".." and drops a final separator.
    EXPECT_EQ(dravik::shownPath(argument, error).string(),
              (at / dravik::pathFromText(argument)).lexically_normal().string());
    EXPECT_FALSE(error);
  }
}

TEST(ShownPath, NothingIsNormalizedAcrossALinkOrPastWhatIsNoFolder) {
  TempDir dir;
  fs::create_directories(dir / "x/y");
  writeBytes(dir / "f.txt", "");
  std::error_code noLinks;
  fs::create_directory_symlink("x/y", dir / "L", noLinks);  // L/.. is x, not the folder of L
  if (!noLinks) fs::create_symlink("nowhere", dir / "D", noLinks);
  const fs::path at = fs::canonical(dir.path());
  const struct {
    const char* argument;
    fs::path shown;
    bool link;
  } cases[] = {
      {"L/../out.txt", at / "x/out.txt", true},
      {"L/../y/../f.txt", at / "x/f.txt", true},
      {"./L/./../../f.txt", at / "f.txt", true},
      {"L/in.txt", at / "L/in.txt", true},  // no "..": the link stays as written
      {"missing/../out.txt", at / "missing/../out.txt", false},
      {"f.txt/../out.txt", at / "f.txt/../out.txt", false},
      {"D/../out.txt", at / "D/../out.txt", true},
      {"missing/../x/../out.txt", at / "missing/../x/../out.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    if (c.link && noLinks) {
      std::cout << "[ SKIPPED  ] " << c.argument
                << ": needs a symbolic link, which this system's library cannot make\n";
      continue;
    }
    std::error_code error;
    EXPECT_EQ(dravik::shownPath((at / c.argument).string(), error), c.shown);
    InFolder in(at);
    EXPECT_EQ(dravik::shownPath(c.argument, error), c.shown);
  }
}

TEST(ShownPath, DeviceNamespaceAndNetworkPathsStayAsGiven) {
#ifndef _WIN32
  GTEST_SKIP() << "\\\\?\\, \\\\.\\ and UNC paths are Windows' own; here a backslash is part of a "
                  "name";
#else
  // Windows takes them as they stand: no working folder's drive before them,
  // no ".." or "." applied, no separator changed.
  for (const char* argument :
       {"\\\\?\\C:\\data\\..\\in.txt", "\\\\?\\UNC\\server\\share\\in.txt", "\\\\.\\NUL", "//./nul",
        "\\\\.\\C:\\data\\.\\in.txt", "//?/C:/data/in.txt",
        // A UNC path, which the system completes from its share.
        "\\\\server\\share\\data\\in.txt", "//server/share/in.txt"}) {
    SCOPED_TRACE(argument);
    std::error_code error;
    EXPECT_EQ(dravik::pathText(dravik::shownPath(argument, error)), argument);
    EXPECT_FALSE(error);
  }
#endif
}

TEST(ShownPath, AVanishedWorkingFolderIsAnErrorForRelativePathsOnly) {
  TempDir dir;
  fs::create_directory(dir / "gone");
  InFolder in(dir / "gone");
  std::error_code inUse;
  fs::remove(dir / "gone", inUse);
  if (inUse) GTEST_SKIP() << "needs a working folder that can be removed; this system keeps it";
  std::error_code error;
  EXPECT_EQ(dravik::shownPath("in.txt", error), fs::path());
  EXPECT_TRUE(error);
  EXPECT_EQ(dravik::shownPath("/tmp/in.txt", error), fs::path("/tmp/in.txt"));
  EXPECT_FALSE(error);
}

}  // namespace
