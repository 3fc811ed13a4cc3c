// Runs the batch command as a program, for tests that check its exit status,
// standard output and standard error.
#ifndef TESTS_SUPPORT_CONVERTCOMMAND_H
#define TESTS_SUPPORT_CONVERTCOMMAND_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/platform/PlatformFile.h"
#include "tests/support/TempDir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport {

struct CommandResult {
  int status = -1;
  std::string out;       // standard output with lines ending in LF, as on Linux
  std::string err;       // standard error, the same
  std::string outBytes;  // standard output as written, for what is written in binary
};

/// The path the batch command shows for the operand `operand` (UTF-8) given
/// in the directory `cwd`: absolute and lexically normal, as a file dialog
/// gives it, in the system's form (backslashes on Windows).
inline std::string shownPath(const TempDir& cwd, const std::string& operand) {
  return dravik::pathText((cwd.path() / dravik::pathFromText(operand)).lexically_normal());
}

/// The program under test. Made absolute at once, so that it is found from
/// any directory (under Wine its Linux path needs the current drive).
inline const std::filesystem::path& convertProgram() {
  static const std::filesystem::path program = std::filesystem::absolute(DRAVIK_CONVERT);
  return program;
}

#ifndef _WIN32

/// Runs dravik-convert (the DRAVIK_CONVERT path) with `arguments` (UTF-8) in
/// the directory `cwd`.
inline CommandResult convert(const TempDir& cwd, const std::vector<std::string>& arguments) {
  const auto quote = [](const std::string& word) {
    std::string q = "'";
    for (const char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  const std::filesystem::path out = cwd / ".stdout";
  const std::filesystem::path err = cwd / ".stderr";
  std::string command =
      "cd " + quote(cwd.path().string()) + " && " + quote(convertProgram().string());
  for (const std::string& a : arguments) command += " " + quote(a);
  command += " >" + quote(out.string()) + " 2>" + quote(err.string());
  const int raw = std::system(command.c_str());
  CommandResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.outBytes = readBytes(out);
  result.out = result.outBytes;
  result.err = readBytes(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

/// Starts dravik-convert (the DRAVIK_CONVERT path) with `arguments`, its
/// standard error into the file `err` and its standard output into /dev/null,
/// and returns its process id, or -1 when it cannot be started: for tests that
/// feed it or signal it while it runs.
inline pid_t startConvert(const std::vector<std::string>& arguments,
                          const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words = {DRAVIK_CONVERT};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, DRAVIK_CONVERT, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

#else  // _WIN32

/// Runs dravik-convert with `arguments` (UTF-8) in the directory `cwd`: one
/// UTF-16 command line quoted as the C runtime and CommandLineToArgvW split
/// it, the outputs into files.
inline CommandResult convert(const TempDir& cwd, const std::vector<std::string>& arguments) {
  const auto quote = [](const std::wstring& word) {
    std::wstring q = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes are literal unless a quote follows them.
      q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      backslashes = 0;
      q += c;
    }
    q.append(2 * backslashes, L'\\');
    return q + L"\"";
  };
  std::wstring command = quote(convertProgram().wstring());
  for (const std::string& a : arguments) command += L" " + quote(dravik::pathFromText(a).wstring());

  const std::filesystem::path out = cwd / ".stdout";
  const std::filesystem::path err = cwd / ".stderr";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto create = [&](const std::filesystem::path& p) {
    return CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE outFile = create(out);
  const HANDLE errFile = create(err);
  const HANDLE inFile = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inFile;
  startup.hStdOutput = outFile;
  startup.hStdError = errFile;
  CommandResult result;
  // Wine fails, rarely, to start a program (ERROR_INTERNAL_ERROR, about one
  // start in several thousand on a busy machine): its loader ends before the
  // process is set up. A start that fails is tried again; after the last try
  // the test sees status -1 and the reason in err.
  std::string notStarted;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    std::wstring line = command;  // CreateProcessW may write into its command line
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.path().c_str(),
                       &startup, &process)) {
      WaitForSingleObject(process.hProcess, INFINITE);
      DWORD code = 0;
      if (GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      notStarted.clear();
      break;
    }
    const DWORD error = GetLastError();
    notStarted = "the test could not start " + convertProgram().string() + ": Windows error " +
                 std::to_string(error) + "\n";
    if (attempt < 3) Sleep(100);
  }
  CloseHandle(inFile);
  CloseHandle(outFile);
  CloseHandle(errFile);
  // Standard output and error are text streams on Windows: their lines end
  // in CR LF there, which is all that differs.
  const auto lines = [](std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
  };
  result.outBytes = readBytes(out);
  result.out = lines(result.outBytes);
  result.err = notStarted + lines(readBytes(err));
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

#endif  // _WIN32

/// The same with the arguments written as one line: words separated by blanks,
/// a word in single quotes taken as it stands (blanks included).
inline CommandResult convertLine(const TempDir& cwd, const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '\'') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return convert(cwd, words);
}

}  // namespace testsupport

#endif  // TESTS_SUPPORT_CONVERTCOMMAND_H
