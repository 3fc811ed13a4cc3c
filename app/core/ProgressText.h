// The words for where a run stands, shared by every front end that shows it.
#ifndef APP_CORE_PROGRESSTEXT_H
#define APP_CORE_PROGRESSTEXT_H

#include <cstdint>
#include <string>

#include "app/core/ConversionRun.h"

namespace dravik {

/// The text that names where a run stands: the stage (and the variable, 1-based,
/// with the count) and the share of it done, in percent.
std::string progressText(const RunProgress& where);

/// The share of the stage `where` done, 0 to 100 (100 for a stage of no work).
std::int64_t progressPercent(const RunProgress& where);

}  // namespace dravik

#endif  // APP_CORE_PROGRESSTEXT_H
