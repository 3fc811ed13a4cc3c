#include "app/core/input/TableText.h"

#include <charconv>
#include <utility>

#include "app/core/input/CsvReader.h"
#include "app/core/input/InputError.h"

namespace dravik {

TableText::TableText(std::filesystem::path path, int columns, std::uint64_t maxBytes)
    : path_(std::move(path)), columns_(columns), maxBytes_(maxBytes) {}

void TableText::field(std::string_view text) {
  // Refused before the text grows past the bound (quotes doubled at most), so
  // that it never holds more than the bound.
  if (text_.size() + 2 * text.size() + 4 > maxBytes_) refuse();
  if (fields_++ > 0) text_ += ',';
  // A record of one empty field would be an empty line: quoted, it is a field.
  appendCsvField(text_, text, /*quoteEmpty=*/columns_ == 1);
}

void TableText::number(double value) {
  char buffer[32];
  const std::to_chars_result made = std::to_chars(buffer, buffer + sizeof buffer, value);
  field(std::string_view(buffer, static_cast<std::size_t>(made.ptr - buffer)));
}

void TableText::endRecord() {
  if (text_.size() + 1 > maxBytes_) refuse();
  text_ += '\n';
  fields_ = 0;
}

void TableText::refuse() const {
  throw InputError(path_, 0,
                   "the file's table is more than the " + std::to_string(maxBytes_) +
                       " bytes of text one run reads");
}

}  // namespace dravik
