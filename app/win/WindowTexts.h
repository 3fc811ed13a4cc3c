// The window's texts in the user's language.
#ifndef APP_WIN_WINDOWTEXTS_H
#define APP_WIN_WINDOWTEXTS_H

#include <string>

namespace Dravik {

/// Whether the window speaks Japanese: the user's UI language is Japanese
/// (GetUserDefaultUILanguage). Any other language keeps the English texts.
bool japaneseUserInterface();

/// The window's text `english` in the user's language, as UTF-16: its Japanese
/// translation from the Qt window's translation file when the UI language is
/// Japanese and one is there, else `english` itself.
std::wstring tr(const char* english);

/// UTF-8 to UTF-16.
std::wstring widen(const std::string& utf8);
/// UTF-16 to UTF-8 (a lone surrogate becomes U+FFFD).
std::string narrow(const std::wstring& utf16);

}  // namespace Dravik

#endif  // APP_WIN_WINDOWTEXTS_H
