// The files a run writes besides the report are as safe as the report: one
// that another run holds is refused before anything is written, standard
// output carries one thing only, the saved line shows the report's name
// visibly, and an interrupt while the table is written never calls the whole
// report incomplete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ConvertCommand.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::convert;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

fs::path fixture(const std::string& name) { return fs::path(TEST_DATA_DIR) / name; }

// An exclusive lock on `path`, as another run holds it, while it lives.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

TEST(OutputSafety, AFileAnotherRunHoldsIsRefusedBeforeTheRun) {
  const struct {
    const char* option;
    const char* file;
    const char* named;
    const char* noun;
  } cases[] = {
      {"--csv", "t.csv", "the results table", "table"},
      {"--save-model", "m.json", "the model file", "model file"},
      {"--xlsx", "w.xlsx", "the workbook", "workbook"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    TempDir dir;
    fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
    writeBytes(dir / c.file, "another run's");
    const HeldLock lock(dir / c.file);
    ASSERT_TRUE(lock.locked());
    const auto r = convert(dir, {c.option, c.file, "in.txt", "r.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("dravik-convert: ") + c.named + " \"" +
                         testsupport::shownPath(dir, c.file) +
                         "\" is being written by another run; wait for it to end or choose "
                         "another name for the " +
                         c.noun + " (the file was left unchanged)\n");
    EXPECT_FALSE(fs::exists(dir / "r.txt"));  // refused before the report was made
    EXPECT_EQ(readBytes(dir / c.file), "another run's");
  }
}

// A device is written by any number of runs at once: its lock is not taken.
TEST(OutputSafety, AReportOnADeviceIsNotLocked) {
  TempDir dir;
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  const HeldLock lock("/dev/null");
  ASSERT_TRUE(lock.locked());
  const auto r = convert(dir, {"--csv", "/dev/null", "in.txt", "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "/dev/null was saved.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(OutputSafety, StandardOutputCarriesTheReportAlone) {
  TempDir dir;
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  ASSERT_EQ(convert(dir, {"in.txt", "file.txt"}).status, 0);
  const std::string report = readBytes(dir / "file.txt");

  // The report on standard output: no status line after it.
  const auto onStdout = convert(dir, {"in.txt", "/dev/stdout"});
  EXPECT_EQ(onStdout.status, 0) << onStdout.err;
  EXPECT_EQ(onStdout.outBytes, report);

  // Not the table there too.
  const auto both = convert(dir, {"--csv", "-", "in.txt", "/dev/stdout"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err,
            "dravik-convert: the report \"/dev/stdout\" is standard output, where --csv - would "
            "write the table too; give the table or the report a file of its own\n");

  // "-" would be a file of that name.
  const auto dash = convert(dir, {"in.txt", "-"});
  EXPECT_EQ(dash.status, 2);
  EXPECT_EQ(dash.out, "");
  EXPECT_EQ(dash.err,
            "dravik-convert: the REPORT operand \"-\" would be a file named \"-\"; to write the "
            "report to standard output give /dev/stdout, for a file of that name give ./-\n");
  EXPECT_FALSE(fs::exists(dir / "-"));
}

TEST(OutputSafety, TheSavedLineShowsTheReportsNameVisibly) {
  TempDir dir;
  fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
  const auto r = convert(dir, {"in.txt", "r\x1b[2Jx.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "r\\x1B[2Jx.txt was saved.\n");
  const auto plain = convert(dir, {"in.txt", "r \xe7\xb5\x90\xe6\x9e\x9c.txt"});
  EXPECT_EQ(plain.out, "r \xe7\xb5\x90\xe6\x9e\x9c.txt was saved.\n");
}

// The table goes to a FIFO that nobody reads: the run waits in its write,
// with the report whole, when SIGINT comes. Whether the run leaves by itself
// or the handler ends it, the report is said to be saved, never incomplete.
TEST(OutputSafety, AnInterruptWhileTheTableIsWrittenLeavesTheReportSaved) {
  TempDir dir;
  std::string input = "/\n1\n/\nage\n/\n1\n/\n";
  for (int i = 0; i < 20000; ++i) input += std::to_string(i % 97) + "\n";
  writeBytes(dir / "in.txt", input + "/\n");
  ASSERT_EQ(convert(dir, {"in.txt", "clean.txt"}).status, 0);
  ASSERT_EQ(mkfifo((dir / "t.fifo").c_str(), 0600), 0);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string err = (dir / "err.txt").string();
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string table = (dir / "t.fifo").string(), in = (dir / "in.txt").string(),
                    report = (dir / "r.txt").string();
  char* const argv[] = {const_cast<char*>(DRAVIK_CONVERT), const_cast<char*>("--csv"),
                        const_cast<char*>(table.c_str()),  const_cast<char*>(in.c_str()),
                        const_cast<char*>(report.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, DRAVIK_CONVERT, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Opened once the run opens it for the table, which comes after the report.
  const int fifo = ::open(table.c_str(), O_RDONLY);
  ASSERT_GE(fifo, 0);
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  ::close(fifo);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGINT);
  EXPECT_EQ(readBytes(dir / "err.txt"),
            "dravik-convert: interrupted by SIGINT\n"
            "dravik-convert: the report " +
                report +
                " was saved whole; the files to save after it that were not yet in place were "
                "left as they were\n");
  EXPECT_EQ(readBytes(dir / "r.txt"), readBytes(dir / "clean.txt"));
}

}  // namespace
