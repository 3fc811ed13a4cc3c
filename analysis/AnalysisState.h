// The shared analysis state of a conversion run.
#ifndef ANALYSIS_ANALYSISSTATE_H
#define ANALYSIS_ANALYSISSTATE_H

#include <cstdint>
#include <vector>

namespace analysis {

/// Number of variables, from the count line of the input data file.
extern std::int32_t NCatVar;
/// Number of cases (data lines), counted in the first pass.
extern std::int32_t NCases;
/// Category count of each variable, which is also its kind: 0 or less copied,
/// 1 numeric, 2 or more categorical. Written and read only by the run.
extern std::vector<std::int32_t> nCatPerVar;

}  // namespace analysis

#endif  // ANALYSIS_ANALYSISSTATE_H
