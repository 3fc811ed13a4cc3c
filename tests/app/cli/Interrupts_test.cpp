// SIGINT, SIGTERM and SIGHUP end a run with the "incomplete" message and exit
// status 128 + the signal; a file-size limit is a write error like any other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/ConvertCommand.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

// dravik-convert in.fifo out.txt in `dir`, standard error into err.txt.
pid_t startOnFifo(const TempDir& dir) {
  return testsupport::startConvert({(dir / "in.fifo").string(), (dir / "out.txt").string()},
                                   dir / "err.txt");
}

// Waits until the process sleeps: the run's only wait is the read of its
// input, which comes before the report is created.
bool waitUntilAsleep(pid_t pid) {
  for (int k = 0; k < 10000; ++k) {
    const std::string stat = readBytes("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S')
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

const char* const kInput = "/\n1\n/\nage\n/\n1\n/\n23\n35\n/\n";

// The run waits for its input on a pipe when the signal comes. Fed at once, it
// creates its report, sees the signal at its first progress report and leaves
// with its report lines flushed, saying the report is incomplete; never fed,
// it is ended by the handler after a second, before any report exists.
TEST(Interrupts, EndingSignalsEndTheRunWithTheIncompleteMessage) {
  for (const bool fed : {true, false}) {
    for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"},
                                       std::pair{SIGHUP, "SIGHUP"}}) {
      SCOPED_TRACE(std::string(name) + (fed ? ", input fed" : ", input never fed"));
      TempDir dir;
      ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0);
      const pid_t pid = startOnFifo(dir);
      ASSERT_GT(pid, 0);
      const int fifo = ::open((dir / "in.fifo").c_str(), O_WRONLY);  // waits for the run
      ASSERT_GE(fifo, 0);
      ASSERT_TRUE(waitUntilAsleep(pid));
      ASSERT_EQ(kill(pid, signal), 0);
      if (fed) {
        const std::string text = kInput;
        ASSERT_EQ(::write(fifo, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fifo);
      }
      int raw = 0;
      ASSERT_EQ(waitpid(pid, &raw, 0), pid);
      if (!fed) ::close(fifo);
      ASSERT_TRUE(WIFEXITED(raw));
      EXPECT_EQ(WEXITSTATUS(raw), 128 + signal);
      const std::string incomplete = "dravik-convert: the report " + (dir / "out.txt").string() +
                                     " is incomplete: it holds the lines written before the "
                                     "failure\n";
      EXPECT_EQ(readBytes(dir / "err.txt"), std::string("dravik-convert: interrupted by ") + name +
                                                "\n" + (fed ? incomplete : ""));
      if (fed)
        EXPECT_EQ(readBytes(dir / "out.txt"),
                  "Data file..." + (dir / "in.fifo").string() + "\r\n\r\n");
      else
        EXPECT_FALSE(fs::exists(dir / "out.txt"));
    }
  }
}

// Under a file-size limit the write fails with "File too large", said once,
// instead of the process being killed without a word.
TEST(Interrupts, AFileSizeLimitIsAWriteError) {
  TempDir dir;
  std::string input = "/\n2\n/\nage sex\n/\n1 0\n/\n";
  for (int i = 0; i < 60000; ++i) input += std::to_string(20 + i % 50) + " M\n";
  input += "/\n";
  writeBytes(dir / "in.txt", input);
  const std::string command = "cd '" + dir.path().string() + "' && ulimit -f 64 && '" +
                              DRAVIK_CONVERT + "' in.txt out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_EQ(readBytes(dir / "err.txt"),
            "dravik-convert: cannot write the report file \"" + (dir / "out.txt").string() +
                "\": File too large\n"
                "dravik-convert: the report out.txt is incomplete: it holds the lines written "
                "before the failure\n");
  // The system wrote up to the limit (64 blocks of 512 or 1024 bytes, as the
  // shell counts them), where it cut the line it was writing.
  EXPECT_GT(fs::file_size(dir / "out.txt"), 0u);
  EXPECT_LE(fs::file_size(dir / "out.txt"), 64u * 1024u);
}

}  // namespace
