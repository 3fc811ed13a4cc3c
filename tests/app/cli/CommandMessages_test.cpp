// The batch command's own messages: operands it cannot use, errors said once,
// texts from the data shown and never sent to the terminal, the system's own
// reasons, and a status line that could not be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/ConvertCommand.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

fs::path fixture(const std::string& name) { return fs::path(TEST_DATA_DIR) / name; }

// `setup` (shell commands ending in "&&", or empty), then dravik-convert with
// `arguments`, in `dir`.
testsupport::CommandResult runIn(const TempDir& dir, const std::string& setup,
                                 const std::string& arguments) {
  const std::string command = "cd '" + dir.path().string() + "' && { " + setup + " '" +
                              DRAVIK_CONVERT + "' " + arguments + "; } >'" +
                              (dir / ".out").string() + "' 2>'" + (dir / ".err").string() + "'";
  const int raw = std::system(command.c_str());
  testsupport::CommandResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = readBytes(dir / ".out");
  result.err = readBytes(dir / ".err");
  return result;
}

// dravik-convert in.txt out.txt in `dir` with the limit `resource` set to
// `limit`; `peakKb` is set to its peak resident memory. Under a limit of open
// files no descriptor is inherited beyond standard input, output and error.
testsupport::CommandResult runWithLimit(const TempDir& dir, int resource, rlim_t limit,
                                        long& peakKb) {
  const std::string out = (dir / ".out").string(), err = (dir / ".err").string();
  const std::string folder = dir.path().string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(folder.c_str()) != 0)
      _exit(120);
    if (resource == RLIMIT_NOFILE)
      for (int fd = 3; fd < 4096; ++fd) ::close(fd);
    const rlimit bound{limit, limit};
    if (setrlimit(resource, &bound) != 0) _exit(121);
    execl(DRAVIK_CONVERT, DRAVIK_CONVERT, "in.txt", "out.txt", static_cast<char*>(nullptr));
    _exit(122);
  }
  int raw = 0;
  rusage usage{};
  wait4(pid, &raw, 0, &usage);
  peakKb = usage.ru_maxrss;
  testsupport::CommandResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = readBytes(dir / ".out");
  result.err = readBytes(dir / ".err");
  return result;
}

std::string manyCases(int cases) {
  std::string input = "/\n2\n/\nage sex\n/\n1 0\n/\n";
  for (int i = 0; i < cases; ++i) input += std::to_string(20 + i % 50) + " M\n";
  return input + "/\n";
}

TEST(CommandMessages, EachFailureIsSaidOnceInTheToolsOwnWords) {
  TempDir dir;
  writeBytes(dir / "in.txt", readBytes(fixture("sample_age_sex.txt")));
  writeBytes(dir / "large.txt", manyCases(60000));  // a report beyond one buffer
  writeBytes(dir / "escape.txt", "/\n1\n/\nage\n/\n1\n/\n23\n4\x1B]0;owned\x07\x1B[2J\n/\n");
  const struct {
    const char* what;
    std::string setup;
    std::string arguments;
    std::string err;
  } cases[] = {
      {"empty input operand", "", "'' out.txt",
       "dravik-convert: the INPUT operand is empty: give the path of a file\n"},
      {"empty report operand", "", "in.txt ''",
       "dravik-convert: the REPORT operand is empty: give the path of a file\n"},
      {"vanished working folder", "mkdir gone && cd gone && rmdir ../gone &&", "in.txt out.txt",
       "dravik-convert: the working folder cannot be found (No such file or directory): INPUT "
       "\"in.txt\" is relative to it; give an absolute path, or run the command from an "
       "existing folder\n"},
      {"a write error in the middle of the run", "", "large.txt /dev/full",
       "dravik-convert: cannot write the report file \"/dev/full\": No space left on device\n"
       "dravik-convert: the report /dev/full is incomplete: it holds the lines written before "
       "the failure\n"},
      {"control sequences in a field", "", "escape.txt out.txt",
       "dravik-convert: escape.txt:9: variable 1 (age): "
       "\"4\\x1B]0;owned\\x07\\x1B[2J\" is not a number\n"
       "dravik-convert: the report out.txt is incomplete: it holds the lines written before "
       "the failure\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = runIn(dir, c.setup, c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace

namespace {

// Running out of file handles is said as such, not as a missing converter
// under "error in the computation".
TEST(CommandMessages, RunningOutOfFileHandlesIsSaidAsSuch) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (/proc/self/maps)";
#endif
  TempDir dir;
  writeBytes(dir / "in.txt", readBytes(fixture("sample_age_sex.txt")));
  // Four descriptors: the input takes the last one, and the converter, loaded
  // from files when the report is created, finds none.
  long peakKb = 0;
  const auto r = runWithLimit(dir, RLIMIT_NOFILE, 4, peakKb);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "dravik-convert: cannot open the code page 932 converter: Too many open files\n");
}

// A status line that cannot be written is a failure: a script reading it would
// otherwise take silence for the report's name.
TEST(CommandMessages, AStatusLineThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  writeBytes(dir / "in.txt", readBytes(fixture("sample_age_sex.txt")));
  const struct {
    const char* what;
    std::string arguments;
    std::string err;
  } cases[] = {
      {"full", "in.txt out.txt >/dev/full",
       "dravik-convert: cannot write to standard output: No space left on device\n"},
      {"closed", "in.txt out.txt >&-",
       "dravik-convert: cannot write to standard output: Bad file descriptor\n"},
      {"version", "--version >/dev/full",
       "dravik-convert: cannot write to standard output: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string command = "cd '" + dir.path().string() + "' && '" DRAVIK_CONVERT "' " +
                                c.arguments + " 2>'" + (dir / ".err").string() + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(readBytes(dir / ".err"), c.err);
  }
  // The report itself was written in full.
  EXPECT_TRUE(readBytes(dir / "out.txt").ends_with("\r\n"));
}

// The report goes where the system resolves the operand: "sub/.." with sub a
// link to another folder is that folder's parent, never the working folder.
// The report's first line shows the input as a full path; without a link in
// the way it is the lexically normal one, as before.
// A short file of very many variables: 11 million copied variables in 22 MB
// would need some hundreds of bytes of memory each. Under a limit of 1 GiB of
// address space the run is refused up front with its estimate, holding little
// more than the file and the category counts, and no report is created.
TEST(CommandMessages, AWideFileIsRefusedByItsMemoryBeforeItRunsOutOfIt) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers reserve shadow memory beyond any address-space limit and "
                  "count it in the peak: memory is measured in the normal build";
#endif
  TempDir dir;
  const int variables = 11000000;
  std::string text = "/\n" + std::to_string(variables) + "\n/\n\n/\n";
  text.reserve(text.size() + 2 * static_cast<std::size_t>(variables) + 16);
  for (int k = 0; k < variables; ++k) text += "0 ";
  writeBytes(dir / "in.txt", text + "\n/\nx\n/\n");
  long peakKb = 0;
  const testsupport::CommandResult r = runWithLimit(dir, RLIMIT_AS, rlim_t{1} << 30, peakKb);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("dravik-convert: in.txt:6: the run would need about ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(" MB of memory (estimated from the file's size, its 11000000 variables, "
                       "their category counts and 1 case), more than the 4096 MiB one run "
                       "takes on;"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
  EXPECT_LT(peakKb, 512L * 1024) << "peak resident memory in kB";
}

TEST(CommandMessages, OperandsAreOpenedAsTheSystemResolvesThem) {
  TempDir dir;
  fs::create_directories(dir / "elsewhere/deep");
  fs::create_directory(dir / "x");
  fs::create_directory_symlink("elsewhere/deep", dir / "sub");
  writeBytes(dir / "in.txt", readBytes(fixture("sample_age_sex.txt")));
  writeBytes(dir / "notes.txt", "my notes\n");
  const fs::path at = fs::canonical(dir.path());

  auto r = runIn(dir, "", "in.txt sub/../notes.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "sub/../notes.txt was saved.\n");
  EXPECT_EQ(readBytes(dir / "notes.txt"), "my notes\n");
  EXPECT_TRUE(readBytes(at / "elsewhere/notes.txt")
                  .starts_with("Data file..." + (at / "in.txt").string() + "\r\n"));

  r = runIn(dir, "", "./x/../in.txt ./x/../out.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      readBytes(dir / "out.txt").starts_with("Data file..." + (at / "in.txt").string() + "\r\n"));

  // Reading goes the same way: sub/../in.txt is elsewhere/in.txt, which is missing.
  r = runIn(dir, "", "sub/../in.txt out2.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "dravik-convert: in.txt: cannot open the file: No such file or directory\n");
}

}  // namespace
