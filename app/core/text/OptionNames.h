// The long names of the options a run takes by name, written once: the option
// table (frontend/OptionTable.h) reads them, and every message or help text
// that tells the user which option to give names it through these.
#ifndef APP_CORE_TEXT_OPTIONNAMES_H
#define APP_CORE_TEXT_OPTIONNAMES_H

namespace dravik::option {

inline constexpr const char* kCsv = "--csv";
inline constexpr const char* kCsvEncoding = "--csv-encoding";
inline constexpr const char* kSaveModel = "--save-model";
inline constexpr const char* kApply = "--apply";
inline constexpr const char* kUnknown = "--unknown";
inline constexpr const char* kXlsx = "--xlsx";
inline constexpr const char* kNaValues = "--na-values";
inline constexpr const char* kInputFormat = "--input-format";
inline constexpr const char* kDelimiter = "--delimiter";
inline constexpr const char* kEncoding = "--encoding";
inline constexpr const char* kKinds = "--kinds";
inline constexpr const char* kSheet = "--sheet";
inline constexpr const char* kUserMissing = "--user-missing";
inline constexpr const char* kWriteKinds = "--write-kinds";
inline constexpr const char* kNaNumeric = "--na-numeric";
inline constexpr const char* kNaCategorical = "--na-categorical";
inline constexpr const char* kThreads = "--threads";
inline constexpr const char* kQuiet = "--quiet";
inline constexpr const char* kProfile = "--profile";
inline constexpr const char* kHelp = "--help";
inline constexpr const char* kVersion = "--version";

}  // namespace dravik::option

#endif  // APP_CORE_TEXT_OPTIONNAMES_H
