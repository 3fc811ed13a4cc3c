/*
 * Looks window texts up by their English wording in a table of UTF-8 pairs and converts the result
 * to UTF-16 for the Windows API, with the reverse conversion alongside.
 */
#include "app/win/WindowTexts.h"

#include <windows.h>

#include <cstring>

namespace Dravik {

namespace {

struct Translation {
  const char* english;
  const char* japanese;
};

const Translation kJapanese[] = {
#include "WindowTexts_ja.inc"
};

}  // namespace

bool japaneseUserInterface() {
  // Asked once, on the first call; a language changed later has no effect while the program runs.
  static const bool japanese = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
  return japanese;
}

std::wstring tr(const char* english) {
  if (japaneseUserInterface()) {
    // The match is byte for byte, so an English text edited only at its caller falls back to
    // English.
    for (const Translation& row : kJapanese)
      if (std::strcmp(row.english, english) == 0) return widen(row.japanese);
  }
  return widen(english);
}

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  // With no buffer the call only returns the length needed, without a terminator because the input
  // length is explicit: the three bytes of U+3042 give 1.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

}  // namespace Dravik
