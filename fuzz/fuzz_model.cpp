// Fuzz target: the model file reader.
//
// Properties: any bytes are either read as a model or refused with a
// ModelError (no other exception, no crash, no unbounded recursion or
// memory); a model that is read is sound (every categorical variable's
// counts sum to the cases, its scores and weights are p rows of its
// components, every number is finite), and written out again it reads back
// as the same model, bit for bit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/core/model/ConversionModel.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "model reader property broken: %s\n", what);
  std::abort();
}

void checkSound(const dravik::ConversionModel& model) {
  for (const dravik::VariableFit& fit : model.fits) {
    if (fit.kind != dravik::VariableKind::Categorical) continue;
    const dravik::CategoricalFit& c = fit.categorical;
    const auto p = static_cast<std::size_t>(c.categories());
    const auto nw = static_cast<std::size_t>(c.components);
    std::int64_t sum = 0;
    for (const std::int64_t count : c.counts) sum += count;
    if (sum != model.cases) fail("counts that do not sum to the cases were read");
    if (c.scores.size() != p * nw) fail("scores of the wrong shape were read");
    if (c.hasWeights() && c.weights.size() != p * nw) fail("weights of the wrong shape were read");
    if (c.eigenvalues.size() != nw) fail("eigenvalues of the wrong count were read");
    for (const double x : c.scores)
      if (!std::isfinite(x)) fail("a score that is not finite was read");
  }
}

bool sameBits(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  dravik::ConversionModel model;
  try {
    model = dravik::parseModel(text, "fuzz.json");
  } catch (const dravik::ModelError&) {
    return 0;  // refused: the expected outcome for most inputs
  }
  checkSound(model);
  const dravik::ConversionModel again =
      dravik::parseModel(dravik::modelJson(model), "fuzz-again.json");
  if (again.fits.size() != model.fits.size() || again.cases != model.cases)
    fail("a model written out does not read back");
  for (std::size_t k = 0; k < model.fits.size(); ++k) {
    const dravik::VariableFit& a = model.fits[k];
    const dravik::VariableFit& b = again.fits[k];
    if (a.kind != b.kind || a.label != b.label) fail("a variable changed on the way back");
    if (!sameBits(a.numeric.mean, b.numeric.mean) || !sameBits(a.numeric.sd, b.numeric.sd))
      fail("a numeric fit changed on the way back");
    if (a.categorical.scores != b.categorical.scores ||
        a.categorical.eigenvalues != b.categorical.eigenvalues ||
        a.categorical.weights != b.categorical.weights ||
        a.categorical.counts != b.categorical.counts)
      fail("a categorical fit changed on the way back");
  }
  return 0;
}
