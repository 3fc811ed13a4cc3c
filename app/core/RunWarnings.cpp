/*
 * Collects warnings with one entry per kind and renders each entry as a single line of text. A
 * repeat is folded into the first entry of its kind as a count, which is put into words only when
 * the line is built.
 */
#include "app/core/RunWarnings.h"

#include <algorithm>

#include "app/core/PlatformFile.h"

namespace dravik {

namespace {

// The count of the places not named, in the words of the kind.
std::string moreText(WarningKind kind, std::int64_t more) {
  const std::string count = std::to_string(more);
  switch (kind) {
    case WarningKind::ExtraFields:
      return more == 1 ? "1 more data line has more fields than variables"
                       : count + " more data lines have more fields than variables";
    case WarningKind::NoCodePage932Form:
      return more == 1 ? "1 more line has such characters"
                       : count + " more lines have such characters";
    case WarningKind::LabelCount:
    case WarningKind::DataAfterClosingMarker:
    case WarningKind::ConstantVariable:
    case WarningKind::SpreadAtRoundingLevel:
      break;
  }
  return count + " more like it";
}

}  // namespace

void RunWarnings::add(const RunWarning& warning) {
  const auto same = std::find_if(kept_.begin(), kept_.end(),
                                 [&](const RunWarning& w) { return w.kind == warning.kind; });
  // Only the first warning of a kind keeps its file, line and text. A later one adds itself plus
  // what it already counted, so merging one whose more is 2 raises the count by 3.
  if (same == kept_.end())
    kept_.push_back(warning);
  else
    same->more += 1 + warning.more;
}

std::vector<std::string> RunWarnings::lines() const {
  std::vector<std::string> text;
  text.reserve(kept_.size());
  for (const RunWarning& w : kept_) text.push_back(warningLine(w));
  return text;
}

std::string warningLine(const RunWarning& warning) {
  std::string line = "warning: " + pathText(warning.file.filename());
  // A line of 0 or less leaves the number out, giving "warning: name: text".
  if (warning.line > 0) line += ":" + std::to_string(warning.line);
  line += ": " + warning.text;
  if (warning.more > 0) line += "; " + moreText(warning.kind, warning.more);
  return line;
}

}  // namespace dravik
