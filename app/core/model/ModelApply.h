// Converting new cases with a model: the check that the input is the kind of
// data the model was fitted on, and the conversions that use the model's
// parameters instead of fitting.
#ifndef APP_CORE_MODEL_MODELAPPLY_H
#define APP_CORE_MODEL_MODELAPPLY_H

#include <cstdint>
#include <filesystem>

#include "analysis/StandardizeData.h"
#include "app/core/cases/InputView.h"
#include "app/core/messages/RunWarnings.h"
#include "app/core/model/ConversionModel.h"

namespace dravik {

/// Raises a ModelError at the first difference between the declarations of
/// the input `input` and `model`, read from `modelPath`: the variable
/// count, then variable by variable its label, its kind and, for a
/// categorical one, its category count. The message names both sides, e.g.
///   the input "new.txt" does not fit the model "fit.json": variable 2 is
///   "sex", categorical of 3 categories, in the input and "sex", categorical
///   of 2 categories, in the model
void checkInputAgainstModel(const InputView& input, const ConversionModel& model,
                            const std::filesystem::path& modelPath);

/// Standardizes the `n` values of `d` in place with a numeric variable's fit
/// instead of their own: x becomes (ldexp(x, -scale) - mean) / sd, the very
/// operations StandardizeData used on the values it was fitted on (the
/// power of two is exact; with scale 0 the value is used as it is), so that
/// the same value gives the same bits. A fit without spread (sd 0, or no
/// values) gives not-a-number, as it gave every value it was fitted on.
/// Cost: one pass.
void standardizeWithFit(double* d, std::int32_t n, const analysis::StandardizeOutcome& fit);

/// The warning that categorical variable `k` of `input` had `count` cases
/// (at least one) whose codes are outside the model's 1..`categories`, the
/// first being case `i` (0-based) with code `code`, and that they were scored
/// 0 on every component.
RunWarning unknownCodesWarning(const InputView& input, int k, std::int32_t categories,
                               std::int32_t i, std::int32_t code, std::int64_t count);

/// The warning that numeric variable `k` of `input` had `count` values (at
/// least one) that standardizing with the model's `fit` made infinite, the
/// first being case `i` (0-based).
RunWarning infiniteValuesWarning(const InputView& input, int k,
                                 const analysis::StandardizeOutcome& fit, std::int32_t i,
                                 std::int64_t count);

}  // namespace dravik

#endif  // APP_CORE_MODEL_MODELAPPLY_H
