#include "app/core/ResultsCsv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/core/Bytes.h"
#include "app/core/TextCodec.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;

// The buffer is handed to the system once it holds this much.
constexpr std::size_t kFlushAt = std::size_t{1} << 20;

std::string quotedPath(const fs::path& path) { return "\"" + path.string() + "\""; }

/// Buffered writing of the table's bytes to a file descriptor.
class TableOut {
 public:
  TableOut(int fd, const fs::path& name) : fd_(fd), name_(name) { bytes.reserve(kFlushAt + 4096); }

  std::string bytes;

  void flushWhenFull() {
    if (bytes.size() >= kFlushAt) flush();
  }
  void flush() {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw TableError("cannot write the results table " + quotedPath(name_) + ": " +
                         std::strerror(errno));
      }
      done += static_cast<std::size_t>(n);
    }
    bytes.clear();
  }

 private:
  int fd_;
  const fs::path& name_;
};

/// Fields in the table's encoding, quoted where they must be.
class FieldComposer {
 public:
  FieldComposer(CsvEncoding encoding, const InputSections& sections)
      : encoding_(encoding), sections_(sections) {
    if (encoding_ == CsvEncoding::Cp932) encoder_ = std::make_unique<Cp932Encoder>();
  }

  /// Appends the UTF-8 `text` as a field. `line` is the input line it comes
  /// from, `k` its variable and `what` says what it is ("the text", "the
  /// column name"), for the message when code page 932 cannot hold it.
  void appendText(std::string& out, std::string_view text, std::int64_t line, int k,
                  const char* what) {
    std::string_view bytes = text;
    if (encoder_ && !isAscii(text)) {
      encoded_.clear();
      encoder_->append(encoded_, text);
      // A character without a code page 932 form becomes one "?": more of
      // them than the text holds means such a character.
      if (std::count(encoded_.begin(), encoded_.end(), '?') >
          std::count(text.begin(), text.end(), '?'))
        throw TableError(sections_.path().filename().string() + ":" + std::to_string(line) + ": " +
                         sections_.variableName(k) + ": " + what + " \"" + std::string(text) +
                         "\" has a character without a code page 932 form; write the results "
                         "table in UTF-8 instead");
      bytes = encoded_;
    }
    // The quoting is decided on the UTF-8 text; in code page 932 no byte of a
    // two-byte character is a comma, a double quote, CR or LF.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
      out += bytes;
      return;
    }
    out += '"';
    for (const char c : bytes) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }

 private:
  CsvEncoding encoding_;
  const InputSections& sections_;
  std::unique_ptr<Cp932Encoder> encoder_;
  std::string encoded_;
};

// The shortest text that reads back as `value`; nothing for not-a-number.
void appendNumber(std::string& out, double value) {
  if (std::isnan(value)) return;
  char digits[32];
  const auto res = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, res.ptr);
}

/// A temporary file, open for writing, removed unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  /// Closes the file and renames it to `target`; raises TableError.
  void closeAndRename(const fs::path& target) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
      throw TableError("cannot write the results table " + quotedPath(target) + ": " +
                       std::strerror(errno));
    if (::rename(path_.c_str(), target.c_str()) != 0)
      throw TableError("cannot replace the results table " + quotedPath(target) + ": " +
                       std::strerror(errno));
    renamed_ = true;
  }

 private:
  std::string path_;
  int fd_;
  bool renamed_ = false;
};

}  // namespace

std::optional<CsvEncoding> csvEncodingNamed(std::string_view name) {
  if (name == "utf-8") return CsvEncoding::Utf8;
  if (name == "utf-8-bom") return CsvEncoding::Utf8WithBom;
  if (name == "cp932") return CsvEncoding::Cp932;
  return std::nullopt;
}

void refuseTableOverFiles(const fs::path& table, const fs::path& input, const fs::path& report) {
  const auto same = [&table](const fs::path& other) {
    std::error_code ec;
    if (fs::equivalent(table, other, ec)) return true;
    if (fs::exists(table, ec) && fs::exists(other, ec)) return false;
    const fs::path a = fs::weakly_canonical(table, ec);
    if (ec) return false;
    const fs::path b = fs::weakly_canonical(other, ec);
    return !ec && a == b;
  };
  if (same(input))
    throw TableError("the results table " + quotedPath(table) +
                     " is the input data file itself; choose another name for the table (the "
                     "input file was left unchanged)");
  if (same(report))
    throw TableError("the results table " + quotedPath(table) +
                     " is the report file itself; choose another name for the table");
}

void writeResultsCsv(int fd, const fs::path& name, const ResultsModel& results,
                     CsvEncoding encoding) {
  const InputSections& sections = results.sections();
  TableOut out(fd, name);
  FieldComposer fields(encoding, sections);
  if (encoding == CsvEncoding::Utf8WithBom) out.bytes += "\xEF\xBB\xBF";

  const std::vector<ResultsModel::Variable>& variables = results.variables();
  const std::vector<std::string>& names = results.columnNames();
  for (const ResultsModel::Variable& var : variables)
    for (int j = 0; j < var.columns; ++j) {
      if (var.firstColumn + j > 0) out.bytes += ',';
      fields.appendText(out.bytes, names[static_cast<std::size_t>(var.firstColumn + j)],
                        sections.labelLineNumber(), var.variable, "the column name");
    }
  out.bytes += "\r\n";

  // Every case of a category has the same scores, so a category's fields are
  // composed once: "score0,score1,...".
  std::vector<std::vector<std::string>> categoryFields(variables.size());
  for (std::size_t v = 0; v < variables.size(); ++v) {
    const ResultsModel::Variable& var = variables[v];
    if (var.kind != VariableKind::Categorical) continue;
    const auto p = static_cast<std::size_t>(var.stored->categories);
    const auto columns = static_cast<std::size_t>(var.columns);
    categoryFields[v].assign(p, std::string());
    for (std::size_t c = 0; c < p; ++c)
      for (std::size_t j = 0; j < columns; ++j) {
        if (j > 0) categoryFields[v][c] += ',';
        appendNumber(categoryFields[v][c], var.scores[c * columns + j]);
      }
  }

  ResultsModel::CaseTexts texts(results);
  const std::int32_t cases = results.caseCount();
  for (std::int32_t i = 0; i < cases; ++i) {
    texts.next();
    const auto row = static_cast<std::size_t>(i);
    bool first = true;
    for (std::size_t v = 0; v < variables.size(); ++v) {
      const ResultsModel::Variable& var = variables[v];
      if (var.columns == 0) continue;
      if (!first) out.bytes += ',';
      first = false;
      switch (var.kind) {
        case VariableKind::Copied:
          fields.appendText(out.bytes, texts.copiedText(var.variable), sections.dataLineNumber(i),
                            var.variable, "the text");
          break;
        case VariableKind::Numeric:
          appendNumber(out.bytes, ResultsModel::value(var, row));
          break;
        case VariableKind::Categorical:
          out.bytes += categoryFields[v][static_cast<std::size_t>(var.stored->code(row) - 1)];
          break;
      }
    }
    out.bytes += "\r\n";
    out.flushWhenFull();
  }
  out.flush();
}

void saveResultsCsv(const ResultsModel& results, const fs::path& target, CsvEncoding encoding,
                    const fs::path& input, const fs::path& report) {
  refuseTableOverFiles(target, input, report);
  // The temporary file sits beside the target, so that the rename stays on
  // one file system and replaces the target in one step.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0)
    throw TableError("cannot create the results table " + quotedPath(target) +
                     ": a temporary file in its folder cannot be created: " + std::strerror(errno));
  TemporaryFile file(std::move(name), fd);
  // The permissions a newly created file gets (mkostemp gives 0600); the
  // owner can read and write it either way, so a failure changes nothing.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  static_cast<void>(::fchmod(fd, 0666 & ~mask));

  writeResultsCsv(fd, target, results, encoding);
  file.closeAndRename(target);
}

}  // namespace dravik
