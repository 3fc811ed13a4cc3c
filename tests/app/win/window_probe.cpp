// Reads windows from inside Wine for the window program's tests: for every
// visible top-level window titled TITLE, one line for the window and one for
// each of its controls, tab-separated, in UTF-8:
//   window  HANDLE  -   CLASS  1  ENABLED  LEFT  TOP  RIGHT  BOTTOM  -      TITLE
//   control HANDLE  ID  CLASS  VISIBLE  ENABLED  LEFT  TOP  RIGHT  BOTTOM  STATE  TEXT
//   focus   HANDLE  ID          (the control with the keyboard focus, if any)
//   windows COUNT               (always the last line: the windows found)
// Rectangles are in screen pixels (without a window manager, the X root's);
// STATE is a check box's or button's check state and a progress bar's
// position; line ends in texts are written as "\n". Texts are read with a time
// limit: a window whose thread does not answer within two seconds is reported
// as "HUNG" and the exit status is 3. Exit status 1: no such window. The last
// line tells a probe that ran from one that Wine could not start.
//   window_probe TITLE
#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool gHung = false;

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  std::string escaped;
  for (const char c : bytes) {
    if (c == '\n')
      escaped += "\\n";
    else if (c != '\r' && c != '\t')
      escaped += c;
  }
  return escaped;
}

// Sends `message` with a time limit; nullopt-like: false when the window's thread did not answer.
bool ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result) {
  if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result) != 0)
    return true;
  gHung = true;
  return false;
}

std::string textOf(HWND window) {
  std::vector<wchar_t> buffer(4096, L'\0');
  DWORD_PTR length = 0;
  if (!ask(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), length))
    return "HUNG";
  return utf8(std::wstring(buffer.data(), length));
}

std::string classOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return utf8(name);
}

void print(const char* kind, HWND window, const std::string& id, const std::string& state) {
  RECT r{};
  GetWindowRect(window, &r);
  std::printf("%s\t%p\t%s\t%s\t%d\t%d\t%ld\t%ld\t%ld\t%ld\t%s\t%s\n", kind,
              static_cast<void*>(window), id.c_str(), classOf(window).c_str(),
              IsWindowVisible(window) ? 1 : 0, IsWindowEnabled(window) ? 1 : 0, r.left, r.top,
              r.right, r.bottom, state.c_str(), textOf(window).c_str());
}

BOOL CALLBACK printControl(HWND control, LPARAM) {
  const std::string name = classOf(control);
  DWORD_PTR state = 0;
  std::string shown = "-";
  if (name == "Button" && ask(control, BM_GETCHECK, 0, 0, state))
    shown = std::to_string(state);
  else if (name == "msctls_progress32" && ask(control, PBM_GETPOS, 0, 0, state))
    shown = std::to_string(state);
  print("control", control, std::to_string(GetDlgCtrlID(control)), shown);
  return TRUE;
}

struct Search {
  std::wstring title;
  int found = 0;
};

BOOL CALLBACK printWindow(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  if (!IsWindowVisible(window)) return TRUE;
  std::vector<wchar_t> buffer(1024, L'\0');
  DWORD_PTR length = 0;
  if (!ask(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), length))
    return TRUE;
  if (std::wstring(buffer.data(), length) != search->title) return TRUE;
  ++search->found;
  print("window", window, "-", "-");
  EnumChildWindows(window, printControl, 0);
  // The control that has the keyboard focus in the window's thread.
  GUITHREADINFO thread{};
  thread.cbSize = sizeof(thread);
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) != 0 &&
      thread.hwndFocus != nullptr && IsChild(window, thread.hwndFocus) != 0)
    std::printf("focus\t%p\t%d\n", static_cast<void*>(thread.hwndFocus),
                GetDlgCtrlID(thread.hwndFocus));
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    std::fputs("usage: window_probe TITLE\n", stderr);
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in LF alone, as the shell reads them
  Search search{argv[1]};
  EnumWindows(printWindow, reinterpret_cast<LPARAM>(&search));
  std::printf("windows\t%d\n", search.found);
  std::fflush(stdout);
  if (gHung) return 3;
  return search.found > 0 ? 0 : 1;
}
