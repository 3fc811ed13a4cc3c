// Reading a model file: every field checked before a run converts with it.
#include "app/core/model/ConversionModel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/core/cost/Limits.h"
#include "app/core/cost/RunCost.h"
#include "app/core/model/JsonTree.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;

// A number as a model file writes it; a sum beyond a double as such.
std::string numberText(double x) {
  return std::isfinite(x) ? nlohmann::json(x).dump() : std::string("beyond a double");
}

// A value of the file as a message shows it: a text quoted, abridged and with
// its control characters visible, anything else as JSON, abridged; a field
// may hold a text of any length and any character.
std::string shownValue(const JsonValue& value) {
  return value.isText() ? quotedText(value.asText()) : abridgedText(value.dump());
}

class Reader {
 public:
  explicit Reader(const fs::path& name) : name_(name) {}

  [[noreturn]] void refuse(const std::string& reason) const {
    throw ModelError("the model file \"" + pathText(name_) + "\" cannot be used: " + reason);
  }

  const JsonValue& field(const JsonValue& object, const char* key, const std::string& where) const {
    const JsonValue* value = object.find(key);
    if (value == nullptr) refuse(where + " has no \"" + key + "\"");
    return *value;
  }

  std::int64_t integer(const JsonValue& object, const char* key, const std::string& where,
                       std::int64_t low, std::int64_t high) const {
    const JsonValue& value = field(object, key, where);
    if (!value.isInteger()) refuse(where + ": \"" + key + "\" is not an integer");
    const std::int64_t x = value.isUnsigned() && value.asUint64() > static_cast<std::uint64_t>(high)
                               ? high + 1
                               : value.asInt64();
    if (x < low || x > high)
      refuse(where + ": \"" + key + "\" is " + value.dump() + ", not in " + std::to_string(low) +
             ".." + std::to_string(high));
    return x;
  }

  double finite(const JsonValue& value, const std::string& what) const {
    if (!value.isNumber()) refuse(what + " is not a number");
    const double x = value.asDouble();
    if (!std::isfinite(x)) refuse(what + " is not a finite number");
    return x;
  }

  // A number, or null for not-a-number.
  double numberOrNaN(const JsonValue& object, const char* key, const std::string& where) const {
    const JsonValue& value = field(object, key, where);
    if (value.isNull()) return std::numeric_limits<double>::quiet_NaN();
    return finite(value, where + ": \"" + key + "\"");
  }

  // `rows` rows of `columns` finite numbers, appended row by row to `out`.
  void readTable(const JsonValue& value, const std::string& what, std::size_t rows,
                 std::size_t columns, std::vector<double>& out) const {
    if (!value.isArray() || value.size() != rows)
      refuse(what + " is not " + std::to_string(rows) + " rows");
    out.clear();
    out.reserve(rows * columns);
    for (std::size_t r = 0; r < rows; ++r) {
      const JsonValue& row = value[r];
      if (!row.isArray() || row.size() != columns)
        refuse(what + ": row " + std::to_string(r + 1) + " is not " + std::to_string(columns) +
               " numbers");
      for (const JsonValue& x : row) out.push_back(finite(x, what));
    }
  }

  VariableFit variable(const JsonValue& v, int k, std::int32_t cases,
                       const MissingValues& missing) const {
    const std::string where = "variable " + std::to_string(k + 1);
    if (!v.isObject()) refuse(where + " is not an object");
    VariableFit fit;
    fit.variable = k;
    // The cases fitted with a missing value; only a model fitted with marks
    // has them.
    if (v.find("missing_cases") != nullptr) {
      if (!missing.asked) refuse(where + ": \"missing_cases\" in a model fitted without marks");
      fit.missingCases = static_cast<std::int32_t>(integer(v, "missing_cases", where, 0, cases));
    }
    const JsonValue& label = field(v, "label", where);
    if (!label.isText()) refuse(where + ": \"label\" is not a text");
    fit.label = label.asText();
    const JsonValue& kind = field(v, "kind", where);
    const std::string kindText = kind.isText() ? kind.asText() : kind.dump();
    if (kindText == "copied") {
      fit.kind = VariableKind::Copied;
      fit.columns = 1;
    } else if (kindText == "numeric") {
      fit.kind = VariableKind::Numeric;
      fit.columns = 1;
      fit.numeric.mean = numberOrNaN(v, "mean", where);
      fit.numeric.sd = numberOrNaN(v, "sd", where);
      if (fit.numeric.sd < 0.0) refuse(where + ": \"sd\" is negative");
      // A fit's spread is 0 (equal values) or, its squared deviations kept
      // normal by its scale, far above the least normal double: a smaller
      // one turns every value infinite.
      if (fit.numeric.sd > 0.0 && fit.numeric.sd < std::numeric_limits<double>::min())
        refuse(where + ": \"sd\" is " + numberText(fit.numeric.sd) +
               ", below the least spread a fit gives (" +
               numberText(std::numeric_limits<double>::min()) + ")");
      fit.numeric.scale = static_cast<int>(integer(v, "scale", where, -1100, 1100));
      fit.numeric.rescaled = fit.numeric.scale != 0;
    } else if (kindText == "categorical") {
      fit.kind = VariableKind::Categorical;
      fit.categorical = categorical(v, where, cases, fit.missingCases, missing);
      fit.columns = fit.categorical.components;
    } else {
      refuse(where + ": \"kind\" is " + shownValue(kind) +
             ", not \"copied\", \"numeric\" or \"categorical\"");
    }
    return fit;
  }

  CategoricalFit categorical(const JsonValue& v, const std::string& where, std::int32_t cases,
                             std::int32_t missingCases, const MissingValues& missing) const {
    CategoricalFit c;
    // Missing values as a category of their own are the last category, one
    // beyond what the input declares.
    bool ownCategory = false;
    if (const JsonValue* flag = v.find("missing_category")) {
      if (!flag->isBoolean()) refuse(where + ": \"missing_category\" is not true or false");
      ownCategory = flag->flag();
      if (ownCategory && !(missing.asked && missing.categorical == MissingCategorical::Category))
        refuse(where + ": \"missing_category\" in a model whose missing values are no category");
    }
    const auto p = static_cast<std::size_t>(integer(v, "categories", where, ownCategory ? 3 : 2,
                                                    kMaxCategories + (ownCategory ? 1 : 0)));
    if (ownCategory) c.missingScoreRow = static_cast<int>(p) - 1;
    // Cases left out of the counts: the missing ones, unless they are a category.
    const std::int64_t counted = ownCategory ? cases : std::int64_t{cases} - missingCases;
    const JsonValue& counts = field(v, "counts", where);
    if (!counts.isArray() || counts.size() != p)
      refuse(where + ": \"counts\" is not " + std::to_string(p) + " counts");
    std::int64_t sum = 0;
    for (const JsonValue& count : counts) {
      if (!count.isInteger() || count.asInt64() < 1 || count.asInt64() > cases)
        refuse(where + ": a count is not a whole number of cases from 1");
      c.counts.push_back(count.asInt64());
      sum += c.counts.back();
    }
    if (sum != counted)
      refuse(where + ": the counts sum to " + std::to_string(sum) + ", not to the " +
             std::to_string(counted) + (counted == cases ? " cases" : " cases with a value"));
    c.components =
        static_cast<int>(integer(v, "components", where, 0, static_cast<std::int64_t>(p) - 1));
    const auto nw = static_cast<std::size_t>(c.components);
    const JsonValue& eigenvalues = field(v, "eigenvalues", where);
    if (!eigenvalues.isArray() || eigenvalues.size() != nw)
      refuse(where + ": \"eigenvalues\" is not " + std::to_string(nw) + " numbers");
    for (const JsonValue& x : eigenvalues) {
      c.eigenvalues.push_back(finite(x, where + ": an eigenvalue"));
      if (!(c.eigenvalues.back() > 0.0)) refuse(where + ": an eigenvalue is not positive");
    }
    const JsonValue& weights = field(v, "weights", where);
    if (p <= static_cast<std::size_t>(kMaxCategoriesWithWeights))
      readTable(weights, where + ": \"weights\"", p, nw, c.weights);
    else if (!weights.isNull())
      refuse(where + ": \"weights\" is not null beyond " +
             std::to_string(kMaxCategoriesWithWeights) + " categories");
    readTable(field(v, "scores", where), where + ": \"scores\"", p, nw, c.scores);
    checkIdentities(c, where);
    return c;
  }

  // The identities a fit's numbers satisfy, to kModelTolerance. With n_c
  // cases of category c, N in all, a component's weights w are a unit
  // eigenvector of the centred indicators' cross products diag(n) - n n'/N,
  // so that n_c (w_c - m) = eigenvalue w_c with m = sum n_d w_d / N, and its
  // scores are s_c = sqrt(N / eigenvalue) (w_c - m). Hence over the counted
  // cases the scores have mean 0 and variance 1, the eigenvalue is
  // sum n_c^2 s_c^2 / N (from |w| = 1), and where the weights are kept they
  // give the scores. Each sum is on the scores' unit scale, so one tolerance
  // serves every size of variable.
  void checkIdentities(const CategoricalFit& c, const std::string& where) const {
    const auto p = static_cast<std::size_t>(c.categories());
    const auto nw = static_cast<std::size_t>(c.components);
    double total = 0.0;
    for (const std::int64_t count : c.counts) total += static_cast<double>(count);
    const auto near = [](double x, double expected, double scale) {
      return std::fabs(x - expected) <= kModelTolerance * scale;
    };
    for (std::size_t j = 0; j < nw; ++j) {
      const std::string component = where + ": component " + std::to_string(j + 1);
      double mean = 0.0, variance = 0.0, eigenvalue = 0.0, weightMean = 0.0;
      for (std::size_t r = 0; r < p; ++r) {
        const double n = static_cast<double>(c.counts[r]);
        const double x = c.scores[r * nw + j];
        mean += n * x;
        variance += n * x * x;
        eigenvalue += n * n * x * x;
        if (c.hasWeights()) weightMean += n * c.weights[r * nw + j];
      }
      mean /= total;
      variance /= total;
      eigenvalue /= total;
      if (!near(mean, 0.0, 1.0))
        refuse(component + "'s scores have mean " + numberText(mean) + " over the counts, not 0");
      if (!near(variance, 1.0, 1.0))
        refuse(component + "'s scores have variance " + numberText(variance) +
               " over the counts, not 1");
      const double lambda = c.eigenvalues[j];
      if (!near(eigenvalue, lambda, lambda))
        refuse(component + "'s eigenvalue is " + numberText(lambda) + ", but its scores give " +
               numberText(eigenvalue));
      if (!c.hasWeights()) continue;
      weightMean /= total;
      const double factor = std::sqrt(total / lambda);
      double off = 0.0;  // the scores' squared distance from the weights'
      for (std::size_t r = 0; r < p; ++r) {
        const double d = c.scores[r * nw + j] - factor * (c.weights[r * nw + j] - weightMean);
        off += static_cast<double>(c.counts[r]) * d * d;
      }
      if (!(std::sqrt(off / total) <= kModelTolerance))
        refuse(component + "'s scores do not follow from its weights and eigenvalue");
    }
  }

  MissingValues missing(const JsonValue& m) const {
    if (!m.isObject()) refuse("\"missing_values\" is not an object");
    MissingValues settings;
    const JsonValue& na = field(m, "na_values", "\"missing_values\"");
    if (!na.isArray()) refuse("\"missing_values\": \"na_values\" is not a list of texts");
    if (na.size() > kMaxMissingMarks) refuse("\"missing_values\": " + tooManyMarksText(na.size()));
    for (const JsonValue& text : na) {
      if (!text.isText() || text.asText().empty())
        refuse("\"missing_values\": \"na_values\" is not a list of texts");
      if (const std::optional<std::string> problem = missingMarkProblem(text.asText()))
        refuse("\"missing_values\": " + *problem);
      settings.marks.push_back(text.asText());
    }
    const JsonValue& numeric = field(m, "numeric", "\"missing_values\"");
    const JsonValue& categorical = field(m, "categorical", "\"missing_values\"");
    // "none" for both: fitted without marks. Otherwise both name a policy.
    if (numeric.isText("none") && categorical.isText("none")) {
      if (!settings.marks.empty()) refuse("\"missing_values\" has marks but no policy for them");
      return settings;
    }
    settings.asked = true;
    if (numeric.isText("missing"))
      settings.numeric = MissingNumeric::Missing;
    else if (numeric.isText("mean"))
      settings.numeric = MissingNumeric::Mean;
    else
      refuse("\"missing_values\": \"numeric\" is " + shownValue(numeric) +
             ", not \"missing\" or \"mean\"");
    if (categorical.isText("missing"))
      settings.categorical = MissingCategorical::Missing;
    else if (categorical.isText("mean"))
      settings.categorical = MissingCategorical::Mean;
    else if (categorical.isText("category"))
      settings.categorical = MissingCategorical::Category;
    else
      refuse("\"missing_values\": \"categorical\" is " + shownValue(categorical) +
             ", not \"missing\", \"mean\" or \"category\"");
    return settings;
  }

 private:
  const fs::path& name_;
};

[[noreturn]] void refuseFormat(const Reader& read) {
  read.refuse("it is not a model of this program (its \"format\" is not \"" +
              std::string(kModelFormat) + "\")");
}

[[noreturn]] void refuseVersion(const Reader& read, std::int64_t version) {
  read.refuse("it is version " + std::to_string(version) + ", newer than the version " +
              std::to_string(kModelVersion) + " this program reads");
}

}  // namespace

ConversionModel parseModel(std::string_view text, const fs::path& name) {
  const Reader read(name);
  JsonValue root;
  JsonTreeBounds bounds;
  // Nesting is refused as it opens, so that no deeper tree is built.
  bounds.maxDepth = kMaxModelDepth;
  // The tree is bounded by what a model of this size holds.
  bounds.maxTreeBytes = kModelTreeBaseBytes + kModelTreeBytesPerByte * text.size();
  // A file that begins as another format or a newer version, as a model
  // begins, is refused there, before the rest is read.
  bool formatFirst = false;
  bounds.outerMember = [&](std::size_t position, const std::string& key, const JsonValue& value) {
    if (position == 0 && key == "format") {
      formatFirst = true;
      if (!value.isText(kModelFormat)) refuseFormat(read);
    } else if (position == 1 && formatFirst && key == "version" && value.isUnsigned() &&
               value.asUint64() > static_cast<std::uint64_t>(kModelVersion) &&
               value.asUint64() <= std::numeric_limits<std::int32_t>::max()) {
      // A version out of range is refused with its range, after the read.
      refuseVersion(read, value.asInt64());
    }
  };
  try {
    root = parseJsonTree(text, bounds);
  } catch (const JsonDepthError&) {
    read.refuse("it nests deeper than a model does");
  } catch (const JsonSizeError&) {
    read.refuse("it holds more values than a model of its size (" + std::to_string(text.size()) +
                " bytes) does");
  } catch (const JsonSyntaxError& e) {
    if (e.notFinite)  // 1e999: JSON, but no finite double
      read.refuse(std::string("it holds a number that is not a finite double (") + e.what() + ")");
    read.refuse(std::string("it is not JSON (") + e.what() + ")");
  }
  if (!root.isObject()) read.refuse("it is not a JSON object");
  const JsonValue* format = root.find("format");
  if (format == nullptr || !format->isText(kModelFormat)) refuseFormat(read);
  const std::int64_t version =
      read.integer(root, "version", "the file", 1, std::numeric_limits<std::int32_t>::max());
  if (version > kModelVersion) refuseVersion(read, version);

  ConversionModel model;
  const JsonValue& tool = read.field(root, "tool", "the file");
  if (const JsonValue* toolVersion = tool.find("version");
      toolVersion != nullptr && toolVersion->isText())
    model.toolVersion = toolVersion->asText();
  model.cases = static_cast<std::int32_t>(
      read.integer(root, "cases", "the file", 0, std::numeric_limits<std::int32_t>::max()));
  // An input may declare no variables: its run completes, and its model has none.
  const std::int64_t variableCount =
      read.integer(root, "variable_count", "the file", 0, std::numeric_limits<std::int32_t>::max());
  const JsonValue& variables = read.field(root, "variables", "the file");
  if (!variables.isArray() || static_cast<std::int64_t>(variables.size()) != variableCount)
    read.refuse("\"variables\" is not " + std::to_string(variableCount) + " variables");
  model.missing = read.missing(read.field(root, "missing_values", "the file"));
  // Version 2: the form of the input it was fitted on.
  if (const JsonValue* input = root.find("input"); input != nullptr) {
    if (!input->isObject()) read.refuse("\"input\" is not an object");
    const auto textOf = [&](const char* key) {
      const JsonValue& value = read.field(*input, key, "\"input\"");
      if (!value.isText())
        read.refuse(std::string("\"input\" has a \"") + key + "\" that is not a text");
      return value.asText();
    };
    model.input.format = textOf("format");
    // A workbook's and a statistics file's tables are read as CSV texts.
    static constexpr const char* kTableFormats[] = {"csv", "xlsx", "sav", "zsav", "dta"};
    if (std::find(std::begin(kTableFormats), std::end(kTableFormats), model.input.format) ==
        std::end(kTableFormats))
      read.refuse("its input's format " + quotedText(model.input.format) +
                  " is none this program reads");
    const std::string delimiter = textOf("delimiter");
    if (delimiter.size() != 1 || delimiter == "\"" || delimiter == "\r" || delimiter == "\n")
      read.refuse("its input's delimiter is not one character");
    model.input.delimiter = delimiter[0];
    model.input.encoding = textOf("encoding");
  }

  // What the converted categorical variables would cost a fitting run.
  std::vector<std::int32_t> categories;
  int column = 0;
  for (std::size_t k = 0; k < variables.size(); ++k) {
    VariableFit fit = read.variable(variables[k], static_cast<int>(k), model.cases, model.missing);
    if (const JsonValue* levels = variables[k].find("levels"); levels != nullptr) {
      const std::string where = "variable " + std::to_string(k + 1);
      if (fit.kind != VariableKind::Categorical || !levels->isArray() ||
          static_cast<int>(levels->size()) != declaredCategories(fit.categorical))
        read.refuse(where + "'s \"levels\" are not its categories' texts");
      model.levels.resize(variables.size());
      for (std::size_t c = 0; c < levels->size(); ++c) {
        if (!(*levels)[c].isText()) read.refuse(where + " has a level that is not a text");
        model.levels[k].push_back((*levels)[c].asText());
      }
    }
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
  if (!file.isOpen()) {
    // A folder is refused by the open itself, on either system.
    if (errno == EISDIR) read.refuse("it is a folder");
    read.refuse("it cannot be opened: " + errorText(errno));
  }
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
