// Where the analysis functions write their lines of the report.
#ifndef ANALYSIS_REPORTLINES_H
#define ANALYSIS_REPORTLINES_H

#include <string_view>

namespace analysis {

/// A line-oriented text sink: the report writer of the conversion run, or a
/// string in tests. Texts are UTF-8; the sink adds the line end.
class ReportLines {
 public:
  virtual ~ReportLines() = default;
  virtual void writeLine(std::string_view utf8) = 0;
};

}  // namespace analysis

#endif  // ANALYSIS_REPORTLINES_H
