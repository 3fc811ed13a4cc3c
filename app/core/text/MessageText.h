// The pieces every message is worded from: texts from files and from the user,
// made safe to show (on a terminal, in a message box, in a log), the place a
// message is about, counts, lists and the names of variables.
#ifndef APP_CORE_TEXT_MESSAGETEXT_H
#define APP_CORE_TEXT_MESSAGETEXT_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace dravik {

/// How many characters of a field or label a message shows before it is cut.
constexpr std::size_t kMessageFieldChars = 40;

/// `text` (UTF-8) with every character that would act instead of show written
/// out visibly: the control characters U+0000 to U+001F and U+007F as `\xHH`
/// (a NUL as `\x00`, escape as `\x1B`, a tab as `\x09`), and a byte that is not
/// part of well-formed UTF-8 the same way; the C1 controls U+0080 to U+009F, the
/// invisible format characters (byte-order mark and zero-width characters,
/// bidirectional controls, soft hyphen, tags, ...) and the line and paragraph
/// separators as `<U+XXXX>` (`<U+FEFF>`, `<U+0085>`). Everything else, a
/// backslash included, is kept as it is, so ordinary text comes out unchanged.
std::string visibleText(std::string_view text);

/// visibleText(text), cut after `maxChars` characters with "..." appended when
/// it is longer. A character's visible form is never split: one that starts
/// within the limit is kept whole.
std::string abridgedText(std::string_view text, std::size_t maxChars = kMessageFieldChars);

/// abridgedText(text) in double quotes: how a message shows a field or label
/// of the input, e.g. "4x" or "a very long label ...".
std::string quotedText(std::string_view text);

/// The path as UTF-8 in double quotes, whole and as it is: how a message names
/// a file the user chose, e.g. "C:\data\in.txt".
std::string quotedPath(const std::filesystem::path& path);

/// How a message names one character: its number, after the character itself
/// in double quotes when it shows as itself, e.g. "é" (U+00E9), or U+200B.
std::string characterText(std::uint32_t character);

/// Where a message about the input applies, ahead of its text: the file's
/// name (the user chose the file and knows its folder), then ":LINE" when
/// `line` (1-based) is not 0, then ": " -- "data.txt:14: ", "data.txt: ".
std::string placeText(const std::filesystem::path& file, std::int64_t line);

/// A count of things in words: "no fields", "1 field", "12 fields".
std::string countText(std::int64_t count, std::string_view singular, std::string_view plural);

/// `count` items as a list in words, item(j) giving the text of item j:
/// "1", "1 and 2", "1, 2 and 3". Beyond `maxNamed` items (a line's worth) the
/// first `maxNamed` are named and the rest counted: "1, 2, ..., 10 and 5 more".
std::string listText(std::size_t count, const std::function<std::string(std::size_t)>& item,
                     std::size_t maxNamed = 10);

/// How a message names variable k (0-based) with the label `label`: its number
/// from 1, and the label, abridged, in parentheses when there is one --
/// "3 (age)", "3". numberAndLabel() after "variable " is variableName().
std::string numberAndLabel(int k, std::string_view label);
std::string variableName(int k, std::string_view label);

/// "no variables are declared", "1 variable is declared", "5 variables are declared".
std::string declaredText(std::int64_t variables);

/// A data line whose field count is not the variable count, in words:
/// "line 12 has 4 fields; 5 variables are declared".
std::string fieldCountOffText(std::int64_t line, std::int64_t fields, std::int64_t variables);

/// The likely cause of a field that does not hold what its variable needs on
/// such a line: a separator inside a text or a decimal comma moves every later
/// field of the line onto the next variable.
extern const char* const kShiftedFieldsHint;

/// The field separators, in words, for messages that say why a text split.
extern const char* const kSeparatorsText;

/// The bytes as hexadecimal pairs separated by blanks ("81 00"), for a message
/// about bytes that are no text.
std::string hexBytes(std::string_view bytes);

/// The 1-based number of the line that holds the byte after `text`: one more
/// than the line ends in it (CR LF counts once).
std::int64_t lineAfter(std::string_view text);

/// `text` with each CR written "\x0D" and each LF "\x0A": how a report line
/// shows a text whose line ends (which only a quoted CSV field holds) would
/// break it.
std::string lineEndsWrittenOut(std::string_view text);

}  // namespace dravik

#endif  // APP_CORE_TEXT_MESSAGETEXT_H
