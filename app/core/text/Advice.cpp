/*
 * Picks the words for an advice and lets a front end replace them for the whole process. advice()
 * reads the shared pointer inUse: when it is null the batch wording is built from the constants
 * here, otherwise the call goes to the installed AdviceWording. UseAdviceWording sets that pointer
 * for its lifetime and puts the former one back.
 */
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
const AdviceWords kDeclareKind{
    option::kKinds, "declare it copied or numeric with %1",
    "declare it copied or numeric in the kinds file beside the input (NAME.kinds.csv, rows "
    "variable,kind,level)"};
const AdviceWords kReadAsCsv{option::kInputFormat, "name it .csv, or give %1 csv",
                             "name it .csv (or .tsv) and choose it again"};
// The one advice with a "%2": the batch words need the declarations to type, while the window
// words send the reader to a file and drop the detail.
const AdviceWords kReadAsNumbers{
    option::kKinds, "to read them as numbers, give %1 \"%2\"",
    "to read them as numbers, declare them numeric in the kinds file beside the input "
    "(NAME.kinds.csv, rows variable,kind,level)"};

const AdviceWords kReadAsUtf8{option::kEncoding,
                              "if it is UTF-8, give %1 utf-8 or save it with a byte-order mark",
                              "if it is UTF-8, save it with a byte-order mark"};

// The wording in use; null for the batch command's.
std::atomic<const AdviceWording*> inUse{nullptr};

}  // namespace

// The switch has no default; MarkMissingValues breaks out to the final return, which would also
// answer a value outside the enum.
const AdviceWords& adviceWords(Advice advice) {
  switch (advice) {
    case Advice::MarkMissingValues:
      break;
    case Advice::SaveTableAsCsv:
      return kSaveTableAsCsv;
    case Advice::KeepTextsAsText:
      return kKeepTextsAsText;
    case Advice::DeclareKind:
      return kDeclareKind;
    case Advice::ReadAsCsv:
      return kReadAsCsv;
    case Advice::ReadAsNumbers:
      return kReadAsNumbers;
    case Advice::ReadAsUtf8:
      return kReadAsUtf8;
  }
  return kMarkMissingValues;
}

// Replaces the first "%1", then the first "%2" of the result, so `first` must not contain "%2"
// itself. A wording without a placeholder comes back unchanged.
std::string placedAdvice(std::string wording, std::string_view first, std::string_view second) {
  if (const std::size_t at = wording.find("%1"); at != std::string::npos)
    wording.replace(at, 2, first);
  if (const std::size_t at = wording.find("%2"); at != std::string::npos)
    wording.replace(at, 2, second);
  return wording;
}

std::string batchAdvice(Advice advice, std::string_view detail) {
  const AdviceWords& words = adviceWords(advice);
  return placedAdvice(words.batch, words.option, detail);
}

std::string advice(Advice advice, std::string_view detail) {
  // Loaded once, so that the null test and the call see the same pointer.
  const AdviceWording* wording = inUse.load();
  return wording != nullptr ? wording->words(advice, detail) : batchAdvice(advice, detail);
}

// Keeps just the address, so `wording` must outlive this object. Nested objects must end in
// reverse order, or an outer wording is restored too early.
UseAdviceWording::UseAdviceWording(const AdviceWording& wording)
    : before_(inUse.exchange(&wording)) {}

UseAdviceWording::~UseAdviceWording() { inUse.store(before_); }

}  // namespace dravik
