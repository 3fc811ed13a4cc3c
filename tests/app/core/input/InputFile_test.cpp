#include "app/core/input/InputFile.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#endif

#include "app/core/input/InputError.h"
#include "tests/support/TempDir.h"
#include "tests/support/capture.h"

namespace {

using testsupport::TempDir;
using testsupport::writeBytes;

std::vector<std::string> allLines(std::string_view text) {
  dravik::LineCursor cursor(text);
  std::vector<std::string> lines;
  std::string_view line;
  while (cursor.next(line)) lines.emplace_back(line);
  EXPECT_EQ(cursor.lineNumber(), static_cast<std::int64_t>(lines.size()));
  return lines;
}

TEST(LineCursor, LineEnds) {
  using Lines = std::vector<std::string>;
  const struct {
    const char* what;
    std::string text;
    Lines lines;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"mixed", "a\r\n\rb\n\nc", {"a", "", "b", "", "c"}},
      {"no line end at the end", "a\nb", {"a", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"only a line end", "\n", {""}},
      {"empty", "", {}},
      // Lines longer than the eight bytes searched at a time, with line ends
      // at every place in a word and CR LF split across two words; bytes next
      // to 0x0A and 0x0D (0x0B, 0x0C, 0x0E, 0x09) are no line ends.
      {"long lines",
       "0123456\r\n89abcdef\n\x0B\x0C\x0E\x09"
       "456789abcdef0123\r"
       "0123456789\r\n\r\n\x8A\x8D\xFF\x80\x0B\x8C\xF5\xFF"
       "abcdefgh\n",
       {"0123456", "89abcdef",
        "\x0B\x0C\x0E\x09"
        "456789abcdef0123",
        "0123456789", "",
        "\x8A\x8D\xFF\x80\x0B\x8C\xF5\xFF"
        "abcdefgh"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(allLines(c.text), c.lines);
  }
}

TEST(LineCursor, ResumesWhereAnotherStopped) {
  const std::string text = "one\r\ntwo\rthree\nfour";
  dravik::LineCursor first(text);
  std::string_view line;
  ASSERT_TRUE(first.next(line));
  ASSERT_TRUE(first.next(line));
  dravik::LineCursor second(text, first.offset(), first.lineNumber());
  ASSERT_TRUE(second.next(line));
  EXPECT_EQ(line, "three");
  EXPECT_EQ(second.lineNumber(), 3);
}

TEST(LineCursor, SplittingWhileReadingGivesTheLinesAndFieldsOfSplitFields) {
  // Random texts of separators (the ideographic space among them), line ends,
  // multi-byte characters, a lone E3 and runs longer than the 64 bytes looked
  // at together, read with every field count.
  const std::string pieces[] = {"a",
                                "bc",
                                " ",
                                "\t",
                                ",",
                                "/",
                                "\r",
                                "\n",
                                "\r\n",
                                "\xE3\x80\x80",
                                "\xE3\x81\x82",
                                "\xE3",
                                "\x80",
                                "\xEF\xBC\x90",
                                std::string(20, 'x'),
                                std::string(70, 'y'),
                                "    "};
  std::mt19937 rng(3);
  for (int t = 0; t < 3000; ++t) {
    std::string text;
    const int count = static_cast<int>(rng() % 60);
    for (int k = 0; k < count; ++k) text += pieces[rng() % std::size(pieces)];
    const int maxFields = static_cast<int>(rng() % 12);
    SCOPED_TRACE(testing::PrintToString(text) + " with " + std::to_string(maxFields));
    dravik::LineCursor plain(text);
    dravik::LineCursor split(text);
    std::string_view a, b;
    for (;;) {
      const bool more = plain.next(a);
      std::vector<std::pair<std::size_t, std::size_t>> want, got;
      if (more)
        dravik::splitFields(a, maxFields,
                            [&](std::size_t x, std::size_t y) { want.emplace_back(x, y); });
      ASSERT_EQ(split.nextSplit(b, maxFields,
                                [&](std::size_t x, std::size_t y) { got.emplace_back(x, y); }),
                more);
      if (!more) break;
      ASSERT_EQ(b, a);
      ASSERT_EQ(got, want);
      ASSERT_EQ(split.offset(), plain.offset());
      ASSERT_EQ(split.lineNumber(), plain.lineNumber());
    }
  }
}

TEST(InputFile, FailuresNameTheFileAndTheLine) {
  TempDir dir;
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"UTF-8 without a byte-order mark", "title\n/\n1\n/\n\xE5\xB9\xB4\xE9\xBD\xA2\xE3\x80\x80\n",
       "in.txt:5: the byte 80 is not valid code page 932 (Shift-JIS) text; the file looks "
       "like UTF-8 without a byte-order mark: save it as Shift-JIS, or as UTF-8 with a "
       "byte-order mark"},
      {"undefined code page 932 byte after CR LF line ends", "a\r\nb\r\n\xFD",
       "in.txt:3: the byte FD is not valid code page 932 (Shift-JIS) text"},
      {"cut double-byte character", "a\r\x94",
       "in.txt:2: the file ends in the middle of a character (bytes 94): it is not complete "
       "code page 932 (Shift-JIS) text"},
      {"bad UTF-16",
       std::string("\xFF\xFE"
                   "a\0\n\0\x00\xDC",
                   8),
       "in.txt:2: the bytes 00 DC are not valid UTF-16LE text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(dir / "in.txt", c.bytes);
    dravik::InputFile input(dir / "in.txt");
    try {
      input.load();
      ADD_FAILURE() << "no error";
    } catch (const dravik::InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(InputFile, CannotOpen) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.txt");
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"missing.txt", "missing.txt: cannot open the file: No such file or directory"},
      {"folder.txt", "folder.txt: cannot open the file: it is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testsupport::whatOf([&] { dravik::InputFile input(dir / c.name); }), c.message);
  }
}

TEST(InputFile, ReadsAndDecodesAWholeFile) {
  TempDir dir;
  // Larger than any first read guess, and with Japanese at both ends.
  std::string bytes = "\x94\x4E";
  for (int i = 0; i < 100000; ++i) bytes += "12 3\r\n";
  bytes += "\x97\xEE";
  writeBytes(dir / "big.txt", bytes);
  dravik::InputFile input(dir / "big.txt");
  input.load();
  EXPECT_EQ(input.text().size(),
            bytes.size() + 2);  // two double-byte characters became 3 bytes each
  EXPECT_EQ(input.text().substr(0, 5),
            "\xE5\xB9\xB4"
            "12");
  EXPECT_EQ(input.text().substr(input.text().size() - 3), "\xE9\xBD\xA2");
}

#ifndef _WIN32
// A pipe has no size to check up front: it is read up to the bound plus one
// byte and no further, and refused with the message of a file too large. What
// the run did not read is still in the pipe for another reader to see.
TEST(InputFile, APipeIsReadUpToTheBoundPlusOneByteAndRefused) {
  TempDir dir;
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int spare = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer open
  ASSERT_GE(spare, 0);
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string bytes(300, 'x');
  ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), 300);
  {
    dravik::InputFile input(fifo, 100);
    EXPECT_EQ(testsupport::whatOf([&] { input.load(); }),
              "pipe: the file is larger than 100 bytes, the most one run reads; split the cases "
              "over several files");
  }
  char rest[400];
  EXPECT_EQ(::read(spare, rest, sizeof rest), 199);
  ::close(writer);
  ::close(spare);
}

// The kB of the line `key` ("VmRSS:", "VmHWM:") of /proc/self/status, or -1.
long statusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == key) {
      long kb = -1;
      status >> kb;
      return kb;
    }
  return -1;
}

// An endless device is held in at most the bound and one piece while it is
// read, measured by the peak resident memory of a child process that reads
// /dev/zero up to a bound of 64 MiB. A buffer that doubles as it grows
// holds the old and the new copy at once near the bound: about twice it.
TEST(InputFile, AnEndlessDeviceIsHeldInTheBoundAndOnePiece) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers reserve shadow memory beyond any address-space limit and "
                  "count it in the peak: memory is measured in the normal build";
#endif
  if (::access("/dev/zero", R_OK) != 0 || statusKilobytes("VmHWM:") < 0)
    GTEST_SKIP() << "needs /dev/zero and /proc/self/status";
  constexpr std::uint64_t kBound = std::uint64_t{64} << 20;
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    // The peak starts again from what the child holds now.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    long answer[3] = {statusKilobytes("VmRSS:"), -1, 0};
    try {
      dravik::InputFile input("/dev/zero", kBound);
      input.read();
    } catch (const dravik::InputError& e) {
      answer[2] = std::string(e.what()).find("larger than 67108864 bytes") != std::string::npos;
    }
    answer[1] = statusKilobytes("VmHWM:");
    static_cast<void>(::write(pipeEnds[1], answer, sizeof answer));
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  long answer[3] = {-1, -1, 0};
  const ssize_t got = ::read(pipeEnds[0], answer, sizeof answer);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof answer));
  EXPECT_EQ(answer[2], 1) << "read() did not refuse the device as too large";
  const long grownKb = answer[1] - answer[0];
  // The bound, one 64 KiB piece, and 4 MiB for the allocator and a huge page
  // begun at either end of the buffer.
  EXPECT_LE(grownKb, static_cast<long>(kBound / 1024) + 64 + 4096);
  EXPECT_GE(grownKb, static_cast<long>(kBound / 1024));  // the bytes were held
}

// A pipe within the bound is read whole, however its bytes arrive.
TEST(InputFile, APipeWithinTheBoundIsReadWhole) {
  TempDir dir;
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int spare = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(spare, 0);
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  dravik::InputFile input(fifo, 100);
  ::close(spare);
  const std::string bytes = "a b\n1 2\n";
  ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(writer);
  input.load();
  EXPECT_EQ(input.text(), bytes);
}
#endif

}  // namespace
