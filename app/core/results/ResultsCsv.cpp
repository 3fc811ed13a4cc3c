#include "app/core/results/ResultsCsv.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/core/output/BufferedOutput.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/Bytes.h"
#include "app/core/text/MessageText.h"
#include "app/core/text/TextCodec.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;

/// The table's bytes, composed in place at `p` in the buffer of a
/// BufferedOutput: room(n) makes sure n bytes can be written at p.
class TableOut {
 public:
  TableOut(int fd, const fs::path& name, const std::function<void(std::int64_t)>& poll)
      : out_(kTableFile) {
    out_.start(fd, name);
    if (poll) out_.onFlush([this, &poll] { poll(casesComposed); });
    p = out_.room(0);
  }

  char* p;
  /// The cases whose rows are composed, for the progress of the writes.
  std::int64_t casesComposed = 0;

  void room(std::size_t bytes) {
    if (static_cast<std::size_t>(out_.limit() - p) < bytes) {
      out_.commit(p);
      p = out_.room(bytes);
    }
  }
  /// A piece at most this long is composed in one room; a longer text (one
  /// copied text can be as long as the input) goes in pieces of it, so that
  /// the buffer never grows to the size of a field.
  static constexpr std::size_t kPiece = BufferedOutput::kSlack;

  void append(std::string_view bytes) {
    while (bytes.size() > kPiece) {
      room(kPiece);
      copyBytes(p, bytes.data(), kPiece);
      p += kPiece;
      bytes.remove_prefix(kPiece);
    }
    room(bytes.size());
    copyBytes(p, bytes.data(), bytes.size());
    p += bytes.size();
  }
  void flush() {
    out_.commit(p);
    out_.flush();
    p = out_.room(0);
  }

 private:
  BufferedOutput out_;
};

/// The bytes that make a field need quotes: comma, double quote, CR, LF.
struct QuotedBytes {
  bool quoted[256];
  constexpr QuotedBytes() : quoted{} {
    quoted[static_cast<unsigned char>(',')] = true;
    quoted[static_cast<unsigned char>('"')] = true;
    quoted[static_cast<unsigned char>('\r')] = true;
    quoted[static_cast<unsigned char>('\n')] = true;
  }
};
inline constexpr QuotedBytes kQuotedBytes{};

bool needsQuotes(std::string_view text) {
  for (const char c : text)
    if (kQuotedBytes.quoted[static_cast<unsigned char>(c)]) return true;
  return false;
}

/// Fields in the table's encoding, quoted where they must be.
class FieldComposer {
 public:
  FieldComposer(CsvEncoding encoding, const ResultsModel& results) : results_(results) {
    if (encoding == CsvEncoding::Cp932) encoder_ = std::make_unique<Cp932Encoder>();
  }

  /// Appends the UTF-8 `text` as a field. `caseIndex` is the case it comes
  /// from (-1: the labels), `k` its variable and `what` says what it is ("the
  /// text", "the column name"), for the message when code page 932 cannot hold
  /// it; the input line is found only then.
  void appendText(TableOut& out, std::string_view text, std::int32_t caseIndex, int k,
                  const char* what) {
    // The quoting is decided on the UTF-8 text; in code page 932 no byte of a
    // two-byte character is a comma, a double quote, CR or LF.
    const bool quoted = needsQuotes(text);
    if (quoted) {
      out.room(1);
      *out.p++ = '"';
    }
    if (encoder_ && !isAscii(text)) {
      // Encoded a piece of whole characters at a time, so that a long text
      // is never held twice.
      encoder_->forgetReplaced();
      std::string_view rest = text;
      while (!rest.empty()) {
        std::size_t n = std::min(rest.size(), TableOut::kPiece / 2);
        while (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) --n;
        encoded_.clear();
        encoder_->append(encoded_, rest.substr(0, n));
        // A character without a code page 932 form would be written as "?".
        if (encoder_->replaced().count > 0)
          throw OutputError(
              kTableFile,
              placeText(results_.inputPath(), caseIndex < 0 ? results_.labelLineNumber()
                                                            : results_.caseLineNumber(caseIndex)) +
                  results_.variableName(k) + ": " + what + " " + quotedText(text) +
                  " has a character without a code page 932 form; write the results "
                  "table in UTF-8 instead");
        appendBytes(out, encoded_, quoted);
        rest.remove_prefix(n);
      }
    } else {
      appendBytes(out, text, quoted);
    }
    if (quoted) {
      out.room(1);
      *out.p++ = '"';
    }
  }

 private:
  // `bytes` as they are, or with each double quote doubled inside a quoted
  // field, a piece at a time.
  static void appendBytes(TableOut& out, std::string_view bytes, bool quoted) {
    if (!quoted) {
      out.append(bytes);
      return;
    }
    while (!bytes.empty()) {
      const std::string_view piece = bytes.substr(0, TableOut::kPiece / 2);
      out.room(2 * piece.size());
      for (const char c : piece) {
        if (c == '"') *out.p++ = '"';
        *out.p++ = c;
      }
      bytes.remove_prefix(piece.size());
    }
  }

  const ResultsModel& results_;
  std::unique_ptr<Cp932Encoder> encoder_;
  std::string encoded_;
};

// The shortest text that reads back as `value`; nothing for not-a-number. At
// most 24 characters.
constexpr std::size_t kNumberRoom = 32;
char* writeNumber(char* out, double value) {
  if (std::isnan(value)) return out;
  return std::to_chars(out, out + kNumberRoom, value).ptr;
}

/// The texts of numbers written before, by the bits of the double, in a
/// table of 2^18 slots (10 MiB) where a newer number takes the slot of an
/// older one. A standardized value depends only on the input value, and data
/// repeat their values (ages, scores, amounts rounded to cents), so most
/// values of a numeric column are formatted once: std::to_chars costs some
/// hundred instructions, a slot a handful. The texts are exactly those of
/// writeNumber.
class NumberTexts {
 public:
  NumberTexts() : slots_(std::size_t{1} << kSlotBits) {}

  /// writeNumber(out, value); `out` has room for kNumberRoom bytes.
  char* write(char* out, double value) {
    if (std::isnan(value)) return out;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    Slot& slot = slots_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
    if (slot.length == 0 || slot.bits != bits) {
      slot.bits = bits;
      slot.length = static_cast<std::uint8_t>(
          std::to_chars(slot.text, slot.text + sizeof slot.text, value).ptr - slot.text);
    }
    std::memcpy(out, slot.text, sizeof slot.text);
    return out + slot.length;
  }

 private:
  static constexpr int kSlotBits = 18;
  struct Slot {
    std::uint64_t bits = 0;
    std::uint8_t length = 0;     // 0: empty
    char text[kNumberRoom - 8];  // the longest text of a double is 24 characters
  };
  std::vector<Slot> slots_;
};

}  // namespace

std::optional<CsvEncoding> csvEncodingNamed(std::string_view name) {
  if (name == "utf-8") return CsvEncoding::Utf8;
  if (name == "utf-8-bom") return CsvEncoding::Utf8WithBom;
  if (name == "cp932") return CsvEncoding::Cp932;
  return std::nullopt;
}

bool spreadsheetEvaluates(std::string_view text) {
  if (text.size() < 2) return false;
  const char first = text.front();
  if (first == '=' || first == '@') return true;
  if (first != '+' && first != '-') return false;
  // A number after the sign: a digit or a point first (no "inf" or "nan"),
  // and every character read.
  const std::string_view rest = text.substr(1);
  if (!(rest.front() == '.' || (rest.front() >= '0' && rest.front() <= '9'))) return true;
  double value = 0.0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  return !(error == std::errc() || error == std::errc::result_out_of_range) ||
         end != rest.data() + rest.size();
}

std::optional<TextPlace> firstFormulaText(const ResultsModel& results) {
  bool anyCopied = false;
  for (const VariableFit& fit : results.fits()) anyCopied |= fit.kind == VariableKind::Copied;
  if (!anyCopied) return std::nullopt;
  const std::vector<VariableFit>& fits = results.fits();
  ResultsModel::Rows rows(results);
  std::optional<TextPlace> found;
  while (!found && rows.next()) {
    rows.visitRow([&](const ResultCell& cell) {
      if (found || cell.kind != CellKind::Text || !spreadsheetEvaluates(cell.text)) return;
      found =
          TextPlace{rows.caseIndex(), fits[static_cast<std::size_t>(cell.fit)].variable, cell.text};
    });
  }
  return found;
}

std::optional<TextPlace> firstFormulaColumnName(const ResultsModel& results) {
  const std::vector<std::string>& names = results.columnNames();
  for (const VariableFit& fit : results.fits())
    for (int j = 0; j < fit.columns; ++j) {
      const std::string& name = names[static_cast<std::size_t>(fit.firstColumn + j)];
      if (spreadsheetEvaluates(name)) return TextPlace{0, fit.variable, name};
    }
  return std::nullopt;
}

void writeResultsCsv(int fd, const fs::path& name, const ResultsModel& results,
                     CsvEncoding encoding, const std::function<void(std::int64_t)>& poll) {
  TableOut out(fd, name, poll);
  FieldComposer fields(encoding, results);
  if (encoding == CsvEncoding::Utf8WithBom) out.append("\xEF\xBB\xBF");

  const std::vector<VariableFit>& fits = results.fits();
  const std::vector<std::string>& names = results.columnNames();
  for (const VariableFit& fit : fits)
    for (int j = 0; j < fit.columns; ++j) {
      if (fit.firstColumn + j > 0) out.append(",");
      fields.appendText(out, names[static_cast<std::size_t>(fit.firstColumn + j)], -1, fit.variable,
                        "the column name");
    }
  out.append("\r\n");

  // Per category slot, the fields of its variable's cells, "score0,score1,...",
  // composed once: every case of a category has the same scores.
  ResultsModel::Rows rows(results);
  std::vector<std::string> categoryFields(static_cast<std::size_t>(rows.categorySlotCount()));
  rows.forEachCategorySlot([&](std::int64_t slot, const double* scores, int components) {
    std::string& text = categoryFields[static_cast<std::size_t>(slot)];
    for (int j = 0; j < components; ++j) {
      if (j > 0) text += ',';
      char number[kNumberRoom];
      text.append(number, writeNumber(number, scores[j]));
    }
  });
  NumberTexts numbers;
  while (rows.next()) {
    bool first = true;
    rows.visitRow([&](const ResultCell& cell) __attribute__((always_inline)) {
      if (!first) {
        out.room(1);
        *out.p++ = ',';
      }
      first = false;
      switch (cell.kind) {
        case CellKind::Text:
          fields.appendText(out, cell.text, rows.caseIndex(),
                            fits[static_cast<std::size_t>(cell.fit)].variable, "the text");
          return;
        case CellKind::Number:
          out.room(kNumberRoom);
          out.p = numbers.write(out.p, cell.number);
          return;
        case CellKind::NotANumber:  // an empty field: missing to pandas and R
          return;
        case CellKind::Missing:  // empty fields, one per column of the variable
          out.room(static_cast<std::size_t>(cell.components));
          for (int j = 1; j < cell.components; ++j) *out.p++ = ',';
          return;
        case CellKind::Score:
          break;
      }
      // The variable's fields on all its components, as composed for the category.
      out.append(categoryFields[static_cast<std::size_t>(cell.categorySlot)]);
    });
    out.room(2);
    *out.p++ = '\r';
    *out.p++ = '\n';
    ++out.casesComposed;
  }
  out.flush();
}

void saveResultsCsv(const ResultsModel& results, OutputTarget& target, CsvEncoding encoding,
                    const std::function<void(std::int64_t)>& poll) {
  const int fd = target.open();
  writeResultsCsv(fd, target.path(), results, encoding, poll);
  target.place();
}

}  // namespace dravik
