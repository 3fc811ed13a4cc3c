/*
 * Keeps requests added through save() at one per format, in the order of outputFormats(), and
 * resolves each to its file. Formats are compared by address, so a copy of a listed format counts
 * as another one.
 */
#include "app/core/RunOptions.h"

#include <algorithm>

#include "app/core/RunOutputs.h"

namespace dravik {

namespace fs = std::filesystem;

fs::path OutputRequest::fileFor(const fs::path& report) const {
  switch (place.kind) {
    case OutputPlace::Kind::File:
      return place.path;
    case OutputPlace::Kind::StandardOutput:
      break;
    case OutputPlace::Kind::BesideReport: {
      fs::path beside = report;
      // Only the last extension is swapped: with ".csv", "run.1.txt" becomes "run.1.csv".
      beside.replace_extension(format->extension);
      return beside;
    }
  }
  return fs::path();
}

void RunOptions::save(const OutputFormat& format, OutputPlace place) {
  const std::span<const OutputFormat* const> formats = outputFormats();
  const auto rank = [&](const OutputFormat* f) {
    return std::find(formats.begin(), formats.end(), f) - formats.begin();
  };
  std::erase_if(outputs, [&](const OutputRequest& r) { return r.format == &format; });
  // With ranks 0 and 2 present, rank 1 goes in before 2; without a later rank the request is
  // appended.
  const auto at = std::find_if(outputs.begin(), outputs.end(), [&](const OutputRequest& r) {
    return rank(r.format) > rank(&format);
  });
  outputs.insert(at, OutputRequest{&format, std::move(place)});
}

const OutputRequest* RunOptions::saved(const OutputFormat& format) const {
  for (const OutputRequest& request : outputs)
    if (request.format == &format) return &request;
  return nullptr;
}

}  // namespace dravik
