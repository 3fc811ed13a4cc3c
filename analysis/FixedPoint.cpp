#include "analysis/FixedPoint.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace analysis {

void appendFixed(std::string& out, double value, int decimals) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  // 15 significant digits: d.dddddddddddddde±x, correctly rounded from the
  // binary value.
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci - 1, value, std::chars_format::scientific, 14);
  *res.ptr = '\0';  // to_chars does not terminate; the exponent is read with strtol
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[15];
  digits[0] = *p++;
  ++p;  // the point
  for (int i = 1; i < 15; ++i) digits[i] = *p++;
  ++p;  // 'e'
  const int exponent = static_cast<int>(std::strtol(p, nullptr, 10));

  // Digit k of the 15 stands for 10^(exponent - k). Keep the digits whose
  // place is at least 10^-decimals; the first one dropped decides the rounding.
  // kept = number of leading significant digits kept (may be <= 0 or > 15).
  const int kept = exponent + 1 + decimals;
  // Work in a buffer of place values from 10^max(exponent,0) down to 10^-decimals.
  const int intDigits = exponent >= 0 ? exponent + 1 : 1;
  const int total = intDigits + decimals;
  std::string place(static_cast<std::size_t>(total), '0');
  // Index in `place` of the digit with value 10^e: intDigits - 1 - e.
  for (int k = 0; k < 15 && k < kept; ++k) {
    const int e = exponent - k;
    const int idx = intDigits - 1 - e;
    if (idx >= 0 && idx < total) place[static_cast<std::size_t>(idx)] = digits[k];
  }
  bool roundUp = false;
  if (kept >= 0 && kept < 15) roundUp = digits[kept] >= '5';
  if (roundUp) {
    int idx = total - 1;
    while (idx >= 0) {
      if (place[static_cast<std::size_t>(idx)] == '9') {
        place[static_cast<std::size_t>(idx)] = '0';
        --idx;
      } else {
        ++place[static_cast<std::size_t>(idx)];
        break;
      }
    }
    if (idx < 0) place.insert(place.begin(), '1');
  }
  const std::size_t intLen = place.size() - static_cast<std::size_t>(decimals);
  bool zero = true;
  for (char c : place)
    if (c != '0') {
      zero = false;
      break;
    }
  if (negative && !zero) out += '-';
  out.append(place, 0, intLen);
  if (decimals > 0) {
    out += '.';
    out.append(place, intLen, std::string::npos);
  }
}

std::string formatFixed(double value, int decimals) {
  std::string out;
  appendFixed(out, value, decimals);
  return out;
}

}  // namespace analysis
