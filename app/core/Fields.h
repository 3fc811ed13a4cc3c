// Fields of a line of the input data file and the numbers they hold.
#ifndef APP_CORE_FIELDS_H
#define APP_CORE_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dravik {

/// The bytes that can start a field separator: blank, tab, comma, slash, and
/// E3, the first byte of the ideographic space U+3000 in UTF-8.
struct SeparatorStartBytes {
  bool starts[256];
  constexpr SeparatorStartBytes() : starts{} {
    starts[static_cast<unsigned char>(' ')] = true;
    starts[static_cast<unsigned char>('\t')] = true;
    starts[static_cast<unsigned char>(',')] = true;
    starts[static_cast<unsigned char>('/')] = true;
    starts[0xE3] = true;
  }
};
inline constexpr SeparatorStartBytes kSeparatorStartBytes{};

/// Byte length of the field separator at `line[i]`, or 0 when none starts
/// there. The separators are blank, tab, comma, slash and the ideographic space
/// U+3000 (three bytes of UTF-8). `line` is UTF-8, in which no byte of a
/// multi-byte character is an ASCII byte, so scanning byte by byte is safe.
inline std::size_t separatorLength(std::string_view line, std::size_t i) {
  const auto c = static_cast<unsigned char>(line[i]);
  if (!kSeparatorStartBytes.starts[c]) return 0;
  if (c != 0xE3) return 1;
  return i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0x80 &&
                 static_cast<unsigned char>(line[i + 2]) == 0x80
             ? 3
             : 0;
}

/// Calls onField(begin, end) with the byte range of each of the first
/// `maxFields` fields of `line`, in order: a field is a maximal run of
/// characters none of which is a separator. Returns how many were reported.
template <typename OnField>
int splitFields(std::string_view line, int maxFields, OnField&& onField) {
  const std::size_t n = line.size();
  std::size_t i = 0;
  int count = 0;
  while (count < maxFields) {
    std::size_t sep = 0;
    while (i < n && (sep = separatorLength(line, i)) != 0) i += sep;
    if (i == n) break;
    const std::size_t begin = i;
    while (i < n && separatorLength(line, i) == 0) ++i;
    onField(begin, i);
    ++count;
  }
  return count;
}

/// Field number `pos` (0-based) of the line `str`, or the empty text when the
/// line has `pos` or fewer fields (or `pos` is negative).
std::string_view SeekStr(std::string_view str, int pos);

/// How a text read as a number turned out.
enum class NumberStatus {
  Ok,
  Malformed,   // does not follow the grammar (an empty text included)
  OutOfRange,  // follows it, but the value does not fit the type
};

/// Integer: optional white space (blank, tab, vertical tab, form feed), an
/// optional "+" or "-", one or more ASCII digits, optional white space. The
/// value must fit in 32 bits (signed); leading zeros are allowed.
NumberStatus parseInt(std::string_view text, std::int32_t& value);

/// Real number: optional white space, an optional sign, digits with an optional
/// decimal point (digits on at least one side of it), an optional exponent ("e"
/// or "E", an optional sign, digits), optional white space; "." and "-" as the
/// decimal point and minus sign, whatever the process locale. The value is the
/// nearest double: one too small for a double is 0 of the same sign, one beyond
/// the largest double is OutOfRange.
NumberStatus parseReal(std::string_view text, double& value);

}  // namespace dravik

#endif  // APP_CORE_FIELDS_H
