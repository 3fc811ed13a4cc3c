/*
 * Compares an input's declarations with a model's fits, standardizes values in place with a stored
 * mean, sd and scale, and words the warnings about values the model cannot convert normally. A
 * mismatch ends in a thrown ModelError, while the two warning builders only return a RunWarning
 * for the caller to handle. Nothing is kept between calls, so the caller does the counting and
 * passes in the first affected case.
 */
#include "app/core/model/ModelApply.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "app/core/cases/CaseStore.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "\"age\", numeric" or "\"sex\", categorical of 3 categories"; the label
// abridged and made visible, as it may be of any length and hold any character.
std::string described(std::string_view label, VariableKind kind, std::int32_t categories) {
  std::string text = quotedText(label) + ", ";
  // Categorical leaves the switch for the return below it, the one text that needs the category
  // count.
  switch (kind) {
    case VariableKind::Copied:
      return text + "copied";
    case VariableKind::Numeric:
      return text + "numeric";
    case VariableKind::Categorical:
      break;
  }
  return text + "categorical of " + std::to_string(categories) + " categories";
}

}  // namespace

void checkInputAgainstModel(const InputView& input, const ConversionModel& model,
                            const std::filesystem::path& modelPath) {
  const std::string opening = "the input " + inQuotes(pathText(input.path())) +
                              " does not fit the model " + inQuotes(pathText(modelPath)) + ": ";
  const int variables = input.variableCount();
  // This has to come before the loop, which indexes the model's fits by the input's variable
  // number: with equal counts each k below is valid in both.
  if (static_cast<std::size_t>(variables) != model.fits.size())
    throw ModelError(opening + "the input has " + std::to_string(variables) +
                     " variables and the model " + std::to_string(model.fits.size()));
  const std::vector<std::int32_t>& categories = input.categoryCounts();
  for (int k = 0; k < variables; ++k) {
    const VariableFit& fit = model.fits[static_cast<std::size_t>(k)];
    const std::int32_t p = categories[static_cast<std::size_t>(k)];
    // The input's kind follows from its category count alone, so for copied and numeric variables
    // equal kinds settle the match and the count is compared for categorical ones only.
    const VariableKind kind = kindOf(p);
    // A model's own category of missing values is not declared by the input.
    const std::int32_t modelP =
        fit.kind == VariableKind::Categorical ? declaredCategories(fit.categorical) : 0;
    if (input.label(k) == fit.label && kind == fit.kind &&
        (kind != VariableKind::Categorical || p == modelP))
      continue;
    throw ModelError(opening + "variable " + std::to_string(k + 1) + " is " +
                     described(input.label(k), kind, p) + ", in the input and " +
                     described(fit.label, fit.kind, modelP) + ", in the model");
  }
}

void standardizeWithFit(double* d, std::int32_t n, const analysis::StandardizeOutcome& fit) {
  // Written as a negation so that a not-a-number sd, which a model file stores as null, also ends
  // here; sd <= 0.0 would let it through.
  if (!(fit.sd > 0.0)) {
    for (std::int32_t i = 0; i < n; ++i) d[i] = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const double mean = fit.mean;
  const double sd = fit.sd;
  if (fit.scale != 0) {
    // The mean and sd are those of the scaled values, so scaling comes first: with scale 3, mean 4
    // and sd 2, the value 40 becomes 5 and then 0.5.
    for (std::int32_t i = 0; i < n; ++i) d[i] = (std::ldexp(d[i], -fit.scale) - mean) / sd;
  } else {
    for (std::int32_t i = 0; i < n; ++i) d[i] = (d[i] - mean) / sd;
  }
}

RunWarning unknownCodesWarning(const InputView& input, int k, std::int32_t categories,
                               std::int32_t i, std::int32_t code, std::int64_t count) {
  const std::string cases =
      count == 1 ? "1 case has a code" : std::to_string(count) + " cases have codes";
  // The case index i counts from 0 and is passed on as it is for the line number, but the message
  // counts from 1, so i = 0 reads as case 1.
  return runWarning(WarningKind::UnknownCode, input.path(), input.dataLineNumber(i),
                    input.variableName(k) + ": " + cases + " the model has not seen (outside 1.." +
                        std::to_string(categories) + "), the first code " + std::to_string(code) +
                        " of case " + std::to_string(i + 1) +
                        "; each is scored 0, the mean, on every component");
}

RunWarning infiniteValuesWarning(const InputView& input, int k,
                                 const analysis::StandardizeOutcome& fit, std::int32_t i,
                                 std::int64_t count) {
  const std::string values =
      count == 1 ? "1 value becomes" : std::to_string(count) + " values become";
  // The JSON form keeps the digits that identify each double, where std::to_string would show an
  // sd of 1e-9 as 0.000000.
  return runWarning(
      WarningKind::InfiniteValue, input.path(), input.dataLineNumber(i),
      input.variableName(k) + ": " + values + " infinite when standardized with the model's mean " +
          nlohmann::json(fit.mean).dump() + " and sd " + nlohmann::json(fit.sd).dump() +
          ", the first of case " + std::to_string(i + 1));
}

}  // namespace dravik
