// The files a run replaces besides its report: what stands at the path decides
// how it is replaced, another run's lock refuses it before anything is
// written, the old file's protection is kept, and no temporary file outlives
// the save.
#include "app/core/output/OutputTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/core/platform/PlatformFile.h"
#include "tests/support/TempDir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "tests/support/Devices.h"
#else
#include <windows.h>
#endif

namespace {

// Files saved beside the report, as their formats name them; the workbook is
// written by name, never to a device.
constexpr dravik::RunFile kTableFile{"the results table", "table"};
constexpr dravik::RunFile kWorkbookFile{"the workbook", "workbook", false, false, true};
constexpr dravik::RunFile kModelFile{"the model file", "model file"};

namespace fs = std::filesystem;
using dravik::OutputTarget;
using dravik::RunFile;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    names.push_back(dravik::pathText(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// Claims `path` as `role`, writes `bytes` and puts them in place.
void save(RunFile role, const fs::path& path, const std::string& bytes) {
  OutputTarget target(role, path);
  target.claim();
  const int fd = target.open();
  ASSERT_EQ(dravik::writeFile(fd, bytes.data(), bytes.size()),
            static_cast<std::int64_t>(bytes.size()));
  target.place();
}

// The text of the error that claiming `path` as `role` raises; empty if none.
std::string claimError(RunFile role, const fs::path& path) {
  try {
    OutputTarget target(role, path);
    target.claim();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(OutputTarget, NamesOfEveryLegalLengthAreReplaced) {
  for (const std::size_t length : {1u, 200u, 247u, 248u, 255u}) {
    SCOPED_TRACE(length);
    TempDir dir;
    const fs::path target = dir / std::string(length, 't');
    save(kTableFile, target, "first");
    save(kTableFile, target, "second");
    EXPECT_EQ(readBytes(target), "second");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{std::string(length, 't')});
  }
}

TEST(OutputTarget, FoldersAndPathsThroughFilesAreRefusedWithTheirReason) {
  TempDir dir;
  fs::create_directory(dir / "adir");
  writeBytes(dir / "file.txt", "x");
  const struct {
    fs::path path;
    const char* error;
  } cases[] = {
      {dir / "adir", "cannot replace the results table \"{}\": Is a directory"},
      {dir / "adir/", "cannot create the results table \"{}\": Is a directory"},
      {dir / "new/", "cannot create the results table \"{}\": Is a directory"},
      {dir / "file.txt/t.csv", "cannot create the results table \"{}\": Not a directory"},
      // Found at the claim, before the run, not when the file is written.
      {dir / "missing/t.csv",
       "cannot create the results table \"{}\": a temporary file in its folder cannot be "
       "created: No such file or directory"},
  };
  for (const auto& c : cases) {
    const std::string shown = dravik::pathText(c.path);
    SCOPED_TRACE(shown);
    std::string error = c.error;
    error.replace(error.find("{}"), 2, shown);
    EXPECT_EQ(claimError(kTableFile, c.path), error);
  }
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"adir", "file.txt"}));
}

// One run's claim refuses another's at once, and a name that another run
// created while this one ran is not replaced by it: of two runs with one
// table path, only one saves.
TEST(OutputTarget, OnlyOneOfTwoRunsSavesOnePath) {
  TempDir dir;
  const fs::path existing = dir / "old.csv";
  writeBytes(existing, "old");
  {
    OutputTarget first(kTableFile, existing);
    first.claim();
    EXPECT_EQ(claimError(kTableFile, existing),
              "the results table \"" + dravik::pathText(existing) +
                  "\" is being written by another run; wait for it to end or choose another "
                  "name for the table (the file was left unchanged)");
    EXPECT_EQ(claimError(kModelFile, existing).find("the model file \""), 0u);
  }
  EXPECT_EQ(readBytes(existing), "old");

  const fs::path fresh = dir / "new.csv";
  OutputTarget first(kTableFile, fresh);
  OutputTarget second(kTableFile, fresh);
  first.claim();
  second.claim();
  const int fd2 = second.open();
  ASSERT_EQ(dravik::writeFile(fd2, "second", 6), 6);
  const int fd1 = first.open();
  ASSERT_EQ(dravik::writeFile(fd1, "first", 5), 5);
  first.place();
  try {
    second.place();
    ADD_FAILURE() << "the second run replaced the first one's table";
  } catch (const dravik::OutputError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot create the results table \"" +
                                         dravik::pathText(fresh) +
                                         "\": another run created a file of that name while this "
                                         "one ran; that file was left unchanged");
  }
  EXPECT_EQ(readBytes(fresh), "first");
}

TEST(OutputTarget, NoTemporaryFileOutlivesTheSave) {
  TempDir dir;
  {
    // Left without place(): a failed or interrupted save.
    OutputTarget target(kTableFile, dir / "t.csv");
    target.claim();
    target.open();
    EXPECT_TRUE(fs::exists(target.temporaryPath()));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
  {
    // Asked before the rename, a hook that raises (an interrupt that came
    // while the file was written) leaves the old file.
    struct Stop {};
    writeBytes(dir / "m.json", "old");
    OutputTarget target(kModelFile, dir / "m.json");
    target.claim();
    ASSERT_EQ(dravik::writeFile(target.open(), "new", 3), 3);
    target.beforePlacing([] { throw Stop(); });
    EXPECT_THROW(target.place(), Stop);
  }
  EXPECT_EQ(readBytes(dir / "m.json"), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"m.json"});
  fs::remove(dir / "m.json");
#ifndef _WIN32
  // A signal handler's removal, before the program ends (POSIX systems: a
  // Windows handler does not end the program).
  OutputTarget target(kWorkbookFile, dir / "w.xlsx");
  target.claim();
  target.open();
  const fs::path temporary = target.temporaryPath();
  dravik::removeNotedFiles();
  EXPECT_FALSE(fs::exists(temporary));
#endif
}

#ifndef _WIN32

// Two paths reach one file where a file saved at the one would replace the
// other: one existing file by any name, or one name once links are followed,
// also a link to a name not yet created; devices never.
TEST(OutputTarget, PathsThatReachOneFile) {
  TempDir dir;
  writeBytes(dir / "a", "a");
  fs::create_hard_link(dir / "a", dir / "hard");
  fs::create_directory(dir / "sub");
  fs::create_symlink("new.csv", dir / "to_new");
  fs::create_symlink("to_new", dir / "to_to_new");
  fs::create_symlink("a", dir / "to_a");
  const struct {
    fs::path path, other;
    bool same;
  } cases[] = {
      {dir / "a", dir / "hard", true},
      {dir / "to_a", dir / "a", true},
      {dir / "sub/../a", dir / "a", true},
      {dir / "to_new", dir / "new.csv", true},
      {dir / "to_to_new", dir / "sub/../new.csv", true},
      {dir / "new.csv", dir / "other.csv", false},
      {dir / "a", dir / "new.csv", false},
      {dir / "sub/new.csv", dir / "new.csv", false},
      {"/dev/null", "/dev/null", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string() + " and " + c.other.string());
    EXPECT_EQ(dravik::reachSameFile(c.path, c.other), c.same);
    EXPECT_EQ(dravik::reachSameFile(c.other, c.path), c.same);
  }
  // The claimed file by its open descriptor.
  OutputTarget target(kTableFile, dir / "to_a");
  target.claim();
  const int same = ::open((dir / "hard").c_str(), O_RDONLY);
  const int other = ::open((dir / "sub").c_str(), O_RDONLY);
  EXPECT_TRUE(target.holds(same));
  EXPECT_FALSE(target.holds(other));
  ::close(same);
  ::close(other);
}

// What stands at the path: a regular file and a new name get a temporary file
// and a rename; a link is followed (its target replaced, the link kept); a
// device or a FIFO is written in place.
TEST(OutputTarget, WhatStandsAtThePathDecidesHowItIsReplaced) {
  TempDir dir;
  writeBytes(dir / "regular.csv", "old");
  writeBytes(dir / "target.csv", "old");
  fs::create_symlink("target.csv", dir / "link.csv");
  fs::create_symlink("later.csv", dir / "dangling.csv");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

  save(kTableFile, dir / "regular.csv", "new");
  EXPECT_EQ(readBytes(dir / "regular.csv"), "new");
  save(kTableFile, dir / "fresh.csv", "new");
  EXPECT_EQ(readBytes(dir / "fresh.csv"), "new");
  save(kModelFile, dir / "link.csv", "new");
  EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
  EXPECT_EQ(readBytes(dir / "target.csv"), "new");
  save(kTableFile, dir / "dangling.csv", "new");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.csv"));
  EXPECT_EQ(readBytes(dir / "later.csv"), "new");

  std::string fromFifo;
  std::thread reader([&] { fromFifo = readBytes(dir / "fifo"); });
  save(kTableFile, dir / "fifo", "through the pipe");
  reader.join();
  EXPECT_EQ(fromFifo, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));

  save(kTableFile, "/dev/null", "nothing");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // The workbook is written by name and cannot go to a device.
  EXPECT_EQ(claimError(kWorkbookFile, "/dev/null"),
            "cannot write the workbook \"/dev/null\": it is not a regular file but a device, a "
            "FIFO or a socket; give the name of a file");
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"dangling.csv", "fifo", "fresh.csv", "later.csv", "link.csv",
                                      "regular.csv", "target.csv"}));
}

TEST(OutputTarget, ALockHeldElsewhereRefusesTheClaim) {
  TempDir dir;
  writeBytes(dir / "t.csv", "old");
  const int held = ::open((dir / "t.csv").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_NE(claimError(kTableFile, dir / "t.csv").find("is being written by another run"),
            std::string::npos);
  ::close(held);
  EXPECT_EQ(claimError(kTableFile, dir / "t.csv"), "");
  EXPECT_EQ(readBytes(dir / "t.csv"), "old");
}

TEST(OutputTarget, TheReplacedFileKeepsItsModeAndOwner) {
  TempDir dir;
  const fs::path target = dir / "t.csv";
  writeBytes(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
  // Another owner can only be given by the superuser; others check the mode.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
  }
  save(kTableFile, target, "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  EXPECT_EQ(readBytes(target), "new");
}

#else  // _WIN32

// A spreadsheet holds the file it shows open without sharing deletion: the
// table is refused before the run, not after it.
TEST(OutputTarget, AFileOpenInAnotherProgramIsRefusedBeforeTheRun) {
  TempDir dir;
  const fs::path target = dir / "t.csv";
  writeBytes(target, "old");
  const HANDLE held = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(claimError(kTableFile, target),
            "the results table \"" + dravik::pathText(target) +
                "\" cannot be replaced: it may be open in another program; close it there or "
                "choose another name for the table (the file was left unchanged)");
  CloseHandle(held);
  EXPECT_EQ(readBytes(target), "old");
}

// Device names are devices in every folder: written in place, never renamed over.
TEST(OutputTarget, DeviceNamesAreWrittenInPlace) {
  TempDir dir;
  for (const char* name : {"NUL", "nul.csv"}) {
    SCOPED_TRACE(name);
    save(kTableFile, dir / name, "nothing");
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

#endif  // _WIN32

}  // namespace
