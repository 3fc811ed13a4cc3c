// The kinds of variable a run converts, and the widths their codes are stored
// in: shared by every part of the run that looks at a variable.
#ifndef APP_CORE_COST_VARIABLEKIND_H
#define APP_CORE_COST_VARIABLEKIND_H

#include <cstdint>

#include "app/core/cost/Limits.h"

namespace dravik {

/// What a variable's category count makes of it: 0 or less copied, 1 numeric,
/// 2 or more categorical.
enum class VariableKind { Copied, Numeric, Categorical };

inline VariableKind kindOf(std::int32_t categories) {
  return categories == 1  ? VariableKind::Numeric
         : categories > 1 ? VariableKind::Categorical
                          : VariableKind::Copied;
}

/// The kind's name as the model file and the workbook give it.
inline const char* kindName(VariableKind kind) {
  switch (kind) {
    case VariableKind::Copied:
      return "copied";
    case VariableKind::Numeric:
      return "numeric";
    case VariableKind::Categorical:
      break;
  }
  return "categorical";
}

// Every code in range fits in the one or two bytes a case's code is stored in.
inline constexpr std::int32_t kMaxNarrowCode = 255;
inline constexpr std::int32_t kMaxWideCode = 65535;
static_assert(kMaxCategories <= kMaxWideCode, "codes in range are stored in two bytes");

}  // namespace dravik

#endif  // APP_CORE_COST_VARIABLEKIND_H
