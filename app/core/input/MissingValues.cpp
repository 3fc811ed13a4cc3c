/*
 * Splits a comma-separated list into missing-value marks and tests whether marks can be used.
 * Splitting only cuts and trims, so a list such as "N/A,-999" comes through whole and its first
 * mark is refused only by the later test. The tests hand a problem back as text, or nullopt, and
 * stop at the first one; refuseUnusableMarks alone turns that text into an exception.
 */
#include "app/core/input/MissingValues.h"

#include "app/core/input/Fields.h"
#include "app/core/text/MessageText.h"
#include "app/core/text/Utf8.h"

namespace dravik {

namespace {

// The length of the blank, tab or ideographic space (U+3000) that `text`
// begins with (from its end: that it ends with), or 0.
std::size_t leadingBlank(std::string_view text) {
  if (text.starts_with(' ') || text.starts_with('\t')) return 1;
  // U+3000 takes three bytes in UTF-8, so the length counts bytes and the caller removes the whole
  // character.
  return text.starts_with("\xE3\x80\x80") ? 3 : 0;
}
std::size_t trailingBlank(std::string_view text) {
  if (text.ends_with(' ') || text.ends_with('\t')) return 1;
  return text.ends_with("\xE3\x80\x80") ? 3 : 0;
}

}  // namespace

std::vector<std::string> missingMarksFrom(std::string_view list) {
  std::vector<std::string> marks;
  while (true) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    // "NA, -999" is written with a blank after the comma; a blank separates
    // fields, so no field could begin with it.
    while (const std::size_t n = leadingBlank(item)) item.remove_prefix(n);
    while (const std::size_t n = trailingBlank(item)) item.remove_suffix(n);
    if (!item.empty()) marks.emplace_back(item);
    // Has to come before the removal below: npos + 1 wraps to 0, so the last item would be read
    // again without end. "NA,,-999" takes three rounds and gives two marks.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return marks;
}

std::string tooManyMarksText(std::size_t count) {
  return "there are " + std::to_string(count) + " missing-value marks, more than the " +
         std::to_string(kMaxMissingMarks) + " a run looks for";
}

std::optional<std::string> missingMarkProblem(std::string_view mark) {
  if (mark.find_first_of("\r\n") != std::string_view::npos)
    return "the missing-value mark " + quotedText(mark) +
           " holds a line end, which no field of a data line holds";
  if (!isValidUtf8(mark))
    return "the missing-value mark " + quotedText(mark) +
           " is not UTF-8 text, which every field is read as";
  for (std::size_t i = 0; i < mark.size(); ++i)
    if (separatorLength(mark, i) != 0)
      return "the missing-value mark " + quotedText(mark) +
             " holds a field separator (a blank, tab, comma, slash or ideographic space), which "
             "no field of a data line holds";
  return std::nullopt;
}

std::optional<std::string> marksProblem(const std::vector<std::string>& marks) {
  // Exactly kMaxMissingMarks marks still pass; the count is tested before any single mark is
  // looked at.
  if (marks.size() > kMaxMissingMarks) return tooManyMarksText(marks.size());
  for (const std::string& mark : marks)
    if (std::optional<std::string> problem = missingMarkProblem(mark)) return problem;
  return std::nullopt;
}

void refuseUnusableMarks(const MissingValues& missing) {
  if (const std::optional<std::string> problem = marksProblem(missing.marks))
    throw MissingMarkError(*problem);
}

}  // namespace dravik
