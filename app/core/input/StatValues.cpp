// The values of an SPSS or Stata file, case by case, in the values' pass.
#include <readstat.h>

#include <cerrno>
#include <string>

#include "app/core/input/InputError.h"
#include "app/core/input/StatFileReader.h"
#include "app/core/input/StatPasses.h"
#include "app/core/text/MessageText.h"

namespace dravik {

using namespace statpasses;

// Runs one pass of the parser over the file's values and hands the cases to a callback, then
// checks that the pass yielded as many cases as the file declares. The two parser handlers share a
// ValuePass, which holds the current cells and texts, the count of cases and the last variable
// read. Failures are sorted out only after the parser has returned, a failed read first, then text
// that cannot be decoded, then the parser's other errors. readCases is the entry that adds the
// check of the count.
std::int64_t StatFileReader::parseValues(const StatCaseHandler& onCase) const {
  FileIo io{fd_};
  ValuePass pass;
  pass.variables = &variables_;
  pass.onCase = &onCase;
  pass.cells.resize(variables_.size());
  pass.texts.resize(variables_.size());
  const std::string forced = options_.encoding.empty() ? "" : iconvEncodingName(options_.encoding);
  Parser parser = makeParser(io, forced);
  readstat_set_variable_handler(parser.get(), onVariableOfValues);
  readstat_set_value_handler(parser.get(), onValue);
  // Cleared so that a value found in errno after the parse was set during it and is not left over
  // from an earlier call.
  errno = 0;
  const readstat_error_t error = parse(parser.get(), format_, &pass);
  raiseReadFailure(path_, io, pass);
  if (error == READSTAT_ERROR_CONVERT_BAD_STRING && !pass.failure) {
    // The value that could not be converted is the one after the last read.
    const std::size_t k = static_cast<std::size_t>(pass.lastVariable + 1);
    // With 4 cases counted and variable 1 read last, the message names case 5 and variables_[2];
    // an index past the last variable gives an empty name.
    const std::string name = k < variables_.size() ? variables_[k].name : std::string();
    throw InputError(path_, 0,
                     "case " + std::to_string(pass.cases + 1) + ", variable " + quotedText(name) +
                         ": the text is not valid " + encoding_ + encodingAdvice());
  }
  if (pass.notUtf8) {
    const std::size_t k = static_cast<std::size_t>(pass.lastVariable + 1);
    throw InputError(path_, 0,
                     "case " + std::to_string(pass.cases + 1) + ", variable " +
                         quotedText(variables_[k].name) + ": the text is not valid UTF-8" +
                         kNoEncodingNamed);
  }
  if (error != READSTAT_OK) raiseParseError(path_, format_, error, pass, encoding_);
  return pass.cases;
}

// The count can be compared only after the whole pass, so onCase may already have been given cases
// when this raises: 98 read of 100 declared is an error, not a shorter table.
void StatFileReader::readCases(const StatCaseHandler& onCase) const {
  const std::int64_t cases = parseValues(onCase);
  if (cases != caseCount_)
    throw InputError(path_, 0,
                     "the file ends after " + std::to_string(cases) + " of the " +
                         std::to_string(caseCount_) + " cases it declares");
}

}  // namespace dravik
