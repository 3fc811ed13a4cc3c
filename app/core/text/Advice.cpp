#include "app/core/text/Advice.h"

#include <atomic>

#include "app/core/text/OptionNames.h"

namespace dravik {

namespace {

const AdviceWords kMarkMissingValues{option::kNaValues, "mark missing values with %1",
                                     "enter the texts that mark a missing value under \"%1\""};
const AdviceWords kSaveTableAsCsv{option::kCsv,
                                  "Save the table with %1 instead, which has no such limit.",
                                  "Check \"%1\" instead: a CSV table has no such limit."};
const AdviceWords kKeepTextsAsText{option::kXlsx,
                                   "save the results with %1 for a workbook that keeps it as text",
                                   "check \"%1\" for a workbook that keeps it as text"};

// The wording in use; null for the batch command's.
std::atomic<const AdviceWording*> inUse{nullptr};

}  // namespace

const AdviceWords& adviceWords(Advice advice) {
  switch (advice) {
    case Advice::MarkMissingValues:
      break;
    case Advice::SaveTableAsCsv:
      return kSaveTableAsCsv;
    case Advice::KeepTextsAsText:
      return kKeepTextsAsText;
  }
  return kMarkMissingValues;
}

std::string batchAdvice(Advice advice) {
  const AdviceWords& words = adviceWords(advice);
  std::string text = words.batch;
  text.replace(text.find("%1"), 2, words.option);
  return text;
}

std::string advice(Advice advice) {
  const AdviceWording* wording = inUse.load();
  return wording != nullptr ? wording->words(advice) : batchAdvice(advice);
}

UseAdviceWording::UseAdviceWording(const AdviceWording& wording)
    : before_(inUse.exchange(&wording)) {}

UseAdviceWording::~UseAdviceWording() { inUse.store(before_); }

}  // namespace dravik
