// The report file: code page 932 text with CR LF line ends.
#ifndef APP_CORE_REPORT_REPORTWRITER_H
#define APP_CORE_REPORT_REPORTWRITER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "analysis/ReportLines.h"
#include "app/core/output/BufferedOutput.h"
#include "app/core/output/OutputFiles.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/text/PlatformCp932.h"

namespace dravik {

/// Writes the report file: a sink of lines (writeLine) and of rows composed in
/// place (RowComposer), given as UTF-8 text and written in code page 932 with
/// CR LF line ends, which RowComposer alone knows how to do. Output is
/// buffered; a failure to create, write or close the file raises ReportError,
/// whose text names the file.
class ReportWriter : public analysis::ReportLines {
 public:
  ReportWriter();
  ~ReportWriter() override;  // closes quietly if still open
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  /// Creates (or replaces) the file at `path`; the writer is then open. A writer
  /// that is already open is closed first. The file is opened without being
  /// emptied, refused when it is the open input file `inputFd` (if not -1) or
  /// when another run holds its lock, then locked for as long as the writer
  /// keeps it open, and only then emptied: a refused file is left as it was,
  /// and one that this call created is removed. Only a regular file is
  /// locked; where the file system keeps no locks the writer goes on without
  /// (locksUnsupported()).
  void open(const std::filesystem::path& path, int inputFd = -1);
  bool isOpen() const;
  /// Whether open() found the file system without locks and went on unlocked.
  bool locksUnsupported() const;
  const std::filesystem::path& path() const;

  /// The text, then CR LF. Rows composed piece by piece go through a
  /// RowComposer (app/core/report/RowComposer.h) instead.
  void writeLine(std::string_view utf8) override;

  /// The characters of the texts written since the writer was opened (or
  /// last forgot them) that code page 932 cannot hold, each written as "?".
  const ReplacedCharacters& replacedCharacters() const;
  /// Starts the count of replaced characters again from none.
  void forgetReplacedCharacters();

  /// Bytes handed to the system since the writer was opened, and the time the
  /// write calls took: what a profile shows of the writing itself.
  std::uint64_t bytesWritten() const;
  std::chrono::nanoseconds writeTime() const;
  /// Pushes everything written so far to the disk; raises on a write error.
  void flush();
  /// Pushes everything written so far to the disk without raising: on a write
  /// error the unwritten text stays buffered, false is returned, and the next
  /// flush() or close() raises the error. For a run that is failing anyway.
  bool tryFlush() noexcept;
  /// Flushes and closes; closing a writer that is not open does nothing. The
  /// file is closed also when the flush fails (the error is then raised).
  void close();

 private:
  friend class RowComposer;
  /// Room for `bytes` bytes at the end of the buffered report, where a
  /// RowComposer writes code page 932 bytes and hands them over with
  /// commit(). The room stays valid until the next call that writes, flushes
  /// or closes.
  char* reserve(std::size_t bytes);
  /// Takes the bytes from the last reserve() up to `end` into the report; the
  /// buffer may then be handed to the system.
  void commit(char* end);
  /// Writes the code page 932 form of `utf8` at `out`, which has room for
  /// utf8.size() bytes, and returns its end (see Cp932Encoder::encode).
  char* encode(char* out, std::string_view utf8);

  struct Impl;
  Impl* impl_;
};

}  // namespace dravik

#endif  // APP_CORE_REPORT_REPORTWRITER_H
