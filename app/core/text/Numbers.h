// The number grammar of the data files: integers and reals written with "."
// as the decimal point, whatever the process locale.
#ifndef APP_CORE_TEXT_NUMBERS_H
#define APP_CORE_TEXT_NUMBERS_H

#include <cstdint>
#include <string_view>

namespace dravik {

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

#endif  // APP_CORE_TEXT_NUMBERS_H
