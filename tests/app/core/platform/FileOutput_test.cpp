/*
 * Checks that buffered bytes reach a file complete and in order, that a failed write surfaces as
 * the exception of its file's role, and that two spellings of one path are recognised as the same
 * file. BufferedOutput writes through a descriptor it borrows from a FileHandle, so a test opens
 * the handle first, passes its descriptor to start(), appends, and flushes before the handle
 * closes. Failing writes come from /dev/full, which opens normally but refuses data.
 */
#include "app/core/platform/FileOutput.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/core/platform/PlatformFile.h"
#include "tests/support/Devices.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using dravik::BufferedOutput;
using dravik::RunFile;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

TEST(FileOutput, BytesArriveWholeAndInOrderWhateverThePieceSizes) {
  // Small pieces, pieces that cross the flush point, and one piece longer than
  // the slack, which makes the buffer grow while it holds unwritten bytes.
  TempDir dir;
  std::string expected;
  {
    dravik::FileHandle file(dravik::createFileForWriting(dir / "out.bin"));
    ASSERT_TRUE(file.isOpen());
    BufferedOutput out(RunFile::Table);
    out.start(file.get(), dir / "out.bin");
    // The first three pieces come to kFlushAt - 3999 bytes, just short of the flush point, so the
    // piece of three slacks arrives while they are still held.
    const std::size_t sizes[] = {1,
                                 1000,
                                 BufferedOutput::kFlushAt - 5000,
                                 3 * BufferedOutput::kSlack,
                                 17,
                                 BufferedOutput::kFlushAt + 1,
                                 2};
    char next = 'a';
    for (const std::size_t size : sizes) {
      const std::string piece(size, next);
      next = next == 'z' ? 'a' : static_cast<char>(next + 1);
      out.append(piece);
      expected += piece;
    }
    // Sends whatever is still buffered; it has to come before the count is compared and the handle
    // closes the descriptor.
    out.flush();
    EXPECT_EQ(out.bytesWritten(), expected.size());
    EXPECT_EQ(file.close(), 0);
  }
  EXPECT_TRUE(readBytes(dir / "out.bin") == expected);
}

TEST(FileOutput, AFailedWriteNamesTheFileInTheErrorOfItsRole) {
  if (!testsupport::hasDevFull()) GTEST_SKIP() << testsupport::kNoDevFull;
  dravik::FileHandle file(dravik::createFileForWriting("/dev/full"));
  ASSERT_TRUE(file.isOpen());
  BufferedOutput report(RunFile::Report);
  report.start(file.get(), "/dev/full");
  report.append("line\r\n");
  EXPECT_NE(report.tryFlush(), 0);
  // The bytes that did not go out are kept for the next attempt.
  try {
    // Throws only because tryFlush() kept the line: with an empty buffer there would be nothing to
    // write and no error.
    report.flush();
    ADD_FAILURE() << "a write to a full disk was taken";
  } catch (const dravik::ReportError& e) {
    EXPECT_STREQ(e.what(), "cannot write the report file \"/dev/full\": No space left on device");
  }
  // Same device and same failure; only the role given to the constructor turns the error into a
  // TableError.
  BufferedOutput table(RunFile::Table);
  table.start(file.get(), "/dev/full");
  table.append("a,b\r\n");
  EXPECT_THROW(table.flush(), dravik::TableError);
}

TEST(FileOutput, AHandleClosesItsFileOnceWhenItEnds) {
  TempDir dir;
  writeBytes(dir / "in.txt", "x");
  int fd = -1;
  {
    dravik::FileHandle file(dravik::openFileForReading(dir / "in.txt"));
    fd = file.get();
    ASSERT_GE(fd, 0);
    // The move must empty the source, or both destructors would close the same descriptor.
    dravik::FileHandle moved(std::move(file));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(moved.get(), fd);
  }
  // The descriptor is no longer open: closing it again fails.
  EXPECT_EQ(dravik::closeFile(fd), -1);
}

TEST(FileOutput, APathIsRefusedWhenItNamesAnotherFileOfTheRun) {
  TempDir dir;
  writeBytes(dir / "in.txt", "x");
  fs::create_directories(dir / "sub");
  // new.txt is never created, so the last row can match only through its path, there being no file
  // on disk to compare.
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dravik::namesSameFile(c.path, c.other), c.same);
  }
  EXPECT_EQ(dravik::sameFileRefusal(RunFile::Report, "in.txt", RunFile::Input),
            "the report file \"in.txt\" is the input data file itself; choose another name for "
            "the report (the input file was left unchanged)");
  EXPECT_EQ(dravik::sameFileRefusal(RunFile::Table, "r.txt", RunFile::Report),
            "the results table \"r.txt\" is the report file itself; choose another name for the "
            "table");
}

}  // namespace
