/*
 * Compares the user's messages for a run that did not finish with texts written out in full.
 * failureMessage words an exception, and stopMessage words a RunStop, the record of a run that
 * stopped at a code out of range or at an empty category. Both tests are tables of cases, and
 * neither depends on the other.
 */
#include "app/core/messages/RunMessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/input/InputError.h"
#include "app/core/report/ReportWriter.h"
#include "myLib/eigen.h"
#include "myLib/matrix.h"

namespace {

// The window and the batch command show these texts as they are, so each kind
// of failure must come out worded for a user.
TEST(RunMessages, EveryKindOfFailureIsWordedForTheUser) {
  const struct {
    const char* what;
    // Raising is put off to the loop, so that each exception is thrown inside the try and caught
    // with its own type intact.
    std::function<void()> raise;
    std::string message;
  } cases[] = {
      {"input error",
       [] { throw dravik::InputError("in.txt", 9, "variable 1 (age): \"4x\" is not a number"); },
       "in.txt:9: variable 1 (age): \"4x\" is not a number"},
      {"report error", [] { throw dravik::ReportError("cannot create the report file \"r\""); },
       "cannot create the report file \"r\""},
      {"out of memory", [] { throw std::bad_alloc(); }, "out of memory"},
      {"library error", [] { throw myLib::LibError("Size Mis-Match Error in +(myMat)"); },
       "error in the computation: Size Mis-Match Error in +(myMat)"},
      {"no convergence", [] { throw myLib::QLConvergenceError("no convergence in QL_decom"); },
       "error in the computation: no convergence in QL_decom"},
      {"anything else", [] { throw std::runtime_error("iconv has no CP932 converter"); },
       "iconv has no CP932 converter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.raise();
      ADD_FAILURE() << "nothing raised";
    } catch (const std::exception& e) {
      // Only the base reference is passed, so the wording has to follow from the exception's
      // dynamic type. Library errors get a prefix that says where they arose, bad_alloc gets fixed
      // words because its what() differs between implementations, and a type without a rule of its
      // own shows its what() unchanged.
      EXPECT_EQ(dravik::failureMessage(e), c.message);
    }
  }
}

// A stop names the file and line, the variable and the cause in words; the
// report's own stop lines are not these.
TEST(RunMessages, StopsNameTheirCause) {
  // Builds a stop in which only the note on shifted fields varies. The file is a full path, while
  // the message is to show just in.txt.
  const auto outOfRange = [](std::string shifted) {
    dravik::RunStop stop;
    stop.outcome = dravik::RunOutcome::StoppedOutOfRange;
    stop.file = "/data/in.txt";
    stop.line = 10;
    stop.variable = "variable 2 (region)";
    stop.categories = 3;
    stop.caseNumber = 2;
    stop.code = 9167;
    stop.shiftedFields = std::move(shifted);
    return stop;
  };
  // The same for an empty category: the number of categories and the list of empty ones vary, and
  // the latter counts from 1.
  const auto empty = [](std::int32_t categories, std::vector<std::int32_t> emptyCategories) {
    dravik::RunStop stop;
    stop.outcome = dravik::RunOutcome::StoppedEmptyCategory;
    stop.file = "/data/in.txt";
    stop.line = 7;
    stop.variable = "variable 1";
    stop.categories = categories;
    stop.emptyCategories = std::move(emptyCategories);
    return stop;
  };
  // Holds the 38 categories 3 to 40. The message lists the first ten, 3 to 12, and counts the
  // other 28.
  std::vector<std::int32_t> many;
  for (std::int32_t c = 3; c <= 40; ++c) many.push_back(c);
  const std::string outOfRangeStart =
      "in.txt:10: stopped at a code out of range: variable 2 (region) has the code 9167 in case "
      "2, outside the range 1 to 3 of its categories";
  // The closing words come last even when a note on shifted fields is present; the note goes
  // between the range and these words.
  const std::string reportEnds = "; the report ends with the variable and case that hold it";
  const std::string emptyStart = "in.txt:7: stopped at a category without cases: variable 1 has ";
  const std::string emptyEnd = "; the report ends with the empty categories of the variable";
  // The lists cover the changes in wording: one category takes the singular, two are joined by
  // "and", three add a comma, and when the list is as long as the number of categories no numbers
  // are given at all.
  const struct {
    const char* what;
    dravik::RunStop stop;
    std::string message;
  } cases[] = {
      {"code out of range", outOfRange(""), outOfRangeStart + reportEnds},
      {"code out of range on a line with a field too many",
       outOfRange("line 10 has 3 fields; 2 variables are declared: a decimal comma"),
       outOfRangeStart + "; line 10 has 3 fields; 2 variables are declared: a decimal comma" +
           reportEnds},
      {"one empty category", empty(3, {3}),
       emptyStart + "no case in category 3 of its 3 categories" + emptyEnd},
      {"two", empty(4, {2, 4}),
       emptyStart + "no case in categories 2 and 4 of its 4 categories" + emptyEnd},
      {"three", empty(4, {1, 2, 4}),
       emptyStart + "no case in categories 1, 2 and 4 of its 4 categories" + emptyEnd},
      {"all of them", empty(3, {1, 2, 3}),
       emptyStart + "no case in any of its 3 categories" + emptyEnd},
      {"more than ten", empty(40, many),
       emptyStart +
           "no case in categories 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 and 28 more of its 40 "
           "categories" +
           emptyEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dravik::stopMessage(c.stop), c.message);
  }
}

}  // namespace
