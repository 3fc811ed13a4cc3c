/*
 * Composes the messages about a run's files from the name and noun of their RunFile, and raises
 * the matching error. The text functions only return a sentence; raiseFileError() is what throws
 * it.
 */
#include "app/core/output/OutputFiles.h"

#include "app/core/text/MessageText.h"

namespace dravik {

namespace fs = std::filesystem;

std::string sameFileRefusal(const RunFile& role, const fs::path& path, const RunFile& other) {
  std::string text = std::string(role.name) + " " + quotedPath(path) + " is " + other.name +
                     " itself; choose another name for the " + role.noun;
  if (other.isInput) text += " (the input file was left unchanged)";
  return text;
}

std::string appliedModelRefusal(const RunFile& role, const fs::path& path) {
  return std::string(role.name) + " " + quotedPath(path) +
         " is the model file to convert with; choose another name for the " + role.noun;
}

std::string fileFailureText(const RunFile& role, std::string_view action, const fs::path& path,
                            std::string_view reason) {
  std::string text = "cannot ";
  text += action;
  text += " ";
  text += role.name;
  text += " " + quotedPath(path) + ": ";
  text += reason;
  return text;
}

// The text promises an unchanged file, so it fits only before anything is written to `path`.
std::string busyRefusal(const RunFile& role, const fs::path& path, bool openElsewhere) {
  std::string text = std::string(role.name) + " " + quotedPath(path);
  if (openElsewhere)
    text += " cannot be replaced: it may be open in another program; close it there";
  else
    text += " is being written by another run; wait for it to end";
  return text + " or choose another name for the " + role.noun + " (the file was left unchanged)";
}

void raiseFileError(const RunFile& role, const std::string& message) {
  // Neither type derives from the other, so a handler for one misses the other. OutputError keeps
  // the address of `role`, which must outlive the exception.
  if (role.isReport) throw ReportError(message);
  throw OutputError(role, message);
}

}  // namespace dravik
