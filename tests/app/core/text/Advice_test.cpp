// Advice in a message: the batch command's words unless a front end's wording
// is in use, and a window's wording naming its control, or the batch
// command's option where the window has none.
#include "app/core/text/Advice.h"

#include <gtest/gtest.h>

#include <string>

#include "app/core/frontend/WindowOptions.h"

namespace {

TEST(Advice, BatchWordsUnlessAWindowsWordingIsInUse) {
  const struct {
    dravik::Advice advice;
    const char* detail;
    const char* batch;
    const char* window;
  } cases[] = {
      {dravik::Advice::MarkMissingValues, "", "mark missing values with --na-values",
       "enter the texts that mark a missing value under \"[Missing values:]\""},
      {dravik::Advice::SaveTableAsCsv, "",
       "Save the table with --csv instead, which has no such limit.",
       "Check \"[Also save the results table as CSV]\" instead: a CSV table has no such limit."},
      {dravik::Advice::KeepTextsAsText, "",
       "save the results with --xlsx for a workbook that keeps it as text",
       "check \"[Also save the results as an Excel workbook]\" for a workbook that keeps it as "
       "text"},
      {dravik::Advice::DeclareKind, "", "declare it copied or numeric with --kinds",
       "declare it copied or numeric in the kinds file beside the input (NAME.kinds.csv, rows "
       "variable,kind,level)"},
      {dravik::Advice::ReadAsCsv, "", "name it .csv, or give --input-format csv",
       "name it .csv (or .tsv) and choose it again"},
      {dravik::Advice::ReadAsNumbers, "age=numeric,size=numeric",
       "to read them as numbers, give --kinds \"age=numeric,size=numeric\"",
       "to read them as numbers, declare them numeric in the kinds file beside the input "
       "(NAME.kinds.csv, rows variable,kind,level)"},
      {dravik::Advice::ReadAsUtf8, "",
       "if it is UTF-8, give --encoding utf-8 or save it with a byte-order mark",
       "if it is UTF-8, save it with a byte-order mark"},
  };
  // A "translation" that marks the control's texts, to see where they go;
  // the advice's own wording passes unchanged.
  const dravik::WindowAdviceWording window([](const char* english) {
    const std::string text = english;
    return text.starts_with("Also") || text == "Missing values:" ? "[" + text + "]" : text;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batch);
    EXPECT_EQ(dravik::advice(c.advice, c.detail), c.batch);
    {
      const dravik::UseAdviceWording inWindow(window);
      EXPECT_EQ(dravik::advice(c.advice, c.detail), c.window);
    }
    EXPECT_EQ(dravik::advice(c.advice, c.detail), c.batch) << "the batch words again after";
  }
}

}  // namespace
