#include "app/win/MyForm.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/RunOutputs.h"
#include "app/core/frontend/WindowOptions.h"
#include "app/core/messages/ProgressText.h"
#include "app/core/messages/RunMessages.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/text/MessageText.h"
#include "app/win/FormParts.h"
#include "app/win/WindowTexts.h"

namespace Dravik {

using namespace form;

namespace {

// The open dialog's list of file types in the common dialogs' form: each
// description with its patterns, "Data files (*.csv;*.tsv;*.xlsx;...)", NUL, the
// patterns, NUL; a NUL more at the end.
std::wstring inputFilter() {
  std::wstring filter;
  for (const dravik::FileFilter& type : dravik::inputFileFilters()) {
    std::wstring patterns;
    for (const char* pattern : type.patterns) {
      if (!patterns.empty()) patterns += L';';
      patterns += widen(pattern);
    }
    filter += tr(type.description) + L" (" + patterns + L")";
    filter += L'\0';
    filter += patterns;
    filter += L'\0';
  }
  filter += L'\0';
  return filter;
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
  // What an earlier attempt recorded, before its report existed, is no part of this run.
  startRecording();
  account_.reset();
  runOutcome_ = dravik::RunOutcome::Cancelled;
  runFailure_ = nullptr;
  stopRequested_ = false;
  // The run's own thread keeps the window's thread free to paint and to take
  // Close; what the run raises is passed back and shown by finishRun.
  runThread_ = std::thread([this] {
    try {
      runOutcome_ = dravik::runConversion(*this, options_);
    } catch (...) {
      runFailure_ = std::current_exception();
    }
    PostMessageW(window_, kRunEndedMessage, 0, 0);
  });
}

void MyForm::openWith(std::filesystem::path path) {
  if (runThread_.joinable() || !IsWindowEnabled(buttonGO)) return;
  // The run takes full paths; a name given on the command line is relative to
  // the folder the program was started in.
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  givenInput_ = error ? std::move(path) : std::move(full);
  buttonGO_Click();
}

void MyForm::finishRun() {
  runThread_.join();
  KillTimer(window_, kProgressTimer);
  runStart_.reset();
  ShowWindow(progressBar, SW_HIDE);
  ShowWindow(labelStage, SW_HIDE);

  // What was written stays in the report, which stays open until the window
  // closes; GO stays disabled once the report exists, enabled before.
  const dravik::RecordingHost& host = *this;
  if (runFailure_)
    account_.emplace(host, options_, std::exchange(runFailure_, nullptr));
  else
    account_.emplace(host, options_, runOutcome_);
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
  } else if (closedByRun() || account_->ending() == dravik::RunAccount::Ending::Interrupted) {
    MyForm_FormClosing();
    DestroyWindow(window_);
  } else if (account_->ending() == dravik::RunAccount::Ending::Failed) {
    messageBox(shown(account_->failure()), MB_OK | MB_ICONWARNING);
  }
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
  if (!account_ || !account_->reportCreated()) return;
  account_->closeReport(*this);
  using Kind = dravik::ClosingLine::Kind;
  const std::wstring& report = saveFileDialog1.fileName;
  const std::vector<dravik::ClosingLine> closing =
      account_->lines(narrow(report), std::filesystem::path(report));
  std::vector<std::wstring> lines;
  bool saved = false;
  for (const dravik::ClosingLine& line : closing) {
    switch (line.kind) {
      case Kind::ReportSaved:
        saved = true;
        lines.push_back(report + L" was saved.");
        // The files beside it in the order of the check boxes.
        for (const dravik::OutputFormat* format : kBoxFormats)
          for (const dravik::ClosingLine& file : closing)
            if (file.kind == Kind::FileSaved && file.format == format)
              lines.push_back(file.path.wstring() + L" was saved.");
        break;
      case Kind::FileSaved:
        // Listed with the report's saved line; without it (a stop while the
        // files were saved), each file put in place before the stop.
        if (!saved) lines.push_back(line.path.wstring() + L" was saved.");
        break;
      case Kind::NotSaved:  // the failure names the file
        break;
      case Kind::Interrupted:
        lines.push_back(tr("the run was stopped before it ended"));
        break;
      case Kind::ReportIncomplete:
        lines.push_back(replaced(
            tr("the report %1 is incomplete: it holds the lines written before the failure"), L"%1",
            report));
        break;
      case Kind::ReportIncompleteStopped:
        lines.push_back(replaced(tr("the report %1 is incomplete: it holds the lines written "
                                    "before the run was stopped"),
                                 L"%1", report));
        break;
      case Kind::ReportWholeFilesLeft:
        lines.push_back(replaced(tr("the report %1 was saved whole; the files to save after it "
                                    "that were not yet in place were left as they were"),
                                 L"%1", report));
        break;
      case Kind::Failure:
      case Kind::Stop:
      case Kind::Warning:
        lines.push_back(shown(line.text));
        break;
    }
  }
  messageBox(joined(lines), MB_OK | (saved ? 0 : MB_ICONWARNING));
}

std::optional<std::filesystem::path> MyForm::chooseInputFile() {
  std::optional<std::filesystem::path> path;
  onWindowThread([this, &path] {
    if (givenInput_) {
      // A file given to the window answers the dialog, for this run only.
      path = *std::exchange(givenInput_, std::nullopt);
      openFileDialog1.fileName = path->wstring();
      return;
    }
    openFileDialog1.title = widen(kInputTitle);
    openFileDialog1.filter = inputFilter();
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
    if (showFileDialog(saveFileDialog1)) path = std::filesystem::path(saveFileDialog1.fileName);
  });
  return path;
}

void MyForm::disableGo() {
  onWindowThread([this] {
    EnableWindow(buttonGO, FALSE);
    // The run proper starts: its progress is shown once it has taken a while.
    runStart_ = std::chrono::steady_clock::now();
    SetTimer(window_, kProgressTimer, kProgressRefreshMs, nullptr);
  });
}

void MyForm::progress(const dravik::RunProgress& where) {
  RecordingHost::progress(where);
  // The end of saving the files is the end of a completed run: a stop asked
  // for then would leave the saved files behind.
  const bool filesSaved =
      where.stage == dravik::RunStage::ResultsSaved && where.done == where.total;
  if (stopRequested_ && !filesSaved)
    throw dravik::RunInterrupted(0, "the run was stopped before it ended");
  // The stage's words in the window's language.
  const std::wstring text =
      widen(dravik::progressText(where, narrow(tr(dravik::stageWords(where)))));
  const std::lock_guard<std::mutex> lock(progressMutex_);
  progressText_ = text;
  progressPercent_ = static_cast<int>(dravik::progressPercent(where));
}

dravik::RunOptions MyForm::runOptions() const {
  dravik::RunOptions options;
  // The marks as the batch command's --na-values takes them; an empty field asks for none.
  dravik::setMissingMarks(options, narrow(textOf(textBoxMissing)));
  std::vector<const dravik::OutputFormat*> asked;
  const HWND boxes[] = {checkBoxCsv, checkBoxModel, checkBoxXlsx};
  for (std::size_t b = 0; b < std::size(boxes); ++b)
    if (SendMessageW(boxes[b], BM_GETCHECK, 0, 0) == BST_CHECKED) asked.push_back(kBoxFormats[b]);
  dravik::saveBesideReport(options, asked);
  // A window has no --kinds: a CSV file's kinds come from the kinds file beside it.
  options.input.kindsBesideInput = true;
  return options;
}

}  // namespace Dravik
