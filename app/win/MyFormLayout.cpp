// The window's layout and message loop: its controls, their places and
// fonts, the dialogs and message boxes it shows, and its progress display.
#include "app/win/MyForm.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/win/FormParts.h"

namespace Dravik {

using namespace form;

void MyForm::exec(HINSTANCE instance, std::optional<std::filesystem::path> input) {
  instance_ = instance;
  commandLineInput_ = std::move(input);
  windowThread_ = GetCurrentThreadId();
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &MyForm::windowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"MyForm", style, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                            this);
  if (window_ == nullptr) return;
  InitializeComponent();
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  SetFocus(buttonGO);  // GO has the focus when the window opens
  DragAcceptFiles(window_, TRUE);
  if (commandLineInput_) PostMessageW(window_, kOpenGivenMessage, 0, 0);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab, Esc and the arrow keys as in a dialog.
    if (IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

LRESULT CALLBACK MyForm::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<MyForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr || form->window_ != window)
    return DefWindowProcW(window, message, wParam, lParam);
  return form->handle(message, wParam, lParam);
}

LRESULT MyForm::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kGo:
          if (HIWORD(wParam) == BN_CLICKED) buttonGO_Click();
          return 0;
        case kClose:
          if (HIWORD(wParam) == BN_CLICKED) buttonClose_Click();
          return 0;
        case IDCANCEL:  // Esc
          done();
          return 0;
        case IDOK: {  // Enter: the button that has the focus
          const HWND focus = GetFocus();
          if ((focus == buttonGO || focus == buttonClose) && IsWindowEnabled(focus))
            SendMessageW(focus, BM_CLICK, 0, 0);
          return 0;
        }
        default:
          break;
      }
      break;
    case WM_CLOSE:  // the frame's close button, Alt+F4
      done();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      if (wParam == kProgressTimer) showProgress();
      return 0;
    case kCallMessage:
      (*reinterpret_cast<const std::function<void()>*>(lParam))();
      return 0;
    case kRunEndedMessage:
      finishRun();
      return 0;
    case kOpenGivenMessage:
      if (commandLineInput_) openWith(*std::exchange(commandLineInput_, std::nullopt));
      return 0;
    case WM_DROPFILES: {
      // One file is an input; more are none.
      const auto drop = reinterpret_cast<HDROP>(wParam);
      std::optional<std::filesystem::path> dropped;
      if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        std::wstring name(DragQueryFileW(drop, 0, nullptr, 0), L'\0');
        DragQueryFileW(drop, 0, name.data(), static_cast<UINT>(name.size() + 1));
        dropped = std::filesystem::path(name);
      }
      DragFinish(drop);
      if (dropped) openWith(*dropped);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void MyForm::InitializeComponent() {
  // The system's message font at the system's DPI: the font dialogs use.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  font_ = CreateFontIndirectW(&metrics.lfMessageFont);

  const auto control = [this](const wchar_t* windowClass, const std::wstring& text, DWORD style,
                              int id, DWORD exStyle = 0) {
    const HWND made =
        CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | style, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return made;
  };
  // Created in tab order: GO, Close, the check boxes, the field (its label
  // just before it, where a screen reader looks for its name).
  buttonGO = control(WC_BUTTONW, L"GO", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kGo);
  buttonClose = control(WC_BUTTONW, L"Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kClose);
  const DWORD checkBox = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  checkBoxCsv = control(WC_BUTTONW, controlText(dravik::Option::Csv), checkBox, kCsv);
  checkBoxModel = control(WC_BUTTONW, controlText(dravik::Option::SaveModel), checkBox, kModel);
  checkBoxXlsx = control(WC_BUTTONW, controlText(dravik::Option::Xlsx), checkBox, kXlsx);
  labelMissing = control(WC_STATICW, controlText(dravik::Option::NaValues),
                         WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kMissingLabel);
  textBoxMissing = control(WC_EDITW, L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, kMissingField,
                           WS_EX_CLIENTEDGE);
  // The field's tip, shown when the mouse rests on it.
  const std::wstring tip =
      tr("Field texts that mark a missing value, separated by commas, such as NA,-999");
  toolTip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                             instance_, nullptr);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(textBoxMissing);
  tool.lpszText = const_cast<wchar_t*>(tip.c_str());  // the tooltip keeps a copy
  SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  progressBar = control(PROGRESS_CLASSW, L"", 0, kProgress);
  SendMessageW(progressBar, PBM_SETRANGE32, 0, 100);
  labelStage = control(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, kStage);

  // The design layout scaled by the font in use, and the texts measured in it.
  const HDC dc = GetDC(window_);
  const HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICW text{};
  GetTextMetricsW(dc, &text);
  // The average character width as Windows computes dialog units.
  SIZE alphabet{};
  GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
  const auto widthOf = [dc](const std::wstring& s) {
    SIZE size{};
    GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  };
  const double scaleX = ((alphabet.cx / 26.0) + 1) / 2 / kDesignCharWidth;
  const double scaleY = static_cast<double>(text.tmHeight) / kDesignCharHeight;
  const auto x = [scaleX](int design) { return static_cast<int>(std::lround(design * scaleX)); };
  const auto y = [scaleY](int design) { return static_cast<int>(std::lround(design * scaleY)); };

  // A button fits its text with a margin; a check box its box, a gap and its
  // text; the field its frame and seventeen characters, as a Qt line edit.
  const int buttonHeight = std::max(y(23), static_cast<int>(text.tmHeight) + y(8));
  const int goWidth = std::max(x(75), widthOf(L"GO") + x(16));
  const int closeWidth = std::max(x(75), widthOf(L"Close") + x(16));
  const auto checkWidth = [&](HWND box) {
    return GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE) * 2 +
           widthOf(textOf(box)) + x(4);
  };
  const int csvWidth = checkWidth(checkBoxCsv);
  const int modelWidth = checkWidth(checkBoxModel);
  const int xlsxWidth = checkWidth(checkBoxXlsx);
  const int checkHeight =
      std::max(static_cast<int>(text.tmHeight), GetSystemMetrics(SM_CYMENUCHECK)) + y(2);
  const int labelWidth = widthOf(textOf(labelMissing)) + x(1);
  const int edges = GetSystemMetrics(SM_CXEDGE) * 2;
  const int fieldMinWidth = widthOf(std::wstring(17, L'x')) + edges + x(4);
  const int fieldHeight =
      std::max(y(21), static_cast<int>(text.tmHeight) + GetSystemMetrics(SM_CYEDGE) * 2 + y(4));
  SelectObject(dc, old);
  ReleaseDC(window_, dc);

  // The margins and gaps of the design: GO at (39, 97), Close 63 to its right
  // or at the right margin, the first check box 15 below them, the other
  // options 4 apart under it; a wider text or a larger font widens the window.
  const int left = x(39);
  const int right = x(32);
  const int labelGap = x(6);
  const int contentWidth = std::max({x(284) - left - right, goWidth + x(63) + closeWidth, csvWidth,
                                     modelWidth, xlsxWidth, labelWidth + labelGap + fieldMinWidth});
  const int clientWidth = left + contentWidth + right;
  int top = y(97);
  MoveWindow(buttonGO, left, top, goWidth, buttonHeight, FALSE);
  MoveWindow(buttonClose, clientWidth - right - closeWidth, top, closeWidth, buttonHeight, FALSE);
  top += buttonHeight + y(15);
  MoveWindow(checkBoxCsv, left, top, csvWidth, checkHeight, FALSE);
  top += checkHeight + y(4);
  MoveWindow(checkBoxModel, left, top, modelWidth, checkHeight, FALSE);
  top += checkHeight + y(4);
  MoveWindow(checkBoxXlsx, left, top, xlsxWidth, checkHeight, FALSE);
  top += checkHeight + y(4);
  // The label beside the field, centred on it; the field takes the rest of the row.
  MoveWindow(labelMissing, left, top + (fieldHeight - static_cast<int>(text.tmHeight)) / 2,
             labelWidth, static_cast<int>(text.tmHeight), FALSE);
  MoveWindow(textBoxMissing, left + labelWidth + labelGap, top,
             contentWidth - labelWidth - labelGap, fieldHeight, FALSE);
  top += fieldHeight + y(15);
  MoveWindow(progressBar, left, top, contentWidth, y(15), FALSE);
  top += y(15) + y(8);
  // Two lines for the stage: a long label wraps rather than being cut.
  const int stageHeight = 2 * static_cast<int>(text.tmHeight);
  MoveWindow(labelStage, left, top, contentWidth, stageHeight, FALSE);
  top += stageHeight + y(12);
  const int clientHeight = std::max(y(262), top);

  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MyForm::showProgress() {
  if (!runStart_ || std::chrono::steady_clock::now() - *runStart_ < kProgressDelay) return;
  std::wstring text;
  int percent = 0;
  {
    const std::lock_guard<std::mutex> lock(progressMutex_);
    text = progressText_;
    percent = progressPercent_;
  }
  SendMessageW(progressBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  if (textOf(labelStage) != text) SetWindowTextW(labelStage, text.c_str());
  ShowWindow(progressBar, SW_SHOWNA);
  ShowWindow(labelStage, SW_SHOWNA);
}

bool MyForm::showFileDialog(FileDialog& settings) {
  // Room for the longest path Windows takes.
  std::wstring buffer(32768, L'\0');
  std::copy(settings.fileName.begin(),
            settings.fileName.begin() +
                static_cast<std::ptrdiff_t>(std::min(settings.fileName.size(), buffer.size() - 1)),
            buffer.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = settings.filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrTitle = settings.title.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  bool chosen = false;
  if (settings.mode == FileDialog::Mode::Open) {
    dialog.Flags |= OFN_FILEMUSTEXIST;
    chosen = GetOpenFileNameW(&dialog) != 0;
  } else {
    dialog.Flags |= OFN_OVERWRITEPROMPT;  // asks before replacing a file
    dialog.lpstrDefExt = L"txt";          // added before it asks about replacing a file
    chosen = GetSaveFileNameW(&dialog) != 0;
  }
  if (!chosen) return false;
  std::wstring path(buffer.c_str());
  // The dialog adds .txt to a name typed without an extension; the same for a
  // name that came back without one, but only for a file not there yet: an
  // existing file the user chose is the file meant.
  const std::filesystem::path file(path);
  std::error_code error;
  if (settings.mode == FileDialog::Mode::Save &&
      file.filename().wstring().find(L'.') == std::wstring::npos &&
      !std::filesystem::exists(file, error))
    path += L".txt";
  settings.fileName = std::move(path);
  return true;
}

int MyForm::messageBox(const std::wstring& text, UINT style) {
  return MessageBoxW(window_, text.c_str(), kProgramName, style);
}

}  // namespace Dravik
