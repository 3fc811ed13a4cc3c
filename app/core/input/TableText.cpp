#include "app/core/input/TableText.h"

#include <utility>

#include "app/core/input/InputError.h"

namespace dravik {

TableText::TableText(std::filesystem::path path, int columns, std::uint64_t maxBytes)
    : path_(std::move(path)), columns_(columns), maxBytes_(maxBytes) {}

void TableText::field(std::string_view text) {
  if (fields_++ > 0) text_ += ',';
  // A record of one empty field would be an empty line: quoted, it is a field.
  const bool quoted =
      text.find_first_of(",\"\r\n") != std::string_view::npos || (text.empty() && columns_ == 1);
  if (!quoted) {
    text_ += text;
    return;
  }
  text_ += '"';
  for (const char c : text) {
    if (c == '"') text_ += '"';
    text_ += c;
  }
  text_ += '"';
}

void TableText::endRecord() {
  text_ += '\n';
  fields_ = 0;
  if (text_.size() > maxBytes_)
    throw InputError(path_, 0,
                     "the file's table is more than the " + std::to_string(maxBytes_) +
                         " bytes of text one run reads");
}

}  // namespace dravik
