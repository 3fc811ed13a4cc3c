#include "app/core/input/XlsxDates.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace dravik {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lowerAscii(text[i]) != word[i]) return false;
  return true;
}

// A bracketed part that makes the format an elapsed time: [h], [hh], [m],
// [mm], [s], [ss] (one letter repeated).
bool isElapsed(std::string_view inside) {
  if (inside.empty()) return false;
  const char first = lowerAscii(inside[0]);
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (const char c : inside)
    if (lowerAscii(c) != first) return false;
  return true;
}

// The year, month and day of `days` counted from 1970-01-01 (proleptic
// Gregorian calendar; H. Hinnant's civil_from_days).
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

void appendDigits(std::string& out, std::int64_t value, int width) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

// Days from 1970-01-01 to the epochs: 1899-12-30 and 1904-01-01.
constexpr std::int64_t kEpoch1900 = -25569;
constexpr std::int64_t kEpoch1904 = -24107;
// The first day number past 9999-12-31 in each system.
constexpr double kEnd1900 = 2958466.0;
constexpr double kEnd1904 = 2957004.0;
constexpr std::int64_t kMillisecondsPerDay = 86400000;

}  // namespace

DateForm builtinDateForm(int id) {
  switch (id) {
    case 14:
    case 15:
    case 16:
    case 17:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 34:
    case 35:
    case 36:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 71:
    case 72:
    case 73:
    case 74:
    case 81:
      return DateForm::Date;
    case 18:
    case 19:
    case 20:
    case 21:
    case 32:
    case 33:
    case 45:
    case 47:
    case 75:
    case 76:
    case 78:
    case 80:
      return DateForm::Time;
    case 22:
    case 77:
      return DateForm::DateTime;
    default:
      return DateForm::None;
  }
}

DateForm formatCodeDateForm(std::string_view code) {
  std::vector<char> letters;  // the date and time codes in order, one per run of a letter
  bool amPm = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == ';') break;  // the first section only
    if (c == '"') {
      const std::size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the character after it is shown or padded with, not a code
      continue;
    }
    if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      if (isElapsed(code.substr(i + 1, close - i - 1))) return DateForm::None;
      i = close;
      continue;
    }
    const std::string_view rest = code.substr(i);
    if (startsWithIgnoringCase(rest, "general")) {
      i += 6;
      continue;
    }
    if (startsWithIgnoringCase(rest, "am/pm")) {
      amPm = true;
      i += 4;
      continue;
    }
    if (startsWithIgnoringCase(rest, "a/p")) {
      amPm = true;
      i += 2;
      continue;
    }
    const char letter = lowerAscii(c);
    if (letter == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-') &&
        i > 0 && std::string_view("0#?.").find(code[i - 1]) != std::string_view::npos)
      continue;  // the exponent of a scientific format
    if (letter == 'a' && !startsWithIgnoringCase(rest, "aaa")) continue;
    if (std::string_view("ymdhsgeba").find(letter) == std::string_view::npos) continue;
    letters.push_back(letter);
    while (i + 1 < code.size() && lowerAscii(code[i + 1]) == letter) ++i;
  }

  bool hasDate = false;
  bool hasTime = amPm;
  for (std::size_t k = 0; k < letters.size(); ++k) {
    switch (letters[k]) {
      case 'h':
      case 's':
        hasTime = true;
        break;
      case 'm': {
        // Minutes right after hours or right before seconds; a month otherwise.
        const bool minutes =
            (k > 0 && letters[k - 1] == 'h') || (k + 1 < letters.size() && letters[k + 1] == 's');
        (minutes ? hasTime : hasDate) = true;
        break;
      }
      default:
        hasDate = true;
    }
  }
  if (hasDate && hasTime) return DateForm::DateTime;
  if (hasDate) return DateForm::Date;
  if (hasTime) return DateForm::Time;
  return DateForm::None;
}

bool serialDateText(double serial, DateForm form, bool date1904, std::string& out) {
  out.clear();
  if (form == DateForm::None || !(serial >= 0.0) || serial >= (date1904 ? kEnd1904 : kEnd1900))
    return false;
  const double whole = std::floor(serial);
  const double fraction = serial - whole;  // exact: both share the number's exponent range
  // (fraction * 86400) * 1000 in this order, rounded half to even: openpyxl's
  // round(fraction * SECS_PER_DAY * 1000).
  std::int64_t milliseconds =
      static_cast<std::int64_t>(std::nearbyint(fraction * 86400.0 * 1000.0));
  std::int64_t day = static_cast<std::int64_t>(whole);
  const bool nextDay = milliseconds >= kMillisecondsPerDay;  // rounded up to midnight
  if (nextDay) {
    milliseconds -= kMillisecondsPerDay;
    ++day;
  }
  // A time of day alone: below one day, also once rounded.
  const bool timeOnly = form == DateForm::Time && whole == 0.0 && !nextDay;
  // Excel's 1900 system has a 29 February 1900; before it every day is one later.
  if (!date1904 && serial > 0.0 && serial < 60.0) ++day;

  const bool showDate = !timeOnly;
  const bool showTime = form != DateForm::Date;
  if (showDate) {
    std::int64_t year = 0;
    int month = 0;
    int dayOfMonth = 0;
    civilFromDays((date1904 ? kEpoch1904 : kEpoch1900) + day, year, month, dayOfMonth);
    appendDigits(out, year, 4);
    out += '-';
    appendDigits(out, month, 2);
    out += '-';
    appendDigits(out, dayOfMonth, 2);
    if (showTime) out += 'T';
  }
  if (showTime) {
    const std::int64_t seconds = milliseconds / 1000;
    appendDigits(out, seconds / 3600, 2);
    out += ':';
    appendDigits(out, seconds / 60 % 60, 2);
    out += ':';
    appendDigits(out, seconds % 60, 2);
    if (milliseconds % 1000 != 0) {
      out += '.';
      appendDigits(out, milliseconds % 1000, 3);
    }
  }
  return true;
}

}  // namespace dravik
