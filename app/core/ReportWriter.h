// The report file: code page 932 text with CR LF line ends.
#ifndef APP_CORE_REPORTWRITER_H
#define APP_CORE_REPORTWRITER_H

#include <filesystem>
#include <string_view>

namespace dravik {

/// Writes the report file. Texts are given in UTF-8 and written in code page
/// 932 (a character it cannot hold becomes "?"); every line ends with CR LF.
/// Output is buffered; a failure to create, write or close the file raises an
/// exception derived from std::exception whose text names the file.
class ReportWriter {
 public:
  ReportWriter();
  ~ReportWriter();  // closes quietly if still open
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  /// Creates (or replaces) the file at `path`; the writer is then open.
  void open(const std::filesystem::path& path);
  bool isOpen() const;
  const std::filesystem::path& path() const;

  void write(std::string_view utf8);
  void writeLine(std::string_view utf8);  // the text, then CR LF
  /// Pushes everything written so far to the disk; raises on a write error.
  void flush();
  /// Flushes and closes; closing a writer that is not open does nothing.
  void close();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace dravik

#endif  // APP_CORE_REPORTWRITER_H
