// Expected reports kept as fixtures: code page 932 bytes with @INPUT@ where the
// report's first line shows the input's path, which differs by machine.
#ifndef TESTS_SUPPORT_EXPECTEDREPORT_H
#define TESTS_SUPPORT_EXPECTEDREPORT_H

#include <string>
#include <string_view>

#include "app/core/text/TextCodec.h"

namespace testsupport {

/// `report` with the input's path, given as the UTF-8 text the run shows
/// (dravik::pathText), in its code page 932 form in place of @INPUT@.
inline std::string withInputPath(std::string report, std::string_view shownPath) {
  static constexpr std::string_view kMarker = "@INPUT@";
  const std::size_t at = report.find(kMarker);
  if (at == std::string::npos) return report;
  std::string encoded;
  dravik::Cp932Encoder().append(encoded, shownPath);
  report.replace(at, kMarker.size(), encoded);
  return report;
}

}  // namespace testsupport

#endif  // TESTS_SUPPORT_EXPECTEDREPORT_H
