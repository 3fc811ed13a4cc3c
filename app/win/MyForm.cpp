#include "app/win/MyForm.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/messages/ProgressText.h"
#include "app/core/messages/RunMessages.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/text/MessageText.h"
#include "app/win/WindowTexts.h"

namespace Dravik {

namespace {

const wchar_t* const kProgramName = L"Dravik";
const wchar_t* const kWindowClass = L"DravikMyForm";
const char* const kInputTitle = "入力データファイル名 ?";
const char* const kReportTitle = "出力データファイル名 ?";
// The common dialogs' form of "Text File (*.txt)": description, NUL, pattern, NUL.
const wchar_t kTextFileFilter[] = L"Text File (*.txt)\0*.txt\0";

enum ControlId : int {
  kGo = 101,
  kClose,
  kCsv,
  kProgress,
  kStage,
  kModel,
  kXlsx,
  kMissingLabel,
  kMissingField
};

// Messages to the window: a call from the run's thread (lParam: the
// std::function to call), and the end of the run's thread.
constexpr UINT kCallMessage = WM_APP + 1;
constexpr UINT kRunEndedMessage = WM_APP + 2;
constexpr UINT_PTR kProgressTimer = 1;

// Design sizes, at a font whose average character cell is 6 x 12 pixels.
constexpr int kDesignCharWidth = 6;
constexpr int kDesignCharHeight = 12;

// How long a run goes on before its progress is shown, and how often the
// shown progress is brought up to date: a short run leaves no trace.
constexpr auto kProgressDelay = std::chrono::milliseconds(500);
constexpr UINT kProgressRefreshMs = 100;

/// Raised from the run's progress report once the user has asked to stop the
/// run: it leaves the run as an interrupt does the batch command's.
class StoppedOnRequest : public std::exception {
 public:
  const char* what() const noexcept override { return "stopped on request"; }
};

std::wstring shown(const std::string& utf8) { return widen(dravik::visibleText(utf8)); }

std::wstring textOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring replaced(std::wstring text, const std::wstring& mark, const std::wstring& value) {
  const std::size_t at = text.find(mark);
  if (at != std::wstring::npos) text.replace(at, mark.size(), value);
  return text;
}

std::wstring joined(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) {
    if (!text.empty()) text += L'\n';
    text += line;
  }
  return text;
}

}  // namespace

MyForm::~MyForm() {
  // A window released during a run stops the run first: the run uses the
  // window as its host.
  if (runThread_.joinable()) {
    stopRequested_ = true;
    runThread_.join();
  }
  if (font_ != nullptr) DeleteObject(font_);
}

void MyForm::exec(HINSTANCE instance) {
  instance_ = instance;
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
  checkBoxCsv = control(WC_BUTTONW, tr("Also save the results table as CSV"), checkBox, kCsv);
  checkBoxModel = control(WC_BUTTONW, tr("Also save the conversion as a model"), checkBox, kModel);
  checkBoxXlsx =
      control(WC_BUTTONW, tr("Also save the results as an Excel workbook"), checkBox, kXlsx);
  labelMissing =
      control(WC_STATICW, tr("Missing values:"), WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kMissingLabel);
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

void MyForm::done() {
  if (runThread_.joinable()) {
    if (stopRequested_ || asking_) return;  // the window closes once the run has ended
    asking_ = true;
    const int answer = messageBox(tr("A conversion is running. Stop it and close the window?"),
                                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    asking_ = false;
    if (runThread_.joinable()) {
      if (answer == IDYES) stopRequested_ = true;
      return;
    }
    // The run ended while the question was shown: the window closes as asked.
  }
  MyForm_FormClosing();
  DestroyWindow(window_);
}

void MyForm::buttonGO_Click() {
  if (runThread_.joinable()) return;
  options_ = runOptions();
  savedBeside_ = {SendMessageW(checkBoxCsv, BM_GETCHECK, 0, 0) == BST_CHECKED,
                  SendMessageW(checkBoxModel, BM_GETCHECK, 0, 0) == BST_CHECKED,
                  SendMessageW(checkBoxXlsx, BM_GETCHECK, 0, 0) == BST_CHECKED};
  // A failure of an earlier attempt, before its report existed, is no part of this run.
  failure_.reset();
  reportWhole_ = false;
  runFailure_ = nullptr;
  runClosesWindow_ = false;
  stopRequested_ = false;
  // The run's own thread keeps the window's thread free to paint and to take
  // Close; what the run raises is passed back and shown by finishRun.
  runThread_ = std::thread([this] {
    try {
      static_cast<void>(dravik::runConversion(*this, options_));
    } catch (...) {
      runFailure_ = std::current_exception();
    }
    PostMessageW(window_, kRunEndedMessage, 0, 0);
  });
}

void MyForm::finishRun() {
  runThread_.join();
  KillTimer(window_, kProgressTimer);
  runStart_.reset();
  ShowWindow(progressBar, SW_HIDE);
  ShowWindow(labelStage, SW_HIDE);

  if (runFailure_) {
    try {
      std::rethrow_exception(std::exchange(runFailure_, nullptr));
    } catch (const StoppedOnRequest&) {
      stoppedOnRequest_ = true;
    } catch (const std::exception& e) {
      // What was written stays in the report, which stays open until the
      // window closes; GO stays disabled once the report exists, enabled
      // before. A table that cannot be saved fails a run whose report is whole.
      failure_ = shown(dravik::failureMessage(e));
      reportWhole_ = dynamic_cast<const dravik::TableError*>(&e) != nullptr;
    }
  }
  if (asking_) {
    // The user is being asked whether to stop the run and close the window:
    // the run has ended, so the question is answered and the window closes.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND candidate, LPARAM owner) -> BOOL {
          wchar_t name[16] = {};
          GetClassNameW(candidate, name, 16);
          if (GetWindow(candidate, GW_OWNER) == reinterpret_cast<HWND>(owner) &&
              std::wstring(name) == L"#32770") {
            PostMessageW(candidate, WM_COMMAND, IDYES, 0);
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(window_));
  } else if (runClosesWindow_ || stoppedOnRequest_) {
    MyForm_FormClosing();
    DestroyWindow(window_);
  } else if (failure_) {
    messageBox(*failure_, MB_OK | MB_ICONWARNING);
  }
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

template <typename Call>
void MyForm::onWindowThread(Call&& call) {
  if (GetCurrentThreadId() == windowThread_) {
    call();
    return;
  }
  // SendMessage waits until the window's thread has handled the message.
  const std::function<void()> function(std::forward<Call>(call));
  SendMessageW(window_, kCallMessage, 0, reinterpret_cast<LPARAM>(&function));
}

void MyForm::buttonClose_Click() { done(); }

void MyForm::MyForm_FormClosing() {
  if (!fout) return;
  // The report is whole after a completed run, one stopped by a rule, and one
  // where only the table failed, unless its last lines cannot be written.
  bool whole = !stoppedOnRequest_ && (!failure_ || reportWhole_);
  std::vector<std::wstring> failures;
  if (failure_) failures.push_back(*failure_);
  try {
    fout->close();  // does nothing when a stop rule has already closed it
  } catch (const std::exception& e) {
    // The last lines could not be written: saying "was saved." would be false.
    // A write error the run met stays with the writer, and is said once.
    whole = false;
    const std::wstring error = shown(dravik::failureMessage(e));
    if (std::find(failures.begin(), failures.end(), error) == failures.end())
      failures.push_back(error);
  }
  const std::wstring& report = saveFileDialog1.fileName;
  std::vector<std::wstring> lines;
  if (whole) {
    lines.push_back(report + L" was saved.");
    for (const std::wstring& file : savedFiles_) lines.push_back(file + L" was saved.");
    lines.insert(lines.end(), failures.begin(), failures.end());
    if (stop_) lines.push_back(shown(dravik::stopMessage(*stop_)));
  } else if (stoppedOnRequest_) {
    lines.push_back(tr("the run was stopped before it ended"));
    lines.insert(lines.end(), failures.begin(), failures.end());
    lines.push_back(replaced(
        tr("the report %1 is incomplete: it holds the lines written before the run was stopped"),
        L"%1", report));
  } else {
    lines.insert(lines.end(), failures.begin(), failures.end());
    lines.push_back(
        replaced(tr("the report %1 is incomplete: it holds the lines written before the failure"),
                 L"%1", report));
  }
  for (const std::string& line : warnings_.lines()) lines.push_back(shown(line));
  messageBox(joined(lines), MB_OK | (whole ? 0 : MB_ICONWARNING));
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

std::optional<std::filesystem::path> MyForm::chooseInputFile() {
  std::optional<std::filesystem::path> path;
  onWindowThread([this, &path] {
    openFileDialog1.title = widen(kInputTitle);
    openFileDialog1.filter.assign(kTextFileFilter, std::size(kTextFileFilter));
    openFileDialog1.fileName.clear();
    if (showFileDialog(openFileDialog1)) path = std::filesystem::path(openFileDialog1.fileName);
  });
  return path;
}

std::optional<std::filesystem::path> MyForm::chooseReportFile() {
  std::optional<std::filesystem::path> path;
  onWindowThread([this, &path] {
    saveFileDialog1.title = widen(kReportTitle);
    saveFileDialog1.filter.assign(kTextFileFilter, std::size(kTextFileFilter));
    saveFileDialog1.fileName.clear();
    if (!showFileDialog(saveFileDialog1)) return;
    path = std::filesystem::path(saveFileDialog1.fileName);
    // Under the report's name: the run reads these options only from now on.
    dravik::saveBesideReport(options_, savedBeside_, *path);
  });
  return path;
}

dravik::ReportWriter& MyForm::createReport(const std::filesystem::path& path, int inputFd) {
  auto writer = std::make_unique<dravik::ReportWriter>();
  writer->open(path,
               inputFd);  // raises when the file cannot be created: no report, fout stays unset
  // The window's thread reads fout only once the run's thread has ended.
  fout = std::move(writer);
  return *fout;
}

void MyForm::disableGo() {
  onWindowThread([this] {
    EnableWindow(buttonGO, FALSE);
    // The run proper starts: its progress is shown once it has taken a while.
    runStart_ = std::chrono::steady_clock::now();
    SetTimer(window_, kProgressTimer, kProgressRefreshMs, nullptr);
  });
}

void MyForm::closeWindow() {
  // The run closes the window once it has ended (finishRun): a completed run
  // (no stop) has saved every file the options asked for.
  if (!stop_) {
    for (const std::filesystem::path& file :
         dravik::filesSavedBeside(options_, std::filesystem::path(saveFileDialog1.fileName)))
      savedFiles_.push_back(file.wstring());
  }
  runClosesWindow_ = true;
}

void MyForm::progress(const dravik::RunProgress& where) {
  // The end of saving the tables is the end of a completed run: a stop asked
  // for then would leave the saved table behind.
  const bool tablesSaved =
      where.stage == dravik::RunStage::ResultsSaved && where.done == where.total;
  if (stopRequested_ && !tablesSaved) throw StoppedOnRequest();
  // The stage's words in the window's language.
  const std::wstring text =
      widen(dravik::progressText(where, narrow(tr(dravik::stageWords(where.stage)))));
  const std::lock_guard<std::mutex> lock(progressMutex_);
  progressText_ = text;
  progressPercent_ = static_cast<int>(dravik::progressPercent(where));
}

dravik::RunOptions MyForm::runOptions() const {
  dravik::RunOptions options;
  // The marks as the batch command's --na-values takes them; an empty field asks for none.
  dravik::setMissingMarks(options, narrow(textOf(textBoxMissing)));
  return options;
}

void MyForm::warning(const dravik::RunWarning& found) { warnings_.add(found); }

void MyForm::stopped(const dravik::RunStop& stop) { stop_ = stop; }

}  // namespace Dravik
