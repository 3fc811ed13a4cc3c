// Reading a model file: every field checked before a run converts with it.
#include "app/core/model/ConversionModel.h"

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
    return c;
  }

  MissingValues missing(const JsonValue& m) const {
    if (!m.isObject()) refuse("\"missing_values\" is not an object");
    MissingValues settings;
    const JsonValue& na = field(m, "na_values", "\"missing_values\"");
    if (!na.isArray()) refuse("\"missing_values\": \"na_values\" is not a list of texts");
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

}  // namespace

ConversionModel parseModel(std::string_view text, const fs::path& name) {
  const Reader read(name);
  JsonValue root;
  try {
    // Nesting is refused as it opens, so that no deeper tree is built.
    root = parseJsonTree(text, kMaxModelDepth);
  } catch (const JsonDepthError&) {
    read.refuse("it nests deeper than a model does");
  } catch (const JsonSyntaxError& e) {
    if (e.notFinite)  // 1e999: JSON, but no finite double
      read.refuse(std::string("it holds a number that is not a finite double (") + e.what() + ")");
    read.refuse(std::string("it is not JSON (") + e.what() + ")");
  }
  if (!root.isObject()) read.refuse("it is not a JSON object");
  const JsonValue* format = root.find("format");
  if (format == nullptr || !format->isText(kModelFormat))
    read.refuse("it is not a model of this program (its \"format\" is not \"" +
                std::string(kModelFormat) + "\")");
  const std::int64_t version =
      read.integer(root, "version", "the file", 1, std::numeric_limits<std::int32_t>::max());
  if (version > kModelVersion)
    read.refuse("it is version " + std::to_string(version) + ", newer than the version " +
                std::to_string(kModelVersion) + " this program reads");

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
    if (model.input.format != "csv")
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
