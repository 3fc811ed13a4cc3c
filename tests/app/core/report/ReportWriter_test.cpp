#include "app/core/report/ReportWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/core/platform/PlatformFile.h"
#include "app/core/report/RowComposer.h"
#include "tests/support/Devices.h"
#include "tests/support/TempDir.h"
#include "tests/support/capture.h"

namespace {

using testsupport::readBytes;
using testsupport::TempDir;

TEST(ReportWriter, WritesCodePage932WithCrLf) {
  TempDir dir;
  const auto path = dir / "report.txt";
  testsupport::writeBytes(path, "an older, longer file that is replaced");
  dravik::ReportWriter fout;
  fout.open(path);
  EXPECT_TRUE(fout.isOpen());
  EXPECT_EQ(fout.path(), path);
  fout.writeLine("CatVar[0] --> \xE5\xB9\xB4\xE9\xBD\xA2");
  fout.writeLine("caf\xC3\xA9");
  fout.writeLine("");
  fout.close();
  EXPECT_FALSE(fout.isOpen());
  fout.close();  // a second close does nothing
  EXPECT_EQ(readBytes(path), "CatVar[0] --> \x94\x4E\x97\xEE\r\ncaf?\r\n\r\n");
}

TEST(ReportWriter, LargeOutputArrivesWholeAndInOrder) {
  TempDir dir;
  const auto path = dir / "big.txt";
  std::string expected;
  dravik::ReportWriter fout;
  fout.open(path);
  for (int i = 0; i < 200000; ++i) {
    const std::string line = std::to_string(i) + " \xE5\xB9\xB4";
    fout.writeLine(line);
    expected += std::to_string(i) + " \x94\x4E\r\n";
  }
  // Most of it has been handed to the system before the close.
  EXPECT_GT(std::filesystem::file_size(path), expected.size() / 2);
  fout.close();
  EXPECT_EQ(readBytes(path), expected);
}

TEST(ReportWriter, RowsComposedInPlaceJoinTheLinesInOrder) {
  TempDir dir;
  const auto path = dir / "inplace.txt";
  std::string expected;
  dravik::ReportWriter fout;
  fout.open(path);
  // Rows composed in the buffer, lines given whole, and lines longer than the
  // buffer (which then grows) alternate; the file holds them in order.
  const std::string longLine(3 << 20, 'x');
  dravik::RowComposer row(fout);
  for (int i = 0; i < 50000; ++i) {
    row.number(i, 6);
    row.field("\xE5\xB9\xB4\xF0\x9F\x98\x80", 4);  // 年 and a character CP932 lacks
    row.field("ab", 3);
    row.ascii(" <");
    row.blanks(2);
    row.text("caf\xC3\xA9");
    row.endRow();
    const std::string number = std::to_string(i);
    expected += std::string(6 - number.size(), ' ') + number + "   \x94\x4E?  ab <  caf?\r\n";
    if (i % 20000 == 0) {
      row.handOver();
      fout.writeLine(longLine);
      expected += longLine + "\r\n";
      row.ascii(longLine);
      expected += longLine;
    }
  }
  row.handOver();
  fout.close();
  EXPECT_EQ(fout.bytesWritten(), expected.size());
  EXPECT_EQ(readBytes(path), expected);
}

TEST(ReportWriter, FlushMakesTheLinesVisibleWhileOpen) {
  TempDir dir;
  dravik::ReportWriter fout;
  fout.open(dir / "r.txt");
  fout.writeLine("Data file.../x");
  EXPECT_TRUE(fout.tryFlush());
  EXPECT_EQ(readBytes(dir / "r.txt"), "Data file.../x\r\n");
  fout.writeLine("");
  fout.flush();
  EXPECT_EQ(readBytes(dir / "r.txt"), "Data file.../x\r\n\r\n");
}

TEST(ReportWriter, CreateFailureNamesTheFile) {
  TempDir dir;
  const auto path = dir / "no such folder" / "r.txt";
  dravik::ReportWriter fout;
  EXPECT_EQ(testsupport::whatOf([&] { fout.open(path); }),
            "cannot create the report file \"" + path.string() + "\": No such file or directory");
  EXPECT_FALSE(fout.isOpen());
}

// A second writer on a report that a first one holds is refused before it
// empties anything, also within one process (the lock belongs to each opening),
// and may open the report once the first has closed it.
TEST(ReportWriter, ASecondWriterOnAnOpenReportIsRefusedAndLeavesItAlone) {
  TempDir dir;
  const auto path = dir / "r.txt";
  dravik::ReportWriter first;
  first.open(path);
  first.writeLine("one");
  first.flush();
  dravik::ReportWriter second;
  EXPECT_EQ(testsupport::whatOf([&] { second.open(path); }),
            "the report file \"" + path.string() +
                "\" is being written by another run; wait for it to end or choose another name "
                "for the report (the file was left unchanged)");
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(readBytes(path), "one\r\n");
  first.writeLine("two");
  first.close();
  EXPECT_EQ(readBytes(path), "one\r\ntwo\r\n");
  second.open(path);
  second.writeLine("three");
  second.close();
  EXPECT_EQ(readBytes(path), "three\r\n");
}

// The report is compared with the input by the open files: a name that leads
// to the input by a link is refused, and the input keeps its bytes.
TEST(ReportWriter, TheOpenInputIsRefusedAsTheReportAndLeftWhole) {
  TempDir dir;
  const auto input = dir / "in.txt";
  testsupport::writeBytes(input, "data\n");
  const auto link = dir / "link.txt";
  std::filesystem::create_hard_link(input, link);
  const int inputFd = dravik::openFileForReading(input);
  ASSERT_GE(inputFd, 0);
  dravik::ReportWriter fout;
  EXPECT_EQ(testsupport::whatOf([&] { fout.open(link, inputFd); }),
            "the report file \"" + link.string() +
                "\" is the input data file itself; choose another name for the report (the input "
                "file was left unchanged)");
  EXPECT_FALSE(fout.isOpen());
  EXPECT_EQ(readBytes(input), "data\n");
  fout.open(dir / "other.txt", inputFd);  // another file is fine
  EXPECT_TRUE(fout.isOpen());
  fout.close();
  dravik::closeFile(inputFd);
}

TEST(ReportWriter, WriteErrorIsRaisedAndTheFileStillCloses) {
  if (!testsupport::hasDevFull()) GTEST_SKIP() << testsupport::kNoDevFull;
  dravik::ReportWriter fout;
  fout.open("/dev/full");
  fout.writeLine("Data file...");
  EXPECT_FALSE(fout.tryFlush());  // kept for close() to report
  EXPECT_EQ(testsupport::whatOf([&] { fout.close(); }),
            "cannot write the report file \"/dev/full\": No space left on device");
  EXPECT_FALSE(fout.isOpen());

  // A write error in the middle of a long report is raised by the write.
  fout.open("/dev/full");
  EXPECT_EQ(testsupport::whatOf([&] {
              for (int i = 0; i < 1000000; ++i) fout.writeLine("a line of the data echo");
            }),
            "cannot write the report file \"/dev/full\": No space left on device");
}

}  // namespace
