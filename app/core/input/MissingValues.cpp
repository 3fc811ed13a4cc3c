#include "app/core/input/MissingValues.h"

#include "app/core/text/MessageText.h"
#include "app/core/text/Utf8.h"

namespace dravik {

std::vector<std::string> missingMarksFrom(std::string_view list) {
  std::vector<std::string> marks;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    if (!item.empty()) marks.emplace_back(item);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return marks;
}

std::optional<std::string> missingMarkProblem(std::string_view mark) {
  if (mark.find_first_of("\r\n") != std::string_view::npos)
    return "the missing-value mark " + quotedText(mark) +
           " holds a line end, which no field of a data line holds";
  if (!isValidUtf8(mark))
    return "the missing-value mark " + quotedText(mark) +
           " is not UTF-8 text, which every field is read as";
  return std::nullopt;
}

std::optional<std::string> marksProblem(const std::vector<std::string>& marks) {
  for (const std::string& mark : marks)
    if (std::optional<std::string> problem = missingMarkProblem(mark)) return problem;
  return std::nullopt;
}

void refuseUnusableMarks(const MissingValues& missing) {
  if (const std::optional<std::string> problem = marksProblem(missing.marks))
    throw MissingMarkError(*problem);
}

}  // namespace dravik
