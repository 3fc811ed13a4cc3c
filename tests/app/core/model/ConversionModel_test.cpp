#include "app/core/model/ConversionModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/RunOutputs.h"
#include "app/core/results/ResultsModel.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using dravik::ConversionModel;
using dravik::ModelError;
using dravik::RunOutcome;
using testsupport::FakeHost;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

fs::path fixture(const std::string& name) { return fs::path(TEST_DATA_DIR) / name; }

// An input of an id, a numeric age, a group of 3 and a size of 2 categories,
// with the data lines given.
std::string inputWith(const std::string& dataLines) {
  return "Model test\r\n/\r\n4\r\n/\r\nid age group size\r\n/\r\n0 1 3 2\r\n/\r\n" + dataLines +
         "/\r\n";
}

const char* const kFitData =
    "a 20 1 1\r\nb 30 2 2\r\nc 45 3 1\r\nd 50 1 2\r\ne 61 2 2\r\nf 33 3 1\r\n";

// The report's lines without the header line that names the model.
std::string withoutModelLine(const std::string& report) {
  const std::size_t at = report.find("Model file...");
  if (at == std::string::npos) return report;
  return report.substr(0, at) + report.substr(report.find("\r\n", at) + 2);
}

std::string whatOf(const std::function<void()>& act) {
  try {
    act();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Fits `input` into `dir`/fit.*, saving the model at `dir`/model.json.
void fitAndSave(const TempDir& dir, const fs::path& input,
                const dravik::MissingValues& missing = {}) {
  FakeHost host(input, dir / "fit.txt");
  dravik::RunOptions options;
  options.missing = missing;
  options.save(dravik::kCsvOutput, dravik::OutputPlace::file(dir / "fit.csv"));
  options.save(dravik::kModelOutput, dravik::OutputPlace::file(dir / "model.json"));
  ASSERT_EQ(dravik::runConversion(host, options), RunOutcome::Completed);
  host.writer().close();
}

// Applies the model at `dir`/model.json to the host's input into `dir`/apply.*.
RunOutcome applyModel(const TempDir& dir, FakeHost& host,
                      dravik::UnknownCodes unknown = dravik::UnknownCodes::Stop) {
  dravik::RunOptions options;
  options.save(dravik::kCsvOutput, dravik::OutputPlace::file(dir / "apply.csv"));
  options.applyModel = dir / "model.json";
  options.unknownCodes = unknown;
  const RunOutcome outcome = dravik::runConversion(host, options);
  if (host.writer().isOpen()) host.writer().close();
  return outcome;
}

// The fields of case `row` (from 0) of a CSV table, after its header line.
std::vector<std::string> fieldsOf(const std::string& csv, int row) {
  std::size_t at = 0;
  for (int r = 0; r <= row; ++r) at = csv.find("\r\n", at) + 2;
  const std::string line = csv.substr(at, csv.find("\r\n", at) - at);
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
    fields.push_back(line.substr(from, comma - from));
  fields.push_back(line.substr(from));
  return fields;
}

// A model file as one nlohmann document, dumped: how model files were written
// before the writer composed them value by value. Every file keeps its bytes.
std::string documentModelJson(const ConversionModel& model) {
  using Json = nlohmann::ordered_json;
  const auto table = [](const std::vector<double>& values, std::size_t rows, std::size_t columns) {
    Json result = Json::array();
    for (std::size_t r = 0; r < rows; ++r) {
      Json row = Json::array();
      for (std::size_t j = 0; j < columns; ++j) row.push_back(values[r * columns + j]);
      result.push_back(std::move(row));
    }
    return result;
  };
  const dravik::MissingValues& m = model.missing;
  const char* numeric = !m.asked                                    ? "none"
                        : m.numeric == dravik::MissingNumeric::Mean ? "mean"
                                                                    : "missing";
  const char* categorical = !m.asked                                                ? "none"
                            : m.categorical == dravik::MissingCategorical::Mean     ? "mean"
                            : m.categorical == dravik::MissingCategorical::Category ? "category"
                                                                                    : "missing";
  Json root = Json::object();
  root["format"] = dravik::kModelFormat;
  const bool named = !model.input.format.empty();  // a CSV file's model: version 2
  root["version"] = named ? dravik::kModelVersion : 1;
  root["tool"] = Json{{"name", "dravik"}, {"version", model.toolVersion}};
  root["cases"] = model.cases;
  root["variable_count"] = model.fits.size();
  Json missing = Json::object();
  missing["na_values"] = m.marks;
  missing["numeric"] = numeric;
  missing["categorical"] = categorical;
  if (named)
    root["input"] = Json{{"format", model.input.format},
                         {"delimiter", std::string(1, model.input.delimiter)},
                         {"encoding", model.input.encoding}};
  root["missing_values"] = std::move(missing);
  Json variables = Json::array();
  for (std::size_t k = 0; k < model.fits.size(); ++k) {
    const dravik::VariableFit& fit = model.fits[k];
    Json v = Json::object();
    v["label"] = fit.label;
    v["kind"] = dravik::kindName(fit.kind);
    if (named && k < model.levels.size() && !model.levels[k].empty()) v["levels"] = model.levels[k];
    if (m.asked && fit.kind != dravik::VariableKind::Copied) v["missing_cases"] = fit.missingCases;
    if (fit.kind == dravik::VariableKind::Numeric) {
      v["mean"] = std::isnan(fit.numeric.mean) ? Json(nullptr) : Json(fit.numeric.mean);
      v["sd"] = std::isnan(fit.numeric.sd) ? Json(nullptr) : Json(fit.numeric.sd);
      v["scale"] = fit.numeric.scale;
    } else if (fit.kind == dravik::VariableKind::Categorical) {
      const dravik::CategoricalFit& c = fit.categorical;
      const auto p = static_cast<std::size_t>(c.categories());
      const auto nw = static_cast<std::size_t>(c.components);
      v["categories"] = c.categories();
      if (c.missingScoreRow >= 0 && c.missingScoreRow == c.categories() - 1)
        v["missing_category"] = true;
      v["counts"] = c.counts;
      v["components"] = c.components;
      v["eigenvalues"] = c.eigenvalues;
      v["weights"] = c.hasWeights() ? table(c.weights, p, nw) : Json(nullptr);
      v["scores"] = table(c.scores, p, nw);
    }
    variables.push_back(std::move(v));
  }
  root["variables"] = std::move(variables);
  return root.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Applied to the very input it was fitted on, a model converts it to the
// same table, byte for byte, and the same report but for the line naming the
// model: numeric, copied, categorical, equal values, full-width labels, and
// an input of no variables, whose model has none.
TEST(ConversionModel, AppliedToItsOwnInputGivesTheFittedResultsByteForByte) {
  TempDir inputs;
  writeBytes(inputs / "fit.txt", inputWith(kFitData));
  // Values near 1e300 are standardized on a power-of-two scale.
  writeBytes(inputs / "huge.txt",
             "Huge\r\n/\r\n1\r\n/\r\nx\r\n/\r\n1\r\n/\r\n1e300\r\n-1.5e300\r\n1.7e308\r\n/\r\n");
  for (const fs::path& input :
       {fixture("sample_age_sex.txt"), fixture("three_categories.txt"),
        fixture("equal_values_nan.txt"), fixture("csv_texts_and_categories.txt"),
        fixture("labels_fullwidth_sjis.txt"), fixture("no_variables.txt"), inputs / "fit.txt",
        inputs / "huge.txt"}) {
    SCOPED_TRACE(input.string());
    TempDir dir;
    fitAndSave(dir, input);
    FakeHost host(input, dir / "apply.txt");
    ASSERT_EQ(applyModel(dir, host), RunOutcome::Completed);
    EXPECT_EQ(readBytes(dir / "apply.csv"), readBytes(dir / "fit.csv"));
    const std::string applied = readBytes(dir / "apply.txt");
    EXPECT_NE(applied.find("Model file..." + (dir / "model.json").string() + "\r\n"),
              std::string::npos);
    EXPECT_EQ(withoutModelLine(applied), readBytes(dir / "fit.txt"));
  }
}

// A model keeps the missing-value marks and policies it was fitted with, and
// converts with them: applied to the input it was fitted on, it gives the
// fitted table byte for byte and the fitted report but for the model's line,
// under every pair of policies.
TEST(ConversionModel, AppliedWithTheMissingValuesSettingsItWasFittedWith) {
  TempDir inputs;
  writeBytes(inputs / "holes.txt", inputWith("a 20 1 1\r\nb NA 2 2\r\nc 45 NA 1\r\nd 50 1 NA\r\n"
                                             "e -999 2 2\r\nf 33 3 1\r\ng 38 NA 2\r\n"));
  using dravik::MissingCategorical;
  using dravik::MissingNumeric;
  for (const MissingNumeric numeric : {MissingNumeric::Missing, MissingNumeric::Mean})
    for (const MissingCategorical categorical :
         {MissingCategorical::Missing, MissingCategorical::Mean, MissingCategorical::Category}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(numeric)) + " " +
                   std::to_string(static_cast<int>(categorical)));
      dravik::MissingValues missing;
      missing.marks = {"NA", "-999"};
      missing.numeric = numeric;
      missing.categorical = categorical;
      missing.asked = true;
      TempDir dir;
      fitAndSave(dir, inputs / "holes.txt", missing);
      const ConversionModel model = dravik::readModel(dir / "model.json");
      EXPECT_EQ(model.missing.marks, missing.marks);
      EXPECT_EQ(model.missing.numeric, numeric);
      EXPECT_EQ(model.missing.categorical, categorical);
      // group: its missing values a category of their own only under "category".
      EXPECT_EQ(model.fits[2].categorical.categories(),
                categorical == MissingCategorical::Category ? 4 : 3);
      EXPECT_EQ(dravik::declaredCategories(model.fits[2].categorical), 3);
      FakeHost host(inputs / "holes.txt", dir / "apply.txt");
      ASSERT_EQ(applyModel(dir, host), RunOutcome::Completed);
      EXPECT_EQ(readBytes(dir / "apply.csv"), readBytes(dir / "fit.csv"));
      EXPECT_EQ(withoutModelLine(readBytes(dir / "apply.txt")), readBytes(dir / "fit.txt"));
    }
}

// New cases with missing values: numeric ones hold the mean or nothing; a
// categorical one scores the mean, nothing, or its model's category of
// missing values. A model fitted without missing values in a variable has no
// such category: there they are missing.
TEST(ConversionModel, NewCasesWithMissingValuesFollowTheModelsPolicies) {
  TempDir dir;
  // size has a missing value where the model is fitted, group does not.
  writeBytes(dir / "fit_in.txt", inputWith("a 20 1 1\r\nb 30 2 2\r\nc 45 3 NA\r\n"
                                           "d 50 1 2\r\ne 61 2 1\r\nf 33 3 1\r\n"));
  writeBytes(dir / "new.txt", inputWith("x NA NA NA\r\ny 40 2 1\r\n"));
  using dravik::MissingCategorical;
  using dravik::MissingNumeric;
  const struct {
    MissingNumeric numeric;
    MissingCategorical categorical;
    const char* caseX;  // the CSV line of the case with every value missing
  } cases[] = {
      {MissingNumeric::Missing, MissingCategorical::Missing, "x,,,,"},
      {MissingNumeric::Mean, MissingCategorical::Mean, "x,0,0,0,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caseX);
    dravik::MissingValues missing;
    missing.marks = {"NA"};
    missing.numeric = c.numeric;
    missing.categorical = c.categorical;
    missing.asked = true;
    fitAndSave(dir, dir / "fit_in.txt", missing);
    FakeHost host(dir / "new.txt", dir / "apply.txt");
    ASSERT_EQ(applyModel(dir, host), RunOutcome::Completed);
    const std::string table = readBytes(dir / "apply.csv");
    EXPECT_NE(table.find(std::string("\r\n") + c.caseX + "\r\n"), std::string::npos) << table;
  }
  // Under "category": size's missing case takes the scores of size's third
  // category in the model, its category of missing values.
  dravik::MissingValues missing;
  missing.marks = {"NA"};
  missing.categorical = MissingCategorical::Category;
  missing.asked = true;
  fitAndSave(dir, dir / "fit_in.txt", missing);
  const ConversionModel model = dravik::readModel(dir / "model.json");
  const dravik::CategoricalFit& size = model.fits[3].categorical;
  ASSERT_EQ(size.categories(), 3);
  FakeHost host(dir / "new.txt", dir / "apply.txt");
  ASSERT_EQ(applyModel(dir, host), RunOutcome::Completed);
  const std::string table = readBytes(dir / "apply.csv");
  const std::size_t at = table.find("\r\nx,");
  ASSERT_NE(at, std::string::npos) << table;
  const std::string line = table.substr(at + 2, table.find("\r\n", at + 2) - at - 2);
  // x: age missing, group (no category of missing values in the model)
  // missing on both components, size its own category's scores.
  EXPECT_EQ(line.rfind("x,,,,", 0), 0u) << line;
  EXPECT_NE(line, "x,,,,") << "size's missing case has the scores of its category";
  EXPECT_NE(readBytes(dir / "apply.txt").find("Missing values are category 3"), std::string::npos);
}

// Every double of a model reads back as the very same double: the file holds
// the shortest text that does, whatever the magnitude.
TEST(ConversionModel, NumbersReadBackBitForBit) {
  // Every value goes in a mean; a spread is 0 or normal, as a fit gives it.
  const auto spreadOf = [](double x) {
    return std::fabs(x) >= std::numeric_limits<double>::min() ? std::fabs(x) : 0.0;
  };
  std::mt19937_64 random(20261215);
  std::vector<double> values = {0.1,     1.0 / 3.0, 5e-324, 2.2250738585072014e-308,
                                1.7e308, -0.0,      46.45,  12.936286174942174};
  for (int i = 0; i < 2000; ++i) {
    std::uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x)) values.push_back(x);
  }
  ConversionModel model;
  model.cases = 2;
  for (double x : values) {
    dravik::VariableFit fit;
    fit.kind = dravik::VariableKind::Numeric;
    fit.label = "x";
    fit.numeric.mean = x;
    fit.numeric.sd = spreadOf(x);
    model.fits.push_back(fit);
  }
  const ConversionModel read = dravik::parseModel(dravik::modelJson(model), "m.json");
  ASSERT_EQ(read.fits.size(), values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    SCOPED_TRACE(values[k]);
    EXPECT_EQ(std::signbit(read.fits[k].numeric.mean), std::signbit(values[k]));
    EXPECT_EQ(read.fits[k].numeric.mean, values[k]);
    EXPECT_EQ(read.fits[k].numeric.sd, spreadOf(values[k]));
  }
}

// A model file has the bytes it had when the writer built an nlohmann
// document: models of fitted runs (with missing values, also as a category of
// their own), and a model of every shape with some 200,000 doubles of random
// bits (the numbers' digits), not-a-number and infinities (null), texts to
// escape and bytes that are not UTF-8, no weights beyond 250 categories, no
// components, no marks. Saved to a file, it goes out in many chunks.
TEST(ConversionModel, ModelFilesKeepTheirBytes) {
  TempDir dir;
  writeBytes(dir / "na_in.txt", inputWith(std::string(kFitData) + "g NA 1 NA\r\nh 40 NA 1\r\n"));
  dravik::MissingValues na;
  na.asked = true;
  na.marks = {"NA", "-999"};
  dravik::MissingValues naCategory = na;
  naCategory.numeric = dravik::MissingNumeric::Mean;
  naCategory.categorical = dravik::MissingCategorical::Category;
  const struct {
    fs::path input;
    dravik::MissingValues missing;
  } runs[] = {
      {fixture("sample_age_sex.txt"), {}},   {fixture("labels_fullwidth_sjis.txt"), {}},
      {fixture("three_categories.txt"), {}}, {dir / "na_in.txt", na},
      {dir / "na_in.txt", naCategory},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.input.filename().string());
    fitAndSave(dir, run.input, run.missing);
    const std::string saved = readBytes(dir / "model.json");
    EXPECT_EQ(saved, documentModelJson(dravik::parseModel(saved, "model.json")));
  }

  std::mt19937_64 random(20261215);
  const auto randomDouble = [&] {
    const std::uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  ConversionModel model;
  model.toolVersion = "9.9 \"test\"";
  model.cases = 7;
  model.missing.asked = true;
  model.missing.marks = {"N\"A", "a\\b", "\t", "\x01\x7f", "\xe6\xac\xa0"};
  model.missing.categorical = dravik::MissingCategorical::Mean;
  const auto add = [&](dravik::VariableKind kind, std::string label) -> dravik::VariableFit& {
    dravik::VariableFit& fit = model.fits.emplace_back();
    fit.kind = kind;
    fit.label = std::move(label);
    fit.missingCases = static_cast<std::int32_t>(model.fits.size());
    return fit;
  };
  add(dravik::VariableKind::Copied, "id \"\\/\b\f\n\r\t\x1f\x7f");
  add(dravik::VariableKind::Copied, "\xff\xfe bad \xe3\x81 cut \xc0\xaf long \xed\xa0\x80 half");
  for (const double x : {nan, inf, -inf, -0.0, 0.0, 1.0, 1e15, 1e16, 1e-5, 1e-4, 5e-324, 1e23,
                         1.7976931348623157e308, 0.1}) {
    dravik::VariableFit& fit = add(dravik::VariableKind::Numeric, "\xe5\xb9\xb4\xe9\xbd\xa2");
    fit.numeric.mean = x;
    fit.numeric.sd = -x;
    fit.numeric.scale = -1074;
  }
  const auto categorical = [&](int p, int components, int missingScoreRow) {
    dravik::CategoricalFit& c = add(dravik::VariableKind::Categorical, "c").categorical;
    c.counts.assign(static_cast<std::size_t>(p), 3);
    c.counts.back() = std::int64_t{1} << 40;
    c.components = components;
    c.missingScoreRow = missingScoreRow;
    for (int j = 0; j < components; ++j) c.eigenvalues.push_back(randomDouble());
    const auto cells = static_cast<std::size_t>(p) * static_cast<std::size_t>(components);
    if (c.hasWeights())
      for (std::size_t k = 0; k < cells; ++k) c.weights.push_back(randomDouble());
    for (std::size_t k = 0; k < cells; ++k) c.scores.push_back(randomDouble());
  };
  categorical(2, 0, -1);      // no components: empty rows
  categorical(5, 4, 4);       // its missing values' own category
  categorical(5, 4, 5);       // missing values scored 0: no own category
  categorical(251, 2, -1);    // no weights
  categorical(200, 199, -1);  // 39,800 weights and as many scores
  model.fits.back().categorical.scores[7] = nan;
  model.fits.back().categorical.weights[9] = -inf;
  const std::string expected = documentModelJson(model);
  EXPECT_EQ(dravik::modelJson(model), expected);
  dravik::saveModel(model, dir / "shapes.json");
  const std::string saved = readBytes(dir / "shapes.json");
  EXPECT_GT(saved.size(), std::size_t{1} << 20);
  EXPECT_TRUE(saved == expected) << "the saved file differs from the document's text";

  // Without marks: an empty list, and no missing cases.
  model.missing = {};
  model.fits.resize(3);
  EXPECT_EQ(dravik::modelJson(model), documentModelJson(model));
}

// New cases are converted with the model's parameters: a numeric value with
// the fitted mean and spread (so the new cases' own are not 0 and 1), a code
// with its category's fitted scores; a category the new data lack is no
// fault.
TEST(ConversionModel, NewCasesAreConvertedWithTheFittedParameters) {
  TempDir dir;
  writeBytes(dir / "fit_in.txt", inputWith(kFitData));
  fitAndSave(dir, dir / "fit_in.txt");
  // Group 3 is missing, and age 45 is the value of case c above.
  writeBytes(dir / "new.txt", inputWith("x 45 2 1\r\ny 45 1 2\r\n"));
  FakeHost host(dir / "new.txt", dir / "apply.txt");
  ASSERT_EQ(applyModel(dir, host), RunOutcome::Completed);
  const std::string fitted = readBytes(dir / "fit.csv");
  const std::string applied = readBytes(dir / "apply.csv");
  // Row c of the fit: age 45, group 3, size 1; the new rows share fields of it.
  const std::vector<std::string> c = fieldsOf(fitted, 2), b = fieldsOf(fitted, 1),
                                 d = fieldsOf(fitted, 3), x = fieldsOf(applied, 0),
                                 y = fieldsOf(applied, 1);
  ASSERT_EQ(x.size(), c.size());
  // Columns: id, age, group-0, group-1, size-0.
  EXPECT_EQ(x[1], c[1]);  // age 45 as fitted, not the new cases' own 0
  EXPECT_EQ(y[1], c[1]);
  EXPECT_EQ(x[2], b[2]);  // group 2 as case b
  EXPECT_EQ(x[3], b[3]);
  EXPECT_EQ(y[2], d[2]);  // group 1 as case d
  EXPECT_EQ(x[4], c[4]);  // size 1 as case c
  EXPECT_EQ(y[4], d[4]);  // size 2 as case d
}

// A code the model has not seen stops the run as a code out of range does,
// naming the case and the code; scored as the mean it is 0 on every
// component, and one warning counts such cases and names the first.
TEST(ConversionModel, CodesTheModelHasNotSeen) {
  TempDir dir;
  writeBytes(dir / "fit_in.txt", inputWith(kFitData));
  fitAndSave(dir, dir / "fit_in.txt");
  writeBytes(dir / "new.txt", inputWith("x 45 2 1\r\ny 45 7 2\r\nz 30 0 1\r\n"));
  {
    FakeHost host(dir / "new.txt", dir / "apply.txt");
    EXPECT_EQ(applyModel(dir, host), RunOutcome::StoppedOutOfRange);
    ASSERT_TRUE(host.stop.has_value());
    EXPECT_EQ(host.stop->caseNumber, 2);
    EXPECT_EQ(host.stop->code, 7);
    EXPECT_EQ(host.stop->line, 10);
    EXPECT_FALSE(fs::exists(dir / "apply.csv"));
    EXPECT_NE(readBytes(dir / "apply.txt").find("item = 3,  X[2] = 7"), std::string::npos);
  }
  FakeHost host(dir / "new.txt", dir / "apply.txt");
  ASSERT_EQ(applyModel(dir, host, dravik::UnknownCodes::Mean), RunOutcome::Completed);
  const std::string csv = readBytes(dir / "apply.csv");
  const std::size_t yRow = csv.find("\r\ny,");
  const std::string yLine = csv.substr(yRow + 2, csv.find("\r\n", yRow + 2) - yRow - 2);
  EXPECT_NE(yLine.find(",0,0,"), std::string::npos) << yLine;
  const std::size_t zRow = csv.find("\r\nz,");
  EXPECT_NE(csv.substr(zRow).find(",0,0,"), std::string::npos);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0].line, 10);
  EXPECT_NE(host.warnings[0].text.find("2 cases have codes the model has not seen (outside "
                                       "1..3), the first code 7 of case 2"),
            std::string::npos)
      << host.warnings[0].text;
  // The report shows a code the model has not seen as a row of zeros.
  EXPECT_NE(readBytes(dir / "apply.txt").find("\r\n 0 0 0\r\n"), std::string::npos);
}

// A numeric variable fitted without spread converts every new value to
// not-a-number: converting with the model warns of it as the fit did, though
// the new values differ.
TEST(ConversionModel, AVariableFittedWithoutSpreadIsWarnedOfWhenApplied) {
  TempDir dir;
  writeBytes(dir / "fit_in.txt", inputWith("a 40 1 1\r\nb 40 2 2\r\nc 40 3 1\r\n"));
  fitAndSave(dir, dir / "fit_in.txt");
  writeBytes(dir / "new.txt", inputWith("x 20 1 2\r\ny 60 3 1\r\n"));
  FakeHost host(dir / "new.txt", dir / "apply.txt");
  ASSERT_EQ(applyModel(dir, host), RunOutcome::Completed);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0].kind, dravik::WarningKind::ConstantVariable);
  EXPECT_EQ(host.warnings[0].line, 7);
  EXPECT_EQ(host.warnings[0].text,
            "variable 2 (age) has no spread in the model (the values it was fitted on were all "
            "equal, or there were none), so its standardized values are not-a-number");
  EXPECT_EQ(fieldsOf(readBytes(dir / "apply.csv"), 0)[1], "");  // not-a-number
}

// Beside a category of missing values (the row after the declared ones), a
// code the model has not seen still scores 0, the mean: code p + 1 and 0 too,
// in the table and the report.
TEST(ConversionModel, CodesTheModelHasNotSeenBesideACategoryOfMissingValues) {
  TempDir dir;
  writeBytes(dir / "fit_in.txt", inputWith("a 20 1 1\r\nb 30 2 2\r\nc 45 3 NA\r\n"
                                           "d 50 1 2\r\ne 61 2 1\r\nf 33 3 1\r\n"));
  dravik::MissingValues missing;
  missing.marks = {"NA"};
  missing.categorical = dravik::MissingCategorical::Category;
  missing.asked = true;
  fitAndSave(dir, dir / "fit_in.txt", missing);
  writeBytes(dir / "new.txt", inputWith("x 40 2 NA\r\ny 40 2 3\r\nz 40 2 0\r\n"));
  FakeHost host(dir / "new.txt", dir / "apply.txt");
  ASSERT_EQ(applyModel(dir, host, dravik::UnknownCodes::Mean), RunOutcome::Completed);
  const std::string csv = readBytes(dir / "apply.csv");
  // Columns: id, age, group-0, group-1, size-0, size-1 (size has its own
  // category of missing values).
  const std::vector<std::string> x = fieldsOf(csv, 0), y = fieldsOf(csv, 1), z = fieldsOf(csv, 2);
  ASSERT_EQ(x.size(), 6u) << csv;
  ASSERT_EQ(y.size(), 6u) << csv;
  ASSERT_EQ(z.size(), 6u) << csv;
  EXPECT_EQ(x[0] + y[0] + z[0], "xyz");
  EXPECT_EQ(y[4] + "," + y[5], "0,0") << csv;
  EXPECT_EQ(z[4] + "," + z[5], "0,0") << csv;
  EXPECT_NE(x[4] + "," + x[5], "0,0") << "the missing case has its category's scores";
  // Beside the count of missing values read, the codes not seen, the first
  // of them 3.
  ASSERT_EQ(host.warnings.size(), 2u);
  EXPECT_NE(host.warnings[1].text.find("2 cases have codes the model has not seen (outside "
                                       "1..2), the first code 3 of case 2"),
            std::string::npos)
      << host.warnings[1].text;
  // The report: x's indicators are its category's, y's and z's all zeros; in
  // the table y and z end in two zeros.
  const std::string report = readBytes(dir / "apply.txt");
  EXPECT_NE(report.find("G/Data matrices for k = 3 ...\r\n 0 0 1\r\n 0 0 0\r\n 0 0 0\r\n"),
            std::string::npos)
      << report;
  for (const char* id : {"y", "z"}) {
    SCOPED_TRACE(id);
    const std::size_t at = report.rfind(std::string("\r\n") + "         " + id + " ");
    ASSERT_NE(at, std::string::npos) << report;
    const std::string line = report.substr(at + 2, report.find("\r\n", at + 2) - at - 2);
    EXPECT_EQ(line.substr(line.size() - 20), "   0.00000   0.00000") << line;
  }
}

// Input that is not the kind of data the model was fitted on is refused at
// the first difference, naming both sides; no table is written.
TEST(ConversionModel, InputThatDoesNotFitTheModelIsRefused) {
  TempDir dir;
  writeBytes(dir / "fit_in.txt", inputWith(kFitData));
  fitAndSave(dir, dir / "fit_in.txt");
  const struct {
    const char* what;
    std::string input;
    std::string message;
  } cases[] = {
      {"variable count", "T\r\n/\r\n1\r\n/\r\nid\r\n/\r\n0\r\n/\r\na\r\n/\r\n",
       "the input has 1 variables and the model 4"},
      {"label", "T\r\n/\r\n4\r\n/\r\nid AGE group size\r\n/\r\n0 1 3 2\r\n/\r\na 1 1 1\r\n/\r\n",
       "variable 2 is \"AGE\", numeric, in the input and \"age\", numeric, in the model"},
      {"kind", "T\r\n/\r\n4\r\n/\r\nid age group size\r\n/\r\n0 0 3 2\r\n/\r\na 1 1 1\r\n/\r\n",
       "variable 2 is \"age\", copied, in the input and \"age\", numeric, in the model"},
      {"categories",
       "T\r\n/\r\n4\r\n/\r\nid age group size\r\n/\r\n0 1 4 2\r\n/\r\na 1 1 1\r\n/\r\n",
       "variable 3 is \"group\", categorical of 4 categories, in the input and \"group\", "
       "categorical of 3 categories, in the model"},
      // A label of any length, with characters that would act on a terminal:
      // abridged and shown visibly.
      {"long label with an escape",
       "T\r\n/\r\n4\r\n/\r\nid ag\x1B[31m" + std::string(100000, 'e') +
           " group size\r\n/\r\n0 1 3 2\r\n/\r\na 1 1 1\r\n/\r\n",
       "variable 2 is \"ag\\x1B[31m" + std::string(30, 'e') +
           "...\", numeric, in the input and \"age\", numeric, in the model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(dir / "new.txt", c.input);
    fs::remove(dir / "apply.csv");
    FakeHost host(dir / "new.txt", dir / "apply.txt");
    const std::string message = whatOf([&] { applyModel(dir, host); });
    EXPECT_NE(message.find("does not fit the model \"" + (dir / "model.json").string() +
                           "\": " + c.message),
              std::string::npos)
        << message;
    EXPECT_FALSE(fs::exists(dir / "apply.csv"));
  }
}

// Model files that are not a sound model are refused with a message saying
// why, before the report is created.
TEST(ConversionModel, HostileModelFilesAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  writeBytes(dir / "fit_in.txt", inputWith(kFitData));
  fitAndSave(dir, dir / "fit_in.txt");
  const std::string good = readBytes(dir / "model.json");
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::string manyMarks = "\"NA\"";
  for (int k = 1; k <= 1000; ++k) manyMarks += ", \"-" + std::to_string(k) + "\"";
  // The model with one number, or each number of a table, of variable `k`
  // (from 0) changed.
  using Json = nlohmann::ordered_json;
  const auto doctored = [&](const std::function<void(Json & variable)>& change, std::size_t k) {
    Json model = Json::parse(good);
    change(model["variables"][k]);
    return model.dump(1);
  };
  const auto eachOf = [](Json& table, const std::function<double(double)>& f) {
    for (Json& row : table)
      for (Json& x : row) x = f(x.get<double>());
  };
  // Cheap to write, dear to hold: 600,000 empty lists in a member the reader
  // does not look at.
  std::string emptyLists = "\"pad\": [[]";
  for (int i = 1; i < 600000; ++i) emptyLists += ",[]";
  emptyLists += "],\n \"format\"";
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"not JSON", "format: dravik", "it is not JSON"},
      {"truncated", good.substr(0, good.size() / 2), "it is not JSON"},
      {"deep nesting", deep, "it nests deeper than a model does"},
      {"deep inside", replaced("\"scale\": 0", "\"scale\": [[[[[[0]]]]]]"),
       "it nests deeper than a model does"},
      {"another format", replaced("dravik-conversion-model", "other-model"),
       "it is not a model of this program"},
      {"newer version", replaced("\"version\": 1,", "\"version\": 3,"),
       "it is version 3, newer than the version 2 this program reads"},
      {"no variables", replaced("\"variables\"", "\"vars\""), "the file has no \"variables\""},
      {"variable count", replaced("\"variable_count\": 4", "\"variable_count\": 5"),
       "\"variables\" is not 5 variables"},
      {"kind", replaced("\"kind\": \"numeric\"", "\"kind\": \"ordinal\""),
       "variable 2: \"kind\" is \"ordinal\""},
      {"a long kind with a NUL",
       replaced("\"kind\": \"numeric\"",
                "\"kind\": \"ord\\u0000" + std::string(100000, 'x') + "\""),
       "variable 2: \"kind\" is \"ord\\x00" + std::string(33, 'x') +
           "...\", not \"copied\", \"numeric\" or \"categorical\""},
      {"counts sum", replaced("\"counts\": [\n    2,", "\"counts\": [\n    3,"),
       "variable 3: the counts sum to 7, not to the 6 cases"},
      {"weights shape", replaced("\"weights\": [\n    [", "\"weights\": [\n    [\n     1.0,"),
       "variable 3: \"weights\": row 1 is not 2 numbers"},
      {"scores rows", replaced("\"scores\": [", "\"scores\": [[0.0, 0.0],"),
       "variable 3: \"scores\" is not 3 rows"},
      {"non-finite", replaced("\"mean\": 39.833333333333336", "\"mean\": 1e999"),
       "it holds a number that is not a finite double"},
      {"string number", replaced("\"mean\": 39.833333333333336", "\"mean\": \"40\""),
       "variable 2: \"mean\" is not a number"},
      {"too many categories", replaced("\"categories\": 3", "\"categories\": 10001"),
       "\"categories\" is 10001, not in 2..10000"},
      {"too many cases", replaced("\"cases\": 6", "\"cases\": 4294967296"),
       "\"cases\" is 4294967296, not in 0..2147483647"},
      {"components", replaced("\"components\": 2", "\"components\": 3"),
       "\"components\" is 3, not in 0..2"},
      {"negative eigenvalue", replaced("\"eigenvalues\": [\n    ", "\"eigenvalues\": [\n    -"),
       "an eigenvalue is not positive"},
      {"marks without policies", replaced("\"na_values\": []", "\"na_values\": [\"NA\"]"),
       "\"missing_values\" has marks but no policy for them"},
      {"unknown policy",
       replaced("\"numeric\": \"none\",\n  \"categorical\": \"none\"",
                "\"numeric\": \"drop\",\n  \"categorical\": \"missing\""),
       "\"numeric\" is \"drop\", not \"missing\" or \"mean\""},
      {"mark with a line end",
       replaced("\"na_values\": [],\n  \"numeric\": \"none\",\n  \"categorical\": \"none\"",
                "\"na_values\": [\"N\\rA\"],\n  \"numeric\": \"missing\",\n  \"categorical\": "
                "\"missing\""),
       "\"missing_values\": the missing-value mark \"N\\x0DA\" holds a line end"},
      {"mark with a separator",
       replaced("\"na_values\": [],\n  \"numeric\": \"none\",\n  \"categorical\": \"none\"",
                "\"na_values\": [\"NA\", \" -999\"],\n  \"numeric\": \"missing\",\n  "
                "\"categorical\": \"missing\""),
       "\"missing_values\": the missing-value mark \" -999\" holds a field separator"},
      {"too many marks",
       replaced("\"na_values\": [],\n  \"numeric\": \"none\",\n  \"categorical\": \"none\"",
                "\"na_values\": [" + manyMarks +
                    "],\n  \"numeric\": \"missing\",\n  "
                    "\"categorical\": \"missing\""),
       "\"missing_values\": there are 1001 missing-value marks, more than the 1000 a run looks "
       "for"},
      {"missing cases without marks",
       replaced("\"kind\": \"numeric\"", "\"kind\": \"numeric\", \"missing_cases\": 1"),
       "variable 2: \"missing_cases\" in a model fitted without marks"},
      {"missing category without marks",
       replaced("\"categories\": 3", "\"categories\": 3, \"missing_category\": true"),
       "variable 3: \"missing_category\" in a model whose missing values are no category"},
      {"array", "[1, 2]", "it is not a JSON object"},
      {"values beyond its size", replaced("\"format\"", emptyLists),
       "it holds more values than a model of its size"},
      {"another format, then not JSON", "{\"format\": \"other-model\", \"version\": 1, \"x\": [",
       "it is not a model of this program"},
      {"a newer version, then not JSON",
       "{\"format\": \"dravik-conversion-model\", \"version\": 3, \"x\": [",
       "it is version 3, newer than the version 2 this program reads"},
      {"scores times 10",
       doctored([&](Json& v) { eachOf(v["scores"], [](double x) { return x * 10; }); }, 2),
       "variable 3: component 1's scores have variance "},
      {"scores moved",
       doctored([&](Json& v) { eachOf(v["scores"], [](double x) { return x + 0.5; }); }, 2),
       "variable 3: component 1's scores have mean "},
      {"an eigenvalue of 5e-324", doctored([](Json& v) { v["eigenvalues"][1] = 5e-324; }, 2),
       "variable 3: component 2's eigenvalue is 5e-324, but its scores give"},
      {"zero weights",
       doctored([&](Json& v) { eachOf(v["weights"], [](double) { return 0.0; }); }, 2),
       "variable 3: component 1's scores do not follow from its weights and eigenvalue"},
      {"weights of one category doubled",
       doctored([](Json& v) { v["weights"][0][0] = v["weights"][0][0].get<double>() * 2; }, 2),
       "variable 3: component 1's scores do not follow from its weights and eigenvalue"},
      {"a spread of 5e-324", doctored([](Json& v) { v["sd"] = 5e-324; }, 1),
       "variable 2: \"sd\" is 5e-324, below the least spread a fit gives "
       "(2.2250738585072014e-308)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(dir / "bad.json", c.text);
    FakeHost host(dir / "fit_in.txt", dir / "report.txt");
    dravik::RunOptions options;
    options.applyModel = dir / "bad.json";
    options.save(dravik::kCsvOutput, dravik::OutputPlace::file(dir / "t.csv"));
    const std::string message = whatOf([&] { dravik::runConversion(host, options); });
    EXPECT_EQ(
        message.rfind("the model file \"" + (dir / "bad.json").string() + "\" cannot be used: ", 0),
        0u)
        << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(host.reportsCreated, 0);
    EXPECT_FALSE(fs::exists(dir / "report.txt"));
    EXPECT_FALSE(fs::exists(dir / "t.csv"));
  }
}

// A model that is a folder, or no file at all, is refused saying which,
// before the report is created.
TEST(ConversionModel, AFolderOrNoFileAsTheModelIsRefusedSayingWhich) {
  TempDir dir;
  writeBytes(dir / "in.txt", inputWith(kFitData));
  fs::create_directory(dir / "folder.json");
  const struct {
    const char* name;
    std::string reason;
  } cases[] = {
      {"folder.json", "it is a folder"},
      {"absent.json", "it cannot be opened: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host(dir / "in.txt", dir / "report.txt");
    dravik::RunOptions options;
    options.applyModel = dir / c.name;
    const std::string message = whatOf([&] { dravik::runConversion(host, options); });
    EXPECT_EQ(
        message.rfind(
            "the model file \"" + (dir / c.name).string() + "\" cannot be used: " + c.reason, 0),
        0u)
        << message;
    EXPECT_EQ(host.reportsCreated, 0);
  }
}

// A model file of 2 GiB is refused by its size, before a byte is read.
TEST(ConversionModel, AModelFileOfTwoGibIsRefusedByItsSize) {
  TempDir dir;
  { std::ofstream(dir / "big.json").put('{'); }
  fs::resize_file(dir / "big.json", std::uint64_t{2} << 30);  // sparse where it can be
  EXPECT_NE(whatOf([&] {
              dravik::readModel(dir / "big.json");
            }).find("it is 2147483648 bytes, more than the 268435456 a model file may have"),
            std::string::npos);
}

// Only a completed run saves a model, in one step: a stopped run leaves an
// existing file of that name as it was.
TEST(ConversionModel, OnlyACompletedRunSavesItsModel) {
  TempDir dir;
  writeBytes(dir / "model.json", "old");
  FakeHost host(fixture("stop_code_out_of_range.txt"), dir / "report.txt");
  dravik::RunOptions options;
  options.save(dravik::kModelOutput, dravik::OutputPlace::file(dir / "model.json"));
  EXPECT_EQ(dravik::runConversion(host, options), RunOutcome::StoppedOutOfRange);
  EXPECT_EQ(readBytes(dir / "model.json"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// Neither the report, the table nor the workbook replaces the model the run
// converts with (by its name or by another name of the same file), nor a saved
// model the input, the report or that model: refused before anything is
// written.
TEST(ConversionModel, ModelFilesAreNeverReplacedByTheRunsOtherFiles) {
  TempDir dir;
  writeBytes(dir / "fit_in.txt", inputWith(kFitData));
  fitAndSave(dir, dir / "fit_in.txt");
  const std::string model = readBytes(dir / "model.json");
  std::error_code noLink;
  fs::create_hard_link(dir / "model.json", dir / "same.json", noLink);
  const std::string shown = (dir / "model.json").string();
  const struct {
    const char* what;
    fs::path report;
    std::optional<fs::path> save;
    std::optional<fs::path> table;
    std::optional<fs::path> workbook;
    std::string message;
  } cases[] = {
      {"report over the model", dir / "model.json", std::nullopt, std::nullopt, std::nullopt,
       "the report file \"" + shown +
           "\" is the model file to convert with; choose another name for the report"},
      {"saved over the model", dir / "r.txt", dir / "model.json", std::nullopt, std::nullopt,
       "the model file to save"},
      {"saved over the input", dir / "r.txt", dir / "fit_in.txt", std::nullopt, std::nullopt,
       "the model file to save"},
      {"saved over the report", dir / "r.txt", dir / "r.txt", std::nullopt, std::nullopt,
       "the model file to save"},
      {"table over the model", dir / "r.txt", std::nullopt, dir / "model.json", std::nullopt,
       "the results table \"" + shown +
           "\" is the model file to convert with; choose another name for the table"},
      {"workbook over the model", dir / "r.txt", std::nullopt, std::nullopt, dir / "model.json",
       "the workbook \"" + shown +
           "\" is the model file to convert with; choose another name for the workbook"},
      {"workbook over the model's other name", dir / "r.txt", std::nullopt, dir / "t.csv",
       dir / "same.json",
       "the workbook \"" + (dir / "same.json").string() +
           "\" is the model file to convert with; choose another name for the workbook"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (noLink && c.workbook == dir / "same.json") continue;  // no hard links here
    FakeHost host(dir / "fit_in.txt", c.report);
    dravik::RunOptions options;
    options.applyModel = dir / "model.json";
    if (c.save) options.save(dravik::kModelOutput, dravik::OutputPlace::file(*c.save));
    if (c.table) options.save(dravik::kCsvOutput, dravik::OutputPlace::file(*c.table));
    if (c.workbook) options.save(dravik::kWorkbookOutput, dravik::OutputPlace::file(*c.workbook));
    const std::string message = whatOf([&] { dravik::runConversion(host, options); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(host.reportsCreated, 0);
    EXPECT_EQ(readBytes(dir / "model.json"), model);
    EXPECT_FALSE(fs::exists(dir / "r.txt"));
    EXPECT_FALSE(fs::exists(dir / "t.csv"));
  }
}

// Every model the program writes holds to the identities the reader checks:
// fits of the test inputs, and of variables of 2 to 250 categories (weights
// kept) and beyond (scores alone), skewed counts, without missing values, with
// them scored as the mean and as a category of their own. Read back, each
// model converts as the fit did.
TEST(ConversionModel, EveryFittedModelPassesTheReadersChecks) {
  const int categories[] = {2, 3, 4, 7, 16, 60, 120, 250, 251, 600};
  std::string header = "Fits\r\n/\r\n10\r\n/\r\n";
  std::string counts;
  for (int k = 0; k < 10; ++k) {
    header += (k == 0 ? "v" : " v") + std::to_string(k);
    counts += (k == 0 ? "" : " ") + std::to_string(categories[k]);
  }
  // Without and with missing values (NA) in every other variable.
  std::string lines[2];
  for (int i = 0; i < 1500; ++i) {
    for (int k = 0; k < 10; ++k) {
      const int p = categories[k];
      // Each category once, then most cases in the first few.
      const int code = i < p ? i + 1 : 1 + (i % 5 == 0 ? (i * 7) % p : (i * i) % std::min(p, 4));
      const bool missing = i >= 600 && i % 97 == 13 && k % 2 == 0;
      const std::string separator = k == 0 ? "" : " ";
      lines[0] += separator + std::to_string(code);
      lines[1] += separator + (missing ? std::string("NA") : std::to_string(code));
    }
    lines[0] += "\r\n";
    lines[1] += "\r\n";
  }
  TempDir dir;
  for (int m = 0; m < 2; ++m)
    writeBytes(dir / (m == 0 ? "wide.txt" : "wide_na.txt"),
               header + "\r\n/\r\n" + counts + "\r\n/\r\n" + lines[m] + "/\r\n");
  dravik::MissingValues none, asMean, asCategory;
  asMean.asked = asCategory.asked = true;
  asMean.marks = asCategory.marks = {"NA"};
  asMean.categorical = dravik::MissingCategorical::Mean;
  asCategory.categorical = dravik::MissingCategorical::Category;
  const struct {
    fs::path input;
    const dravik::MissingValues* missing;
  } fits[] = {{fixture("three_categories.txt"), &none},
              {fixture("two_categories.txt"), &none},
              {fixture("csv_texts_and_categories.txt"), &none},
              {fixture("labels_fullwidth_sjis.txt"), &none},
              {fixture("csv/survey_tricky_cp932.csv"), &none},
              {dir / "wide.txt", &none},
              {dir / "wide_na.txt", &asMean},
              {dir / "wide_na.txt", &asCategory}};
  for (const auto& fit : fits) {
    SCOPED_TRACE(fit.input.string() + (fit.missing->asked ? " with missing values" : ""));
    fitAndSave(dir, fit.input, *fit.missing);
    ConversionModel model;
    ASSERT_NO_THROW(model = dravik::readModel(dir / "model.json"));
    bool categorical = false;
    for (const dravik::VariableFit& v : model.fits)
      categorical |= v.kind == dravik::VariableKind::Categorical;
    EXPECT_TRUE(categorical);
    FakeHost host(fit.input, dir / "apply.txt");
    ASSERT_EQ(applyModel(dir, host), RunOutcome::Completed);
    EXPECT_EQ(readBytes(dir / "apply.csv"), readBytes(dir / "fit.csv"));
  }
}

// A numeric value that the model's mean and spread make infinite is warned
// of, counted and the first named; the others convert as they are.
TEST(ConversionModel, ValuesMadeInfiniteByTheModelAreWarnedOf) {
  TempDir dir;
  writeBytes(dir / "fit_in.txt", inputWith(kFitData));
  fitAndSave(dir, dir / "fit_in.txt");
  nlohmann::ordered_json model = nlohmann::ordered_json::parse(readBytes(dir / "model.json"));
  model["variables"][1]["sd"] = 1e-306;  // a normal spread: 500 - mean over it passes DBL_MAX
  writeBytes(dir / "model.json", model.dump(1));
  writeBytes(dir / "new.txt", inputWith("a 20 1 1\r\nb 500 2 2\r\nc 600 3 1\r\nd 30 1 2\r\n"));
  FakeHost host(dir / "new.txt", dir / "apply.txt");
  ASSERT_EQ(applyModel(dir, host), RunOutcome::Completed);
  int warned = 0;
  for (const dravik::RunWarning& w : host.warnings)
    if (w.kind == dravik::WarningKind::InfiniteValue) {
      ++warned;
      EXPECT_NE(w.text.find(
                    "variable 2 (age): 2 values become infinite when standardized with the model's "
                    "mean 39.833333333333336 and sd 1e-306, the first of case 2"),
                std::string::npos)
          << w.text;
    }
  EXPECT_EQ(warned, 1);
}

// A run converting with a model saves that model, whatever its own cases:
// the saved file is the applied one, byte for byte, and converts the run's
// input as the applied one did.
TEST(ConversionModel, ARunConvertingWithAModelSavesAModelThatReads) {
  TempDir dir;
  writeBytes(dir / "fit_in.txt", inputWith(kFitData));
  fitAndSave(dir, dir / "fit_in.txt");
  writeBytes(dir / "new.txt", inputWith("x 25 3 2\r\ny 41 1 1\r\nz 52 2 2\r\n"));
  {
    FakeHost host(dir / "new.txt", dir / "apply.txt");
    dravik::RunOptions options;
    options.applyModel = dir / "model.json";
    options.save(dravik::kCsvOutput, dravik::OutputPlace::file(dir / "first.csv"));
    options.save(dravik::kModelOutput, dravik::OutputPlace::file(dir / "again.json"));
    ASSERT_EQ(dravik::runConversion(host, options), RunOutcome::Completed);
  }
  EXPECT_EQ(readBytes(dir / "again.json"), readBytes(dir / "model.json"));
  FakeHost host(dir / "new.txt", dir / "apply2.txt");
  dravik::RunOptions options;
  options.applyModel = dir / "again.json";
  options.save(dravik::kCsvOutput, dravik::OutputPlace::file(dir / "second.csv"));
  ASSERT_EQ(dravik::runConversion(host, options), RunOutcome::Completed);
  EXPECT_EQ(readBytes(dir / "second.csv"), readBytes(dir / "first.csv"));
}

// A model larger than a model file may be, which no run could read, is not
// saved: refused before the report by its least size (one variable of 3,400
// categories), or, where that estimate passes, when its text passes the bound
// as it is written, leaving an existing file as it was.
TEST(ConversionModel, AModelTooLargeToReadIsNotSaved) {
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += std::to_string(i + 1) + "\r\n";
  writeBytes(dir / "wide.txt", "Wide\r\n/\r\n1\r\n/\r\ng\r\n/\r\n3400\r\n/\r\n" + lines + "/\r\n");
  FakeHost host(dir / "wide.txt", dir / "report.txt");
  dravik::RunOptions options;
  options.save(dravik::kModelOutput, dravik::OutputPlace::file(dir / "model.json"));
  EXPECT_NE(whatOf([&] { dravik::runConversion(host, options); })
                .find("cannot save the model file \"" + (dir / "model.json").string() +
                      "\": its categorical variables' scores would make it at least 277358400 "
                      "bytes, more than the 268435456 a model file may have to be read"),
            std::string::npos);
  EXPECT_EQ(host.reportsCreated, 0);
  EXPECT_FALSE(fs::exists(dir / "model.json"));

  // 3,250 categories of scores of 17 digits: about 27 bytes a score.
  ConversionModel big;
  big.cases = 3250;
  dravik::VariableFit fit;
  fit.kind = dravik::VariableKind::Categorical;
  fit.label = "g";
  dravik::CategoricalFit& c = fit.categorical;
  c.counts.assign(3250, 1);
  c.components = 3249;
  c.eigenvalues.assign(3249, 1.0);
  c.scores.assign(std::size_t{3250} * 3249, -0.12345678901234567);
  big.fits.push_back(std::move(fit));
  writeBytes(dir / "model.json", "old");
  EXPECT_NE(whatOf([&] {
              dravik::saveModel(big, dir / "model.json");
            }).find("it is more than the 268435456 bytes a model file may have to be read"),
            std::string::npos);
  EXPECT_EQ(readBytes(dir / "model.json"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

}  // namespace
