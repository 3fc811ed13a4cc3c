// The files a run writes besides the report are as safe as the report: one
// that another run holds is refused before anything is written, standard
// output carries one thing only, the saved line shows the report's name
// visibly, and an interrupt while the table, the workbook or the model file is
// written never calls the whole report incomplete, and leaves each of them
// either as it was or wholly replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ConvertCommand.h"
#include "tests/support/TempDir.h"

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

// No file the run saves (the report included) may be another file of the
// run, also where a link leads to a name not yet created, or the kinds file
// the run reads:
// each is refused before anything is written, naming both, and the file read
// stays as it was (before, a link to the table's name was refused after the
// run as "created by another run", and the kinds file was replaced).
TEST(OutputSafety, AFileThatIsAnotherOfTheRunsFilesIsRefusedBeforeTheRun) {
  const struct {
    std::vector<std::string> args;
    const char* file;  // the file refused
    const char* named;
    const char* noun;
    const char* other;
  } cases[] = {
      {{"--csv", "t.csv", "--save-model", "to_t", "in.txt", "r.txt"},
       "to_t",
       "the model file",
       "model file",
       "the results table"},
      {{"--xlsx", "w.xlsx", "--write-kinds", "to_w", "in.txt", "r.txt"},
       "to_w",
       "the kinds file",
       "kinds file",
       "the workbook"},
      {{"--csv", "to_r", "in.txt", "r.txt"},
       "to_r",
       "the results table",
       "table",
       "the report file"},
      {{"--kinds", "k.csv", "--csv", "k.csv", "in.csv", "r.txt"},
       "k.csv",
       "the results table",
       "table",
       "the kinds file given to --kinds"},
      {{"--kinds", "k.csv", "--write-kinds", "k.csv", "in.csv", "r.txt"},
       "k.csv",
       "the kinds file",
       "kinds file",
       "the kinds file given to --kinds"},
      {{"--kinds", "k.csv", "in.csv", "k.csv"},
       "k.csv",
       "the report file",
       "report",
       "the kinds file given to --kinds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir dir;
    fs::copy_file(fixture("sample_age_sex.txt"), dir / "in.txt");
    writeBytes(dir / "in.csv", "age,sex\n23,M\n35,F\n");
    writeBytes(dir / "k.csv", "variable,kind,level\nage,numeric,\nsex,copied,\n");
    // Links to names that do not exist yet.
    const std::pair<const char*, const char*> links[] = {
        {"to_t", "t.csv"}, {"to_w", "w.xlsx"}, {"to_r", "r.txt"}};
    for (const auto& [link, to] : links) fs::create_symlink(to, dir / link);
    const auto r = convert(dir, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("dravik-convert: ") + c.named + " \"" +
                         testsupport::shownPath(dir, c.file) + "\" is " + c.other +
                         " itself; choose another name for the " + c.noun + "\n");
    for (const char* made : {"r.txt", "t.csv", "w.xlsx"})
      EXPECT_FALSE(fs::exists(dir / made)) << made;
    EXPECT_EQ(readBytes(dir / "k.csv"), "variable,kind,level\nage,numeric,\nsex,copied,\n");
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

  const std::string table = (dir / "t.fifo").string(), report = (dir / "r.txt").string();
  const pid_t pid = testsupport::startConvert({"--csv", table, (dir / "in.txt").string(), report},
                                              dir / "err.txt");
  ASSERT_GT(pid, 0);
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

// A file of `dir` whose name begins with `prefix`, or an empty path.
fs::path entryStartingWith(const fs::path& dir, const std::string& prefix) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) return entry.path();
  return {};
}

// Whether `bytes` are a whole zip file: its end record last, naming a central
// directory that ends where the record begins.
bool isWholeZip(const std::string& bytes) {
  if (bytes.size() < 22 || bytes.compare(0, 4, "PK\x03\x04") != 0) return false;
  const std::size_t end = bytes.size() - 22;
  if (bytes.compare(end, 4, "PK\x05\x06") != 0) return false;
  const auto u32 = [&](std::size_t at) {
    std::uint32_t x = 0;
    for (int k = 3; k >= 0; --k) x = x << 8 | static_cast<unsigned char>(bytes[at + k]);
    return x;
  };
  return std::size_t{u32(end + 12)} + u32(end + 16) == end;
}

// The run saves its table, workbook and model file, in that order, each over
// an existing file. SIGINT or SIGTERM comes while one of their temporary files
// is being written: the run ends with 128 + the signal, saying the report was
// saved whole and naming each file saved; no temporary file is left; each file
// is the old one or the whole new one, and none is new while one saved before
// it is old.
TEST(OutputSafety, AnInterruptWhileTheFilesAreSavedLeavesEachOldOrWhole) {
  TempDir dir;
  std::string input = "/\n3\n/\nid age group\n/\n0 1 150\n/\n";
  for (int i = 0; i < 3000; ++i)
    input += "c" + std::to_string(i) + " " + std::to_string(20 + i % 50) + " " +
             std::to_string(1 + (i < 150 ? i : i * 7919 % 150)) + "\n";
  writeBytes(dir / "in.txt", input + "/\n");
  fs::create_directory(dir / "clean");
  const auto clean = convert(dir, {"--csv", "clean/t.csv", "--xlsx", "clean/w.xlsx", "--save-model",
                                   "clean/m.json", "in.txt", "clean/r.txt"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string files[] = {"t.csv", "w.xlsx", "m.json"};  // in the order saved
  fs::create_directory(dir / "run");
  const fs::path run = dir / "run";

  for (const int signal : {SIGINT, SIGTERM}) {
    for (const std::string& moment : files) {
      SCOPED_TRACE(std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") + " while " + moment +
                   " is written");
      // The signal goes as soon as the file's temporary file (".NAME.XXXXXX") is
      // seen. A small file may be written and renamed between two looks: such a
      // run ends whole, and the run is started again.
      pid_t pid = -1;
      int raw = 0;
      bool sent = false;
      for (int attempt = 0; attempt < 50 && !sent; ++attempt) {
        for (const std::string& f : files) writeBytes(run / f, "old " + f);
        pid = testsupport::startConvert(
            {"--csv", (run / "t.csv").string(), "--xlsx", (run / "w.xlsx").string(), "--save-model",
             (run / "m.json").string(), (dir / "in.txt").string(), (run / "r.txt").string()},
            dir / "err.txt");
        ASSERT_GT(pid, 0);
        while (!sent && waitpid(pid, &raw, WNOHANG) == 0) {
          if (!entryStartingWith(run, "." + moment + ".").empty())
            sent = kill(pid, signal) == 0;
          else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      ASSERT_TRUE(sent) << "the run ended before its temporary file was seen";
      ASSERT_EQ(waitpid(pid, &raw, 0), pid);
      ASSERT_TRUE(WIFEXITED(raw));
      EXPECT_EQ(WEXITSTATUS(raw), 128 + signal);
      // The message names each file that is new, and only those.
      std::string saved;
      for (const std::string& f : files)
        if (readBytes(run / f) != "old " + f)
          saved += "dravik-convert: " + (run / f).string() + " was saved.\n";
      EXPECT_EQ(readBytes(dir / "err.txt"),
                std::string("dravik-convert: interrupted by ") +
                    (signal == SIGINT ? "SIGINT" : "SIGTERM") + "\n" + saved +
                    "dravik-convert: the report " + (run / "r.txt").string() +
                    " was saved whole; the files to save after it that were not yet in place "
                    "were left as they were\n");
      EXPECT_EQ(readBytes(run / "r.txt"), readBytes(dir / "clean" / "r.txt"));
      EXPECT_EQ(entryStartingWith(run, "."), fs::path()) << "a temporary file was left";
      bool laterReplaced = false;  // walked from the last file saved to the first
      for (auto f = std::rbegin(files); f != std::rend(files); ++f) {
        SCOPED_TRACE(*f);
        const std::string now = readBytes(run / *f);
        const bool old = now == "old " + *f;
        if (!old && *f == "w.xlsx") {
          // Whole, and as long as the clean run's (only the time it was
          // written differs, in a member of its own).
          EXPECT_TRUE(isWholeZip(now));
          EXPECT_NEAR(static_cast<double>(now.size()),
                      static_cast<double>(fs::file_size(dir / "clean" / *f)), 16.0);
        } else if (!old) {
          EXPECT_EQ(now, readBytes(dir / "clean" / *f));
        }
        EXPECT_FALSE(old && laterReplaced) << "replaced after a file saved before it failed";
        laterReplaced = laterReplaced || !old;
      }
      // Those saved before the moment's file were in place before it was begun.
      for (const std::string& f : files) {
        if (f == moment) break;
        EXPECT_NE(readBytes(run / f), "old " + f) << f;
      }
    }
  }
}

}  // namespace
