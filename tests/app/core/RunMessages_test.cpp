/*
 * Pins the exact user-facing texts for failed and stopped runs. One test throws an exception of
 * each kind and passes what it catches to failureMessage; the other gives outcomes straight to
 * stopMessage. Whole strings are compared, so any change of wording must be made here too.
 */
#include "app/core/RunMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "app/core/InputError.h"
#include "app/core/ReportWriter.h"
#include "myLib/eigen.h"
#include "myLib/matrix.h"

namespace {

// The window and the batch command show these texts as they are, so each kind
// of failure must come out worded for a user.
TEST(RunMessages, EveryKindOfFailureIsWordedForTheUser) {
  const struct {
    const char* what;
    // Throws the concrete type when called; a stored std::exception value would be sliced and lose
    // it.
    std::function<void()> raise;
    // Errors from myLib gain the prefix "error in the computation: ", while a plain runtime_error
    // keeps its text unchanged.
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
      // Without this, an entry that threw nothing would pass unnoticed.
      ADD_FAILURE() << "nothing raised";
    } catch (const std::exception& e) {
      // The static type here is std::exception, so the prefix can only come from the dynamic type.
      EXPECT_EQ(dravik::failureMessage(e), c.message);
    }
  }
}

TEST(RunMessages, StopsAreNamedInWords) {
  EXPECT_EQ(dravik::stopMessage(dravik::RunOutcome::StoppedOutOfRange),
            "stopped at a code out of range: a categorical code lies outside 1 to its category "
            "count; the report ends with the variable and case that hold it");
  EXPECT_EQ(dravik::stopMessage(dravik::RunOutcome::StoppedEmptyCategory),
            "stopped at a category without cases; the report ends with the empty categories of "
            "the variable");
  // Completing is no stop, so the text is empty.
  EXPECT_EQ(dravik::stopMessage(dravik::RunOutcome::Completed), "");
}

}  // namespace
