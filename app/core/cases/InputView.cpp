/*
 * Names a variable for messages from its index and label.
 */
#include "app/core/cases/InputView.h"

#include "app/core/text/MessageText.h"

namespace dravik {

std::string InputView::variableName(int k) const { return dravik::variableName(k, label(k)); }

}  // namespace dravik
