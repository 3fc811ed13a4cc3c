// The window program for Windows: shows the main window and ends when it closes.
#include <windows.h>

#include "app/win/MyForm.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Released when the window has closed, and also should an error escape it.
  Dravik::MyForm form;
  form.exec(instance);
  return 0;
}
