// Dates and times in Excel workbooks: a cell holds a number, the count of days
// since the workbook's epoch, and its number format alone says whether that
// number is shown as a date, a time or both. These functions decide that from
// the format and write the date as ISO 8601 text.
#ifndef APP_CORE_INPUT_XLSXDATES_H
#define APP_CORE_INPUT_XLSXDATES_H

#include <string>
#include <string_view>

namespace dravik {

/// What a number format shows of a cell's number: the number itself, or the
/// date, the time of day, or both that the number stands for.
enum class DateForm { None, Date, Time, DateTime };

/// The form of a built-in number format, by its id (the formats a workbook
/// names by number alone, without a format code):
/// - 14-17 dates, 18-21 times, 22 a date with time; 45 (mm:ss) and 47
///   (mm:ss.0) times;
/// - the East-Asian ids as a Japanese Excel shows them: 27-31, 34-36 and 50-58
///   dates (era and 年月日 forms), 32 and 33 times (h時mm分, h時mm分ss秒);
/// - the Thai ids 71-74 and 81 dates, 75, 76, 78 and 80 times, 77 a date with
///   time;
/// - None for every other id, among them 0 (General), 46 and 79 (elapsed hours,
///   [h]:mm:ss), and the ids of numbers, percentages, currencies and text.
DateForm builtinDateForm(int id);

/// The form of a custom format code, from its first section (the one for
/// positive numbers) with quoted text ("..."), escaped and padding characters
/// (\x, _x, *x), bracketed parts ([$-411], [Red], [<100]) and the word General
/// left out: a date when it has a year, day or month (y, d, m) or an East-Asian
/// era, year or weekday (g, e, b, aaa), a time when it has hours, minutes or
/// seconds (h, m next to h or s, s) or AM/PM, both when it has both. An "e" in
/// the exponent of a scientific format (0.00E+00) is no era. Elapsed-time
/// formats ([h]:mm, [mm]:ss, [ss]) are None: a duration stays a number of days.
DateForm formatCodeDateForm(std::string_view code);

/// Writes the date of the day number `serial` in `form` as ISO 8601 text into
/// `out` (replacing what it held): "2024-04-01" (Date), "11:14:00" (Time),
/// "2024-04-01T11:14:00" (DateTime; also Time for a number of 1 or more, whose
/// day would otherwise be lost). The time is rounded to the millisecond, as
/// openpyxl rounds it, and the milliseconds are written (".250") only when
/// they are not 0. The epoch is 1899-12-30 (the 1900 system, in which Excel
/// counts a 29 February 1900 that never was: days 1 to 59 are shifted by one,
/// as openpyxl does, so that day 1 is 1900-01-01 and day 61 1900-03-01) or,
/// with `date1904`, 1904-01-01.
///
/// Returns false, leaving `out` empty, for a number that is no date Excel
/// shows (negative, beyond 9999-12-31, not finite) or for `form` None.
bool serialDateText(double serial, DateForm form, bool date1904, std::string& out);

}  // namespace dravik

#endif  // APP_CORE_INPUT_XLSXDATES_H
