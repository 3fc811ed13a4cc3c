/*
 * Picks one field out of a line through splitFields.
 */
#include "app/core/input/Fields.h"

namespace dravik {

std::string_view SeekStr(std::string_view str, int pos) {
  if (pos < 0) return {};
  std::string_view field;
  int index = 0;
  // With pos 2, scanning stops after the third field.
  splitFields(str, pos + 1, [&](std::size_t begin, std::size_t end) {
    if (index++ == pos) field = str.substr(begin, end - begin);
  });
  return field;
}

}  // namespace dravik
