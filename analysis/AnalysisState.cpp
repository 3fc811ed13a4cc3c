/*
 * Defines the storage behind the shared counts, zero or empty at program start.
 */
#include "analysis/AnalysisState.h"

namespace analysis {

std::int32_t NCatVar = 0;
std::int32_t NCases = 0;
std::vector<std::int32_t> nCatPerVar;

}  // namespace analysis
