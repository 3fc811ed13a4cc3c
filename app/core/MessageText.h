// Texts from files and from the user, made safe to show in a message: on a
// terminal, in a message box, in a log.
#ifndef APP_CORE_MESSAGETEXT_H
#define APP_CORE_MESSAGETEXT_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

}  // namespace dravik

#endif  // APP_CORE_MESSAGETEXT_H
