// The window program for Windows: shows the main window and ends when it closes.
//   dravik.exe [FILE]   FILE, when given, is the input: the window goes straight
//                       to the report's dialog (a file dropped on the program
//                       starts it so)
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/win/MyForm.h"
#include "app/win/WindowTexts.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // The command line as UTF-16, split as the C runtime splits it: a name in
  // any language reaches the window whole.
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::optional<std::filesystem::path> input;
  if (argv != nullptr && argc > 2) {
    LocalFree(argv);
    MessageBoxW(
        nullptr,
        (Dravik::tr("one input FILE at most") + L" (" + std::to_wstring(argc - 1) + L")").c_str(),
        L"Dravik", MB_OK | MB_ICONWARNING);
    return 2;
  }
  if (argv != nullptr && argc == 2) input = std::filesystem::path(argv[1]);
  if (argv != nullptr) LocalFree(argv);
  // Released when the window has closed, and also should an error escape it.
  Dravik::MyForm form;
  form.exec(instance, std::move(input));
  return 0;
}
