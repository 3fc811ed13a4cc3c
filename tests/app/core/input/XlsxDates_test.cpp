/*
 * Pins down the two steps from a styled number to a date text: formatCodeDateForm or
 * builtinDateForm settles from a cell's format whether it shows a date, a time, both or neither,
 * and serialDateText writes the number in that form. The first tests are tables of cases, traced
 * one by one so that a failure names its row. The last compares serialDateText with a calendar
 * counted independently of it.
 */
#include "app/core/input/XlsxDates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

using dravik::DateForm;

// The m is ambiguous and takes its meaning from its neighbours: a month in mmm-yy, minutes in
// mm:ss. Only the first section decides, so General;yyyy is None although its second section holds
// a year. A bracketed unit such as [h] counts elapsed time, which can pass a day, so it stays a
// number while plain hh:mm:ss is a Time.
TEST(XlsxDates, FormatCodesShowDatesByTheirLettersOutsideQuotesAndBrackets) {
  const struct {
    const char* code;
    DateForm form;
  } cases[] = {
      {"General", DateForm::None},
      {"0.00", DateForm::None},
      {"#,##0_-;[Red]-#,##0", DateForm::None},
      {"0.00E+00", DateForm::None},
      {"##0.0e-0", DateForm::None},
      {"\"Day \"0.00", DateForm::None},
      {"0\" d\"", DateForm::None},
      {"\\d0", DateForm::None},
      {"_(* #,##0_)", DateForm::None},
      {"@", DateForm::None},
      {"[$-411]0", DateForm::None},
      {"General;yyyy", DateForm::None},
      {"[h]:mm:ss", DateForm::None},
      {"[mm]:ss", DateForm::None},
      {"[ss].00", DateForm::None},
      {"yyyy-mm-dd", DateForm::Date},
      {"YYYY/MM/DD", DateForm::Date},
      {"dd/mm/yyyy;@", DateForm::Date},
      {"mmm-yy", DateForm::Date},
      {"[$-411]ggge\"年\"m\"月\"d\"日\"", DateForm::Date},
      {"[$-411]ge.m.d", DateForm::Date},
      {"aaa", DateForm::Date},
      {"[Red]yyyy", DateForm::Date},
      {"h:mm", DateForm::Time},
      {"hh:mm:ss", DateForm::Time},
      {"mm:ss", DateForm::Time},
      {"h:mm AM/PM", DateForm::Time},
      {"h\"時\"mm\"分\"", DateForm::Time},
      {"m/d/yy h:mm", DateForm::DateTime},
      {"yyyy\\-mm\\-dd\\ hh:mm", DateForm::DateTime},
      {"yyyy-mm-dd hh:mm:ss.000", DateForm::DateTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(dravik::formatCodeDateForm(c.code), c.form);
  }
}

// The id alone decides here, with no code to look at, so the cases sit at the edges of the ranges:
// 36 is a Date and 37 is None, and 46 is None between the two Times 45 and 47.
TEST(XlsxDates, BuiltInFormatsIncludeTheEastAsianOnes) {
  const struct {
    int id;
    DateForm form;
  } cases[] = {
      {0, DateForm::None},  {1, DateForm::None},  {10, DateForm::None}, {14, DateForm::Date},
      {17, DateForm::Date}, {18, DateForm::Time}, {21, DateForm::Time}, {22, DateForm::DateTime},
      {27, DateForm::Date}, {31, DateForm::Date}, {32, DateForm::Time}, {33, DateForm::Time},
      {36, DateForm::Date}, {37, DateForm::None}, {45, DateForm::Time}, {46, DateForm::None},
      {47, DateForm::Time}, {49, DateForm::None}, {50, DateForm::Date}, {58, DateForm::Date},
      {59, DateForm::None}, {71, DateForm::Date}, {75, DateForm::Time}, {77, DateForm::DateTime},
      {79, DateForm::None}, {81, DateForm::Date}, {164, DateForm::None}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(dravik::builtinDateForm(c.id), c.form);
  }
}

// The whole part counts days and the fraction is the time, rounded to milliseconds: 0.5000029 of
// 86,400 seconds is 43,200.25056, so 12:00:00.251. Rounding can carry into the next day, as
// 0.999999999999 does. The two date systems lie 1,462 days apart: 45383 and, with date1904, 43921
// are both 2024-04-01.
TEST(XlsxDates, SerialNumbersAsIsoText) {
  const struct {
    double serial;
    DateForm form;
    bool date1904;
    const char* text;
  } cases[] = {
      {45383, DateForm::Date, false, "2024-04-01"},
      {45383.468055555553, DateForm::DateTime, false, "2024-04-01T11:14:00"},
      {45383.468055555553, DateForm::Date, false, "2024-04-01"},  // the format shows no time
      {0.46805555555555556, DateForm::Time, false, "11:14:00"},
      {45383.5, DateForm::Time, false, "2024-04-01T12:00:00"},  // a day is not dropped
      {0.5000029, DateForm::Time, false, "12:00:00.251"},
      {0.999999999999, DateForm::Time, false, "1900-01-01T00:00:00"},  // rounded to midnight
      // Excel's 29 February 1900: days 1 to 59 one day later, as openpyxl counts them.
      {1, DateForm::Date, false, "1900-01-01"},
      {59, DateForm::Date, false, "1900-02-28"},
      {60, DateForm::Date, false, "1900-02-28"},
      {61, DateForm::Date, false, "1900-03-01"},
      {2958465, DateForm::Date, false, "9999-12-31"},
      {0, DateForm::Date, true, "1904-01-01"},
      {43921, DateForm::Date, true, "2024-04-01"},
      {1.5, DateForm::DateTime, true, "1904-01-02T12:00:00"},
      {2957003, DateForm::Date, true, "9999-12-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Filled beforehand, so the test shows that the old content is replaced and not appended to.
    std::string text = "old";
    EXPECT_TRUE(dravik::serialDateText(c.serial, c.form, c.date1904, text));
    EXPECT_EQ(text, c.text);
  }
  // Numbers that give no date: one below zero, one day past 9999-12-31 in either system, values
  // that are not finite, and a form that shows no date. The text must come back empty and not keep
  // its old content.
  const struct {
    double serial;
    DateForm form;
    bool date1904;
  } noDates[] = {{-1, DateForm::Date, false},
                 {2958466, DateForm::Date, false},
                 {2957004, DateForm::Date, true},
                 {std::numeric_limits<double>::quiet_NaN(), DateForm::Date, false},
                 {std::numeric_limits<double>::infinity(), DateForm::Date, false},
                 {45383, DateForm::None, false}};
  for (const auto& c : noDates) {
    SCOPED_TRACE(c.serial);
    std::string text = "old";
    EXPECT_FALSE(dravik::serialDateText(c.serial, c.form, c.date1904, text));
    EXPECT_EQ(text, "");
  }
}

// The date of every day from 1900-03-01 to 9999-12-31, against a slow count
// that walks the calendar a month at a time.
TEST(XlsxDates, EveryDayAgreesWithACalendarWalk) {
  auto monthDays = [](int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
  };
  // The walk starts at serial 61, 1900-03-01, because the days before it do not follow the real
  // calendar.
  int year = 1900;
  int month = 3;
  int day = 1;
  std::string text;
  char expected[48];
  for (std::int64_t serial = 61; serial <= 2958465; ++serial) {
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", year, month, day);
    // ASSERT ends the test at the first wrong day; EXPECT could report close to three million of
    // them.
    ASSERT_TRUE(dravik::serialDateText(static_cast<double>(serial), DateForm::Date, false, text));
    ASSERT_EQ(text, expected) << "day " << serial;
    // Moves to the next day and carries: after 2000-02-29 the day becomes 30, beyond the 29 of
    // that month, so the walk goes to 2000-03-01.
    if (++day > monthDays(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  // The step after 9999-12-31 carries into the year 10000, which shows that the walk and the
  // serial numbers ended on the same day.
  EXPECT_EQ(year, 10000);
}

}  // namespace
