/*
 * Checks that a file handle gives up its descriptor when moved and closes it at the end of its
 * scope, and that two paths are matched as one file even before that file exists.
 */
#include "app/core/platform/FileOutput.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/core/platform/PlatformFile.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

TEST(FileOutput, AHandleClosesItsFileOnceWhenItEnds) {
  TempDir dir;
  writeBytes(dir / "in.txt", "x");
  // Kept outside the block so the number can still be tried after both handles have ended.
  int fd = -1;
  {
    dravik::FileHandle file(dravik::openFileForReading(dir / "in.txt"));
    fd = file.get();
    ASSERT_GE(fd, 0);
    dravik::FileHandle moved(std::move(file));
    // The emptied source leaves a single owner, so only one destructor closes the descriptor.
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(moved.get(), fd);
  }
  // The descriptor is no longer open: closing it again fails.
  EXPECT_EQ(dravik::closeFile(fd), -1);
}

TEST(FileOutput, APathIsRefusedWhenItNamesAnotherFileOfTheRun) {
  TempDir dir;
  writeBytes(dir / "in.txt", "x");
  // The folder has to exist for the system to follow sub/.. in the cases below.
  fs::create_directories(dir / "sub");
  const struct {
    const char* what;
    fs::path path, other;
    bool same;
  } cases[] = {
      {"the same path", dir / "in.txt", dir / "in.txt", true},
      {"through ..", dir / "sub" / ".." / "in.txt", dir / "in.txt", true},
      {"another existing file", dir / "sub", dir / "in.txt", false},
      {"a new file and an existing one", dir / "new.txt", dir / "in.txt", false},
      {"one new file by two spellings", dir / "new.txt", dir / "sub" / ".." / "new.txt", true},
  };
  // new.txt is never created, so its two spellings can only be matched by where they lead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dravik::namesSameFile(c.path, c.other), c.same);
  }
}

}  // namespace
