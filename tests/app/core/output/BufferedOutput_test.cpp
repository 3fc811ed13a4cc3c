/*
 * Sends pieces of varied sizes through a buffer into a real file and compares the bytes read back
 * with a string built alongside. The failure path is driven through a device that refuses writes,
 * and the refusal text for two roles sharing one file is compared word for word. A buffer gets its
 * role when constructed and its descriptor and path from start(), which comes before the first
 * append; the FileHandle closes the descriptor.
 */
#include "app/core/output/BufferedOutput.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "app/core/output/OutputFiles.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/platform/PlatformFile.h"
#include "tests/support/Devices.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using dravik::BufferedOutput;
using dravik::kInputFile;
using dravik::kReportFile;
using testsupport::readBytes;
using testsupport::TempDir;

// A file saved beside the report, as a format names its own.
constexpr dravik::RunFile kTableFile{"the results table", "table"};

TEST(BufferedOutput, BytesArriveWholeAndInOrderWhateverThePieceSizes) {
  // Small pieces, pieces that cross the flush point, and one piece longer than
  // the slack, which makes the buffer grow while it holds unwritten bytes.
  TempDir dir;
  std::string expected;
  {
    dravik::FileHandle file(dravik::createFileForWriting(dir / "out.bin"));
    ASSERT_TRUE(file.isOpen());
    BufferedOutput out(kTableFile);
    out.start(file.get(), dir / "out.bin");
    // The first three pieces total kFlushAt - 3999 bytes, so the fourth starts just short of the
    // flush point.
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
      // Each piece has its own letter, here a to g, so a lost or swapped piece shows in the
      // comparison.
      next = next == 'z' ? 'a' : static_cast<char>(next + 1);
      out.append(piece);
      expected += piece;
    }
    // The last bytes may still be in the buffer, so this must come before the count is checked and
    // the file closed.
    out.flush();
    EXPECT_EQ(out.bytesWritten(), expected.size());
    EXPECT_EQ(file.close(), 0);
  }
  // A plain comparison keeps a failure from printing both long strings.
  EXPECT_TRUE(readBytes(dir / "out.bin") == expected);
}

TEST(BufferedOutput, AFailedWriteNamesTheFileInTheErrorOfItsRole) {
  if (!testsupport::hasDevFull()) GTEST_SKIP() << testsupport::kNoDevFull;
  dravik::FileHandle file(dravik::createFileForWriting("/dev/full"));
  ASSERT_TRUE(file.isOpen());
  BufferedOutput report(kReportFile);
  report.start(file.get(), "/dev/full");
  report.append("line\r\n");
  // tryFlush() reports the failure as a nonzero result, while flush() below raises it.
  EXPECT_NE(report.tryFlush(), 0);
  // The bytes that did not go out are kept for the next attempt.
  try {
    report.flush();
    ADD_FAILURE() << "a write to a full disk was taken";
  } catch (const dravik::ReportError& e) {
    EXPECT_STREQ(e.what(), "cannot write the report file \"/dev/full\": No space left on device");
  }
  BufferedOutput table(kTableFile);
  table.start(file.get(), "/dev/full");
  table.append("a,b\r\n");
  // The role picks the exception type: ReportError for the report above, OutputError for the
  // table.
  EXPECT_THROW(table.flush(), dravik::OutputError);
}

TEST(OutputFiles, ARefusalNamesTheFileAndTheFileOfTheRunItIs) {
  // The role's second string, such as "table", ends the advice; the note in parentheses appears
  // here only where the other file is the input.
  EXPECT_EQ(dravik::sameFileRefusal(kReportFile, "in.txt", kInputFile),
            "the report file \"in.txt\" is the input data file itself; choose another name for "
            "the report (the input file was left unchanged)");
  EXPECT_EQ(dravik::sameFileRefusal(kTableFile, "r.txt", kReportFile),
            "the results table \"r.txt\" is the report file itself; choose another name for the "
            "table");
}

}  // namespace
