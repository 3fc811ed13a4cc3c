// The path an operand is shown as: the lexically normal absolute path, except
// that nothing is normalized across a symbolic link or past something that is
// no folder, so the shown path names the file the operand names.
#include "app/cli/CommandPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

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
    EXPECT_EQ(dravik::shownPath(argument, error).string(),
              fs::absolute(argument).lexically_normal().string());
    EXPECT_FALSE(error);
  }
}

TEST(ShownPath, NothingIsNormalizedAcrossALinkOrPastWhatIsNoFolder) {
  TempDir dir;
  fs::create_directories(dir / "x/y");
  writeBytes(dir / "f.txt", "");
  fs::create_directory_symlink("x/y", dir / "L");  // L/.. is x, not the folder of L
  fs::create_symlink("nowhere", dir / "D");
  const fs::path at = fs::canonical(dir.path());
  const struct {
    const char* argument;
    fs::path shown;
  } cases[] = {
      {"L/../out.txt", at / "x/out.txt"},
      {"L/../y/../f.txt", at / "x/f.txt"},
      {"./L/./../../f.txt", at / "f.txt"},
      {"L/in.txt", at / "L/in.txt"},  // no "..": the link stays as written
      {"missing/../out.txt", at / "missing/../out.txt"},
      {"f.txt/../out.txt", at / "f.txt/../out.txt"},
      {"D/../out.txt", at / "D/../out.txt"},
      {"missing/../x/../out.txt", at / "missing/../x/../out.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    std::error_code error;
    EXPECT_EQ(dravik::shownPath((at / c.argument).string(), error), c.shown);
    InFolder in(at);
    EXPECT_EQ(dravik::shownPath(c.argument, error), c.shown);
  }
}

TEST(ShownPath, AVanishedWorkingFolderIsAnErrorForRelativePathsOnly) {
  TempDir dir;
  fs::create_directory(dir / "gone");
  InFolder in(dir / "gone");
  fs::remove(dir / "gone");
  std::error_code error;
  EXPECT_EQ(dravik::shownPath("in.txt", error), fs::path());
  EXPECT_TRUE(error);
  EXPECT_EQ(dravik::shownPath("/tmp/in.txt", error), fs::path("/tmp/in.txt"));
  EXPECT_FALSE(error);
}

}  // namespace
