// The words for where a run stands, shared by every front end that shows it.
#ifndef APP_CORE_MESSAGES_PROGRESSTEXT_H
#define APP_CORE_MESSAGES_PROGRESSTEXT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/messages/RunEvents.h"

namespace dravik {

/// The text that names where a run stands: the stage (and the variable, 1-based,
/// with the count) and the share of it done, in percent.
std::string progressText(const RunProgress& where);

/// The English words of `stage`, with "%1" for the variable's number and "%2"
/// for the variable count: the text a window looks up in its translations.
const char* stageWords(RunStage stage);

/// The English words of the stage `where` stands at: the words of the file
/// being saved during RunStage::ResultsSaved (RunProgress::saving), else
/// stageWords(where.stage). The text a window looks up in its translations.
const char* stageWords(const RunProgress& where);

/// progressText in other `words` for the stage of `where` (a translation of
/// stageWords), whose "%1" and "%2" take the variable's number and count.
std::string progressText(const RunProgress& where, std::string_view words);

/// The share of the stage `where` done, 0 to 100 (100 for a stage of no work).
std::int64_t progressPercent(const RunProgress& where);

}  // namespace dravik

#endif  // APP_CORE_MESSAGES_PROGRESSTEXT_H
