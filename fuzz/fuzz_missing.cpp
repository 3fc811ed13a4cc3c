// Fuzz target: a whole conversion run that looks for missing values, fitted
// and saved as a model, then converted again with that model.
//
// The input's first line holds the run's missing-value settings, the rest
// (after its LF) is the data file:
//
//   NUMERIC CATEGORICAL MARKS
//
// NUMERIC up to the first space, CATEGORICAL up to the second, MARKS the rest
// of the line (a CR before the LF is dropped):
//  - NUMERIC: "mean" for MissingNumeric::Mean, anything else Missing;
//  - CATEGORICAL: "mean" or "category" for MissingCategorical::Mean or
//    Category, anything else Missing;
//  - MARKS: the comma-separated marks (missingMarksFrom), as bytes: a batch
//    command on POSIX passes its argument's bytes through unchecked, so they
//    need not be UTF-8. They are compared with the fields decoded to UTF-8:
//    a Japanese mark is UTF-8 here even where the data file after it is
//    Shift-JIS; a mark that is not UTF-8, or holds a CR or a separator, is
//    refused before the run (MissingMarkError), which must then have left no
//    file. A line with fewer than two spaces gives no MARKS: the run then
//    does not look for missing values (no --na-values), and the policies,
//    though set, are not asked for.
// For example "mean category NA,-999" and the data file after it.
//
// The fitting run saves its CSV table and its model file. Every input must end
// in an outcome or in one of the run's own errors (each derived from
// std::exception); whatever happens, the report is closed, holds whole CR LF
// lines of valid code page 932 and begins with the run header; a completed
// run has saved both files and a stopped one neither, and no temporary file
// is ever left. A completed run's model, applied to the very same input,
// must complete too, and give the same CSV table byte for byte and the same
// report but for the header line that names the model.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/RunOutputs.h"
#include "app/core/report/ReportWriter.h"
#include "fuzz/MemoryRun.h"

namespace {

namespace fs = std::filesystem;
using fuzzsupport::readAll;
using fuzzsupport::workDir;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "missing-values run property broken: %s\n", what.c_str());
  std::abort();
}

// The settings line decoded as the header comment says.
dravik::MissingValues missingValuesFrom(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  dravik::MissingValues missing;
  const std::size_t first = line.find(' ');
  const std::string_view numeric = line.substr(0, first);
  if (numeric == "mean") missing.numeric = dravik::MissingNumeric::Mean;
  if (first == std::string_view::npos) return missing;
  const std::size_t second = line.find(' ', first + 1);
  const std::string_view categorical = line.substr(first + 1, second - first - 1);
  if (categorical == "mean") missing.categorical = dravik::MissingCategorical::Mean;
  if (categorical == "category") missing.categorical = dravik::MissingCategorical::Category;
  if (second == std::string_view::npos) return missing;
  missing.marks = dravik::missingMarksFrom(line.substr(second + 1));
  missing.asked = true;
  return missing;
}

// Closes the host's report, which the run may have left open, and returns
// its bytes after checking what every report must be.
std::string closedReport(fuzzsupport::MemoryHost& host, const fs::path& path) {
  try {
    if (host.writer.isOpen()) host.writer.close();
  } catch (const std::exception& e) {
    fail(std::string("closing the report failed on a memory file system: ") + e.what());
  }
  std::string report = readAll(path);
  if (const char* fault = fuzzsupport::reportFault(report))
    fail(fault + std::string(" (") + path.filename().string() + ")");
  return report;
}

// The report's bytes without the header line that names the model converted with.
std::string withoutModelLine(const std::string& report) {
  const std::size_t at = report.find("\r\nModel file...");
  if (at == std::string::npos) return report;
  return report.substr(0, at) + report.substr(report.find("\r\n", at + 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = bytes.find('\n');
  const std::string_view dataFile =
      lineEnd == std::string_view::npos ? std::string_view() : bytes.substr(lineEnd + 1);

  fs::remove_all(workDir());
  fs::create_directories(workDir());
  {
    std::ofstream out(workDir() / "input.txt", std::ios::binary | std::ios::trunc);
    out.write(dataFile.data(), static_cast<std::streamsize>(dataFile.size()));
  }
  const fs::path table = workDir() / "table.csv";
  const fs::path model = workDir() / "model.json";

  dravik::RunOptions fitting;
  fitting.missing = missingValuesFrom(bytes.substr(0, lineEnd));
  fitting.save(dravik::kCsvOutput, dravik::OutputPlace::file(table));
  fitting.save(dravik::kModelOutput, dravik::OutputPlace::file(model));
  fuzzsupport::MemoryHost fitHost;
  std::optional<dravik::RunOutcome> outcome;
  try {
    outcome = dravik::runConversion(fitHost, fitting);
  } catch (const dravik::MissingMarkError&) {
    // A mark that no field can match (a line end, a separator, bytes that are not UTF-8)
    // is refused before the run opens or writes anything.
    for (const auto& entry : fs::directory_iterator(workDir()))
      if (entry.path().filename() != "input.txt") fail("a run refused for its marks left a file");
    if (std::none_of(fitting.missing.marks.begin(), fitting.missing.marks.end(),
                     [](const std::string& m) { return dravik::missingMarkProblem(m); }))
      fail("sound marks were refused");
    return 0;
  } catch (const std::exception&) {
    // A malformed input, or an error of the computation: the message is the
    // front end's business; what matters here is what is left on the disk.
  }
  const std::string fitReport = closedReport(fitHost, workDir() / "report.txt");
  if (outcome == dravik::RunOutcome::Completed && !(fs::exists(table) && fs::exists(model)))
    fail("a completed run did not save its table and its model");
  if (outcome && outcome != dravik::RunOutcome::Completed &&
      (fs::exists(table) || fs::exists(model)))
    fail("a stopped run saved a table or a model");

  if (outcome == dravik::RunOutcome::Completed) {
    dravik::RunOptions applying;
    applying.applyModel = model;
    applying.save(dravik::kCsvOutput, dravik::OutputPlace::file(workDir() / "applied.csv"));
    fuzzsupport::MemoryHost applyHost;
    applyHost.setPaths(workDir() / "input.txt", workDir() / "applied.txt");
    dravik::RunOutcome applied = dravik::RunOutcome::Cancelled;
    try {
      applied = dravik::runConversion(applyHost, applying);
    } catch (const std::exception& e) {
      fail(std::string("the model failed on the input it was fitted on: ") + e.what());
    }
    const std::string applyReport = closedReport(applyHost, workDir() / "applied.txt");
    if (applied != dravik::RunOutcome::Completed)
      fail("the model did not complete on the input it was fitted on");
    if (readAll(workDir() / "applied.csv") != readAll(table))
      fail("the model converted the input it was fitted on to another table");
    if (withoutModelLine(applyReport) != fitReport)
      fail("the model converted the input it was fitted on to another report");
  }

  // The input, the reports, the tables and the model: no temporary file is left.
  for (const auto& entry : fs::directory_iterator(workDir())) {
    const std::string name = entry.path().filename().string();
    if (name != "input.txt" && name != "report.txt" && name != "table.csv" &&
        name != "model.json" && name != "applied.txt" && name != "applied.csv")
      fail("a file besides the inputs and outputs of the two runs was left: " + name);
  }
  return 0;
}
