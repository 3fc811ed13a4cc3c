// Fuzz target: the number grammar of the input file and the fixed-point text
// of the report, each checked against a slow reference written here.
//
// The input is used twice: as a field text (parsed as an integer and as a real
// number, and a parsed real formatted again), and its first eight bytes as the
// bits of a double (NaN, infinities, subnormals and huge values included).
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/FixedPoint.h"
#include "app/core/text/Numbers.h"
#include "tests/support/ReferenceFixed.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view t) {
  while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && isSpace(t.back())) t.remove_suffix(1);
  return t;
}

[[noreturn]] void fail(const char* what, std::string_view text, const std::string& detail) {
  std::fprintf(stderr, "%s disagrees on \"%.*s\": %s\n", what, static_cast<int>(text.size()),
               text.data(), detail.c_str());
  std::abort();
}

// Integer: optional sign, digits only, 32-bit range; accumulation stops growing
// far beyond the range, so any longer digit string still reads as out of range.
dravik::NumberStatus referenceInt(std::string_view text, std::int32_t& value) {
  std::string_view t = trim(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return dravik::NumberStatus::Malformed;
  long long v = 0;
  for (char c : t) {
    if (!isDigit(c)) return dravik::NumberStatus::Malformed;
    if (v < (1LL << 40)) v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return dravik::NumberStatus::OutOfRange;
  value = static_cast<std::int32_t>(v);
  return dravik::NumberStatus::Ok;
}

// Real: the grammar checked character by character, the value from strtod.
dravik::NumberStatus referenceReal(std::string_view text, double& value) {
  const std::string_view t = trim(text);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return dravik::NumberStatus::Malformed;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return dravik::NumberStatus::Malformed;
  }
  if (i != t.size()) return dravik::NumberStatus::Malformed;
  const std::string copy(t);
  errno = 0;
  const double v = std::strtod(copy.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(v)) return dravik::NumberStatus::OutOfRange;
  value = v;
  return dravik::NumberStatus::Ok;
}

void checkFixed(double v, int decimals) {
  const std::string got = analysis::formatFixed(v, decimals);
  const std::string want = testsupport::referenceFixed(v, decimals);
  if (got != want) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.17g", v);
    fail("formatFixed", shown, "got " + got + ", want " + want);
  }
  if (std::isfinite(v)) {
    // Independent of both: the text is within half a unit of the last decimal
    // of the value, allowing for the 15-digit rounding that comes first.
    const long double back = std::strtold(got.c_str(), nullptr);
    const long double err = std::fabs(back - static_cast<long double>(v));
    const long double bound = 0.5L * std::pow(10.0L, -decimals) * 1.000001L +
                              std::fabs(static_cast<long double>(v)) * 1e-14L;
    if (err > bound) fail("formatFixed (distance)", got, "too far from the value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::int32_t gotInt = 0, wantInt = 0;
  const auto intStatus = dravik::parseInt(text, gotInt);
  const auto intRef = referenceInt(text, wantInt);
  if (intStatus != intRef || (intStatus == dravik::NumberStatus::Ok && gotInt != wantInt))
    fail("parseInt", text, std::to_string(gotInt) + " vs " + std::to_string(wantInt));

  double gotReal = 0.0, wantReal = 0.0;
  const auto realStatus = dravik::parseReal(text, gotReal);
  const auto realRef = referenceReal(text, wantReal);
  if (realStatus != realRef || (realStatus == dravik::NumberStatus::Ok &&
                                std::memcmp(&gotReal, &wantReal, sizeof(double)) != 0))
    fail("parseReal", text, "status or value");
  if (realStatus == dravik::NumberStatus::Ok) {
    checkFixed(gotReal, 5);
    checkFixed(gotReal, 3);
  }

  if (size >= sizeof(double)) {
    double bits;
    std::memcpy(&bits, data, sizeof bits);
    for (int decimals : {0, 3, 5}) checkFixed(bits, decimals);
  }
  return 0;
}
