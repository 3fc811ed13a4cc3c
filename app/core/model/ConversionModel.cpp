#include "app/core/model/ConversionModel.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "app/core/Limits.h"
#include "app/core/RunCost.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/platform/PlatformFile.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;
// Fields in the order written, so that a person reading the file finds the
// format first and each variable's label before its numbers.
using Json = nlohmann::ordered_json;

// A number, or null for not-a-number (a numeric variable without values has
// neither mean nor spread). nlohmann writes a double as the shortest text
// that reads back as the same double.
Json numberOrNull(double x) { return std::isnan(x) ? Json(nullptr) : Json(x); }

// `values` as `rows` rows of `columns`.
Json table(const std::vector<double>& values, std::size_t rows, std::size_t columns) {
  Json result = Json::array();
  for (std::size_t r = 0; r < rows; ++r) {
    Json row = Json::array();
    for (std::size_t j = 0; j < columns; ++j) row.push_back(values[r * columns + j]);
    result.push_back(std::move(row));
  }
  return result;
}

const char* numericPolicyName(const MissingValues& missing) {
  if (!missing.asked) return "none";
  return missing.numeric == MissingNumeric::Mean ? "mean" : "missing";
}

const char* categoricalPolicyName(const MissingValues& missing) {
  if (!missing.asked) return "none";
  switch (missing.categorical) {
    case MissingCategorical::Mean:
      return "mean";
    case MissingCategorical::Category:
      return "category";
    case MissingCategorical::Missing:
      break;
  }
  return "missing";
}

Json missingValuesJson(const MissingValues& missing) {
  Json result = Json::object();
  result["na_values"] = missing.marks;
  result["numeric"] = numericPolicyName(missing);
  result["categorical"] = categoricalPolicyName(missing);
  return result;
}

Json variableJson(const VariableFit& fit, bool missingAsked) {
  Json v = Json::object();
  v["label"] = fit.label;
  v["kind"] = kindName(fit.kind);
  if (missingAsked && fit.kind != VariableKind::Copied) v["missing_cases"] = fit.missingCases;
  if (fit.kind == VariableKind::Numeric) {
    v["mean"] = numberOrNull(fit.numeric.mean);
    v["sd"] = numberOrNull(fit.numeric.sd);
    v["scale"] = fit.numeric.scale;
  } else if (fit.kind == VariableKind::Categorical) {
    const CategoricalFit& c = fit.categorical;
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
  return v;
}

// ---- reading ----

class Reader {
 public:
  explicit Reader(const fs::path& name) : name_(name) {}

  [[noreturn]] void refuse(const std::string& reason) const {
    throw ModelError("the model file \"" + pathText(name_) + "\" cannot be used: " + reason);
  }

  const Json& field(const Json& object, const char* key, const std::string& where) const {
    const auto it = object.find(key);
    if (it == object.end()) refuse(where + " has no \"" + key + "\"");
    return *it;
  }

  std::int64_t integer(const Json& object, const char* key, const std::string& where,
                       std::int64_t low, std::int64_t high) const {
    const Json& value = field(object, key, where);
    if (!value.is_number_integer()) refuse(where + ": \"" + key + "\" is not an integer");
    const std::int64_t x =
        value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)
            ? high + 1
            : value.get<std::int64_t>();
    if (x < low || x > high)
      refuse(where + ": \"" + key + "\" is " + value.dump() + ", not in " + std::to_string(low) +
             ".." + std::to_string(high));
    return x;
  }

  double finite(const Json& value, const std::string& what) const {
    if (!value.is_number()) refuse(what + " is not a number");
    const double x = value.get<double>();
    if (!std::isfinite(x)) refuse(what + " is not a finite number");
    return x;
  }

  // A number, or null for not-a-number.
  double numberOrNaN(const Json& object, const char* key, const std::string& where) const {
    const Json& value = field(object, key, where);
    if (value.is_null()) return std::numeric_limits<double>::quiet_NaN();
    return finite(value, where + ": \"" + key + "\"");
  }

  // `rows` rows of `columns` finite numbers, appended row by row to `out`.
  void readTable(const Json& value, const std::string& what, std::size_t rows, std::size_t columns,
                 std::vector<double>& out) const {
    if (!value.is_array() || value.size() != rows)
      refuse(what + " is not " + std::to_string(rows) + " rows");
    out.clear();
    out.reserve(rows * columns);
    for (std::size_t r = 0; r < rows; ++r) {
      const Json& row = value[r];
      if (!row.is_array() || row.size() != columns)
        refuse(what + ": row " + std::to_string(r + 1) + " is not " + std::to_string(columns) +
               " numbers");
      for (const Json& x : row) out.push_back(finite(x, what));
    }
  }

  VariableFit variable(const Json& v, int k, std::int32_t cases,
                       const MissingValues& missing) const {
    const std::string where = "variable " + std::to_string(k + 1);
    if (!v.is_object()) refuse(where + " is not an object");
    VariableFit fit;
    fit.variable = k;
    // The cases fitted with a missing value; only a model fitted with marks
    // has them.
    if (v.contains("missing_cases")) {
      if (!missing.asked) refuse(where + ": \"missing_cases\" in a model fitted without marks");
      fit.missingCases = static_cast<std::int32_t>(integer(v, "missing_cases", where, 0, cases));
    }
    const Json& label = field(v, "label", where);
    if (!label.is_string()) refuse(where + ": \"label\" is not a text");
    fit.label = label.get<std::string>();
    const Json& kind = field(v, "kind", where);
    const std::string kindText = kind.is_string() ? kind.get<std::string>() : kind.dump();
    if (kindText == "copied") {
      fit.kind = VariableKind::Copied;
      fit.columns = 1;
    } else if (kindText == "numeric") {
      fit.kind = VariableKind::Numeric;
      fit.columns = 1;
      fit.numeric.mean = numberOrNaN(v, "mean", where);
      fit.numeric.sd = numberOrNaN(v, "sd", where);
      if (fit.numeric.sd < 0.0) refuse(where + ": \"sd\" is negative");
      fit.numeric.scale = static_cast<int>(integer(v, "scale", where, -1100, 1100));
      fit.numeric.rescaled = fit.numeric.scale != 0;
    } else if (kindText == "categorical") {
      fit.kind = VariableKind::Categorical;
      fit.categorical = categorical(v, where, cases, fit.missingCases, missing);
      fit.columns = fit.categorical.components;
    } else {
      refuse(where + ": \"kind\" is " + kind.dump() +
             ", not \"copied\", \"numeric\" or \"categorical\"");
    }
    return fit;
  }

  CategoricalFit categorical(const Json& v, const std::string& where, std::int32_t cases,
                             std::int32_t missingCases, const MissingValues& missing) const {
    CategoricalFit c;
    // Missing values as a category of their own are the last category, one
    // beyond what the input declares.
    bool ownCategory = false;
    if (v.contains("missing_category")) {
      const Json& flag = v["missing_category"];
      if (!flag.is_boolean()) refuse(where + ": \"missing_category\" is not true or false");
      ownCategory = flag.get<bool>();
      if (ownCategory && !(missing.asked && missing.categorical == MissingCategorical::Category))
        refuse(where + ": \"missing_category\" in a model whose missing values are no category");
    }
    const auto p = static_cast<std::size_t>(integer(v, "categories", where, ownCategory ? 3 : 2,
                                                    kMaxCategories + (ownCategory ? 1 : 0)));
    if (ownCategory) c.missingScoreRow = static_cast<int>(p) - 1;
    // Cases left out of the counts: the missing ones, unless they are a category.
    const std::int64_t counted = ownCategory ? cases : std::int64_t{cases} - missingCases;
    const Json& counts = field(v, "counts", where);
    if (!counts.is_array() || counts.size() != p)
      refuse(where + ": \"counts\" is not " + std::to_string(p) + " counts");
    std::int64_t sum = 0;
    for (const Json& count : counts) {
      if (!count.is_number_integer() || count.get<std::int64_t>() < 1 ||
          count.get<std::int64_t>() > cases)
        refuse(where + ": a count is not a whole number of cases from 1");
      c.counts.push_back(count.get<std::int64_t>());
      sum += c.counts.back();
    }
    if (sum != counted)
      refuse(where + ": the counts sum to " + std::to_string(sum) + ", not to the " +
             std::to_string(counted) + (counted == cases ? " cases" : " cases with a value"));
    c.components =
        static_cast<int>(integer(v, "components", where, 0, static_cast<std::int64_t>(p) - 1));
    const auto nw = static_cast<std::size_t>(c.components);
    const Json& eigenvalues = field(v, "eigenvalues", where);
    if (!eigenvalues.is_array() || eigenvalues.size() != nw)
      refuse(where + ": \"eigenvalues\" is not " + std::to_string(nw) + " numbers");
    for (const Json& x : eigenvalues) {
      c.eigenvalues.push_back(finite(x, where + ": an eigenvalue"));
      if (!(c.eigenvalues.back() > 0.0)) refuse(where + ": an eigenvalue is not positive");
    }
    const Json& weights = field(v, "weights", where);
    if (p <= static_cast<std::size_t>(kMaxCategoriesWithWeights))
      readTable(weights, where + ": \"weights\"", p, nw, c.weights);
    else if (!weights.is_null())
      refuse(where + ": \"weights\" is not null beyond " +
             std::to_string(kMaxCategoriesWithWeights) + " categories");
    readTable(field(v, "scores", where), where + ": \"scores\"", p, nw, c.scores);
    return c;
  }

  MissingValues missing(const Json& m) const {
    if (!m.is_object()) refuse("\"missing_values\" is not an object");
    MissingValues settings;
    const Json& na = field(m, "na_values", "\"missing_values\"");
    if (!na.is_array()) refuse("\"missing_values\": \"na_values\" is not a list of texts");
    for (const Json& text : na) {
      if (!text.is_string() || text.get<std::string>().empty())
        refuse("\"missing_values\": \"na_values\" is not a list of texts");
      settings.marks.push_back(text.get<std::string>());
    }
    const Json& numeric = field(m, "numeric", "\"missing_values\"");
    const Json& categorical = field(m, "categorical", "\"missing_values\"");
    // "none" for both: fitted without marks. Otherwise both name a policy.
    if (numeric == "none" && categorical == "none") {
      if (!settings.marks.empty()) refuse("\"missing_values\" has marks but no policy for them");
      return settings;
    }
    settings.asked = true;
    if (numeric == "missing")
      settings.numeric = MissingNumeric::Missing;
    else if (numeric == "mean")
      settings.numeric = MissingNumeric::Mean;
    else
      refuse("\"missing_values\": \"numeric\" is " + numeric.dump() +
             ", not \"missing\" or \"mean\"");
    if (categorical == "missing")
      settings.categorical = MissingCategorical::Missing;
    else if (categorical == "mean")
      settings.categorical = MissingCategorical::Mean;
    else if (categorical == "category")
      settings.categorical = MissingCategorical::Category;
    else
      refuse("\"missing_values\": \"categorical\" is " + categorical.dump() +
             ", not \"missing\", \"mean\" or \"category\"");
    return settings;
  }

 private:
  const fs::path& name_;
};

}  // namespace

int declaredCategories(const CategoricalFit& fit) {
  const int p = fit.categories();
  return fit.missingScoreRow >= 0 && fit.missingScoreRow == p - 1 ? p - 1 : p;
}

ConversionModel modelOf(const ResultsModel& results, const MissingValues& missing) {
  ConversionModel model;
  model.toolVersion = DRAVIK_VERSION;
  model.cases = results.caseCount();
  model.fits = results.fits();
  // The scores of codes a model had not seen, and of missing cases scored as
  // the mean, are the converting run's, not the fit's.
  for (VariableFit& fit : model.fits)
    if (fit.kind == VariableKind::Categorical) {
      CategoricalFit& c = fit.categorical;
      c.scores.resize(static_cast<std::size_t>(c.categories()) *
                      static_cast<std::size_t>(c.components));
      if (c.missingScoreRow != c.categories() - 1) c.missingScoreRow = -1;
    }
  model.missing = missing;
  return model;
}

std::string modelJson(const ConversionModel& model) {
  Json root = Json::object();
  root["format"] = kModelFormat;
  root["version"] = kModelVersion;
  root["tool"] = Json{{"name", "dravik"}, {"version", model.toolVersion}};
  root["cases"] = model.cases;
  root["variable_count"] = model.fits.size();
  root["missing_values"] = missingValuesJson(model.missing);
  Json variables = Json::array();
  for (const VariableFit& fit : model.fits)
    variables.push_back(variableJson(fit, model.missing.asked));
  root["variables"] = std::move(variables);
  // Invalid UTF-8 in a label cannot come from the decoded input; replaced
  // rather than failing a completed run.
  return root.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

void saveModel(const ConversionModel& model, OutputTarget& target) {
  const std::string text = modelJson(model);
  const int fd = target.open();
  for (std::size_t at = 0; at < text.size();) {
    const std::int64_t wrote = writeFile(fd, text.data() + at, text.size() - at);
    if (wrote <= 0)
      raiseFileError(RunFile::Model, fileFailureText(RunFile::Model, "write", target.path(),
                                                     errorText(wrote < 0 ? errno : EIO)));
    at += static_cast<std::size_t>(wrote);
  }
  target.place();
}

void saveModel(const ConversionModel& model, const fs::path& target) {
  OutputTarget file(RunFile::Model, target);
  file.claim();
  saveModel(model, file);
}

ConversionModel parseModel(std::string_view text, const fs::path& name) {
  const Reader read(name);
  // Nesting is refused as it opens, so that no deeper document is built.
  const Json::parser_callback_t depthGuard = [&](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth > kMaxModelDepth)
      read.refuse("it nests deeper than a model does");
    return true;
  };
  Json root;
  try {
    root = Json::parse(text.begin(), text.end(), depthGuard);
  } catch (const Json::parse_error& e) {
    read.refuse(std::string("it is not JSON (") + e.what() + ")");
  } catch (const Json::out_of_range& e) {  // 1e999: JSON, but no finite double
    read.refuse(std::string("it holds a number that is not a finite double (") + e.what() + ")");
  }
  if (!root.is_object()) read.refuse("it is not a JSON object");
  const auto format = root.find("format");
  if (format == root.end() || *format != kModelFormat)
    read.refuse("it is not a model of this program (its \"format\" is not \"" +
                std::string(kModelFormat) + "\")");
  const std::int64_t version =
      read.integer(root, "version", "the file", 1, std::numeric_limits<std::int32_t>::max());
  if (version > kModelVersion)
    read.refuse("it is version " + std::to_string(version) + ", newer than the version " +
                std::to_string(kModelVersion) + " this program reads");

  ConversionModel model;
  const Json& tool = read.field(root, "tool", "the file");
  if (tool.is_object() && tool.contains("version") && tool["version"].is_string())
    model.toolVersion = tool["version"].get<std::string>();
  model.cases = static_cast<std::int32_t>(
      read.integer(root, "cases", "the file", 0, std::numeric_limits<std::int32_t>::max()));
  const std::int64_t variableCount =
      read.integer(root, "variable_count", "the file", 1, std::numeric_limits<std::int32_t>::max());
  const Json& variables = read.field(root, "variables", "the file");
  if (!variables.is_array() || static_cast<std::int64_t>(variables.size()) != variableCount)
    read.refuse("\"variables\" is not " + std::to_string(variableCount) + " variables");
  model.missing = read.missing(read.field(root, "missing_values", "the file"));

  // What the converted categorical variables would cost a fitting run.
  std::vector<std::int32_t> categories;
  int column = 0;
  for (std::size_t k = 0; k < variables.size(); ++k) {
    VariableFit fit = read.variable(variables[k], static_cast<int>(k), model.cases, model.missing);
    fit.firstColumn = column;
    column += fit.columns;
    categories.push_back(fit.kind == VariableKind::Categorical ? fit.categorical.categories()
                         : fit.kind == VariableKind::Numeric   ? 1
                                                               : 0);
    model.fits.push_back(std::move(fit));
  }
  if (estimateConversionSeconds(categories, model.cases) > kMaxRunSeconds)
    read.refuse("its categorical variables ask for more work than one run takes on");
  return model;
}

ConversionModel readModel(const fs::path& path) {
  const Reader read(path);
  FileHandle file(openFileForReading(path));
  if (!file.isOpen()) read.refuse("it cannot be opened: " + errorText(errno));
  std::uint64_t size = 0;
  const FileKind kind = fileKind(file.get(), size);
  if (kind == FileKind::Directory) read.refuse("it is a folder");
  if (kind == FileKind::Regular && size > kMaxModelBytes)
    read.refuse("it is " + std::to_string(size) + " bytes, more than the " +
                std::to_string(kMaxModelBytes) + " a model file may have");
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const std::int64_t got = readFile(file.get(), buffer, sizeof buffer);
    if (got < 0) read.refuse("it cannot be read: " + errorText(errno));
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kMaxModelBytes)
      read.refuse("it is more than the " + std::to_string(kMaxModelBytes) +
                  " bytes a model file may have");
  }
  return parseModel(text, path);
}

}  // namespace dravik
