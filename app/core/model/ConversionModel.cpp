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

namespace dravik {

namespace {

namespace fs = std::filesystem;
// The model is read as a JsonValue tree and written without any tree (see
// ModelText); nlohmann's document serves only to escape a text.
using Json = nlohmann::ordered_json;

// The text of a model file, composed value by value as the model is walked:
// JSON laid out as nlohmann's dump(1) lays it out (each member and element on
// a line of its own, indented one blank a level, "[]" and "{}" when empty),
// which model files have always had. No document is built: a document of
// nlohmann's allocates while it is destroyed, so that an allocation failing
// while one was built ended the program instead of the save. Here a failure
// unwinds through plain strings. Whenever the text holds kChunkBytes or more,
// `drain` (when given) takes it and empties it, so that a large model is not
// held as one text either.
class ModelText {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 16;

  ModelText(std::string& out, std::function<void()> drain) : out_(out), drain_(std::move(drain)) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  // A member's name (a fixed ASCII name): the next value is the member's.
  void key(std::string_view name) {
    element();
    out_ += '"';
    out_ += name;
    out_ += "\": ";
    afterKey_ = true;
  }

  // A text, escaped as nlohmann escapes it (UTF-8 kept, bytes that are not
  // UTF-8 replaced by U+FFFD: they cannot come from the decoded input, and
  // a completed run is not failed for them). A lone text value holds no
  // document, and destroying it allocates nothing.
  void text(const std::string& value) {
    element();
    out_ += Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
    drained();
  }

  void integer(std::int64_t value) {
    element();
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    drained();
  }

  // A double as nlohmann writes it, by the routine its dump() calls (Grisu2
  // digits, which read back as the same double; "1.0" for a whole number; an
  // exponent below 1e-4 and from 1e15 on), and null for a value that is not
  // finite. The model tests compare the text with a document's dump().
  void number(double value) {
    element();
    if (!std::isfinite(value)) {
      out_ += "null";
    } else {
      char buffer[64];
      out_.append(buffer, nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value));
    }
    drained();
  }

  void boolean(bool value) {
    element();
    out_ += value ? "true" : "false";
  }

  void null() {
    element();
    out_ += "null";
  }

 private:
  // Before a member or an element: the separator from the one before and the
  // indentation; nothing for the value that follows a member's name.
  void element() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (depth_ == 0) return;
    out_ += items_[depth_ - 1]++ == 0 ? "\n" : ",\n";
    out_.append(static_cast<std::size_t>(depth_), ' ');
  }

  void open(char bracket) {
    element();
    out_ += bracket;
    items_[depth_++] = 0;
  }

  void close(char bracket) {
    if (items_[--depth_] != 0) {
      out_ += '\n';
      out_.append(static_cast<std::size_t>(depth_), ' ');
    }
    out_ += bracket;
    drained();
  }

  void drained() {
    if (drain_ && out_.size() >= kChunkBytes) drain_();
  }

  std::string& out_;
  std::function<void()> drain_;
  std::array<std::int64_t, kMaxModelDepth + 1> items_{};  // per open level, its items so far
  int depth_ = 0;
  bool afterKey_ = false;
};

// `values` as `rows` rows of `columns`.
void writeTable(ModelText& out, const std::vector<double>& values, std::size_t rows,
                std::size_t columns) {
  out.beginArray();
  for (std::size_t r = 0; r < rows; ++r) {
    out.beginArray();
    for (std::size_t j = 0; j < columns; ++j) out.number(values[r * columns + j]);
    out.endArray();
  }
  out.endArray();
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

void writeMissingValues(ModelText& out, const MissingValues& missing) {
  out.beginObject();
  out.key("na_values");
  out.beginArray();
  for (const std::string& mark : missing.marks) out.text(mark);
  out.endArray();
  out.key("numeric");
  out.text(numericPolicyName(missing));
  out.key("categorical");
  out.text(categoricalPolicyName(missing));
  out.endObject();
}

// Fields in the order written, so that a person reading the file finds the
// format first and each variable's label before its numbers. A numeric
// variable without values has neither mean nor spread: null.
void writeVariable(ModelText& out, const VariableFit& fit, bool missingAsked) {
  out.beginObject();
  out.key("label");
  out.text(fit.label);
  out.key("kind");
  out.text(kindName(fit.kind));
  if (missingAsked && fit.kind != VariableKind::Copied) {
    out.key("missing_cases");
    out.integer(fit.missingCases);
  }
  if (fit.kind == VariableKind::Numeric) {
    out.key("mean");
    out.number(fit.numeric.mean);
    out.key("sd");
    out.number(fit.numeric.sd);
    out.key("scale");
    out.integer(fit.numeric.scale);
  } else if (fit.kind == VariableKind::Categorical) {
    const CategoricalFit& c = fit.categorical;
    const auto p = static_cast<std::size_t>(c.categories());
    const auto nw = static_cast<std::size_t>(c.components);
    out.key("categories");
    out.integer(c.categories());
    if (c.missingScoreRow >= 0 && c.missingScoreRow == c.categories() - 1) {
      out.key("missing_category");
      out.boolean(true);
    }
    out.key("counts");
    out.beginArray();
    for (const std::int64_t count : c.counts) out.integer(count);
    out.endArray();
    out.key("components");
    out.integer(c.components);
    out.key("eigenvalues");
    out.beginArray();
    for (const double x : c.eigenvalues) out.number(x);
    out.endArray();
    out.key("weights");
    if (c.hasWeights())
      writeTable(out, c.weights, p, nw);
    else
      out.null();
    out.key("scores");
    writeTable(out, c.scores, p, nw);
  }
  out.endObject();
}

// The whole model file into `text`, handed to `drain` (when given) in chunks.
void writeModel(const ConversionModel& model, std::string& text, std::function<void()> drain) {
  ModelText out(text, std::move(drain));
  out.beginObject();
  out.key("format");
  out.text(std::string(kModelFormat));
  out.key("version");
  out.integer(kModelVersion);
  out.key("tool");
  out.beginObject();
  out.key("name");
  out.text("dravik");
  out.key("version");
  out.text(model.toolVersion);
  out.endObject();
  out.key("cases");
  out.integer(model.cases);
  out.key("variable_count");
  out.integer(static_cast<std::int64_t>(model.fits.size()));
  out.key("missing_values");
  writeMissingValues(out, model.missing);
  out.key("variables");
  out.beginArray();
  for (const VariableFit& fit : model.fits) writeVariable(out, fit, model.missing.asked);
  out.endArray();
  out.endObject();
  text += '\n';
}

// ---- reading ----

class Reader {
 public:
  explicit Reader(const fs::path& name) : name_(name) {}

  // Being [[noreturn]], a call ends the check it stands in: the code after it may rely on the
  // tested condition without an else.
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
      refuse(where + ": \"kind\" is " + kind.dump() +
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
      refuse("\"missing_values\": \"numeric\" is " + numeric.dump() +
             ", not \"missing\" or \"mean\"");
    if (categorical.isText("missing"))
      settings.categorical = MissingCategorical::Missing;
    else if (categorical.isText("mean"))
      settings.categorical = MissingCategorical::Mean;
    else if (categorical.isText("category"))
      settings.categorical = MissingCategorical::Category;
    else
      refuse("\"missing_values\": \"categorical\" is " + categorical.dump() +
             ", not \"missing\", \"mean\" or \"category\"");
    return settings;
  }

 private:
  // A reference, so the path must outlive the Reader. parseModel and readModel both pass their own
  // parameter, which does.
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
  std::string text;
  writeModel(model, text, nullptr);
  return text;
}

void saveModel(const ConversionModel& model, OutputTarget& target) {
  const int fd = target.open();
  std::string text;
  // Each chunk goes out as it is composed: the file's text is never held whole.
  const auto writeOut = [&] {
    for (std::size_t at = 0; at < text.size();) {
      const std::int64_t wrote = writeFile(fd, text.data() + at, text.size() - at);
      if (wrote <= 0)
        raiseFileError(kModelFile, fileFailureText(kModelFile, "write", target.path(),
                                                   errorText(wrote < 0 ? errno : EIO)));
      at += static_cast<std::size_t>(wrote);
    }
    text.clear();
  };
  text.reserve(ModelText::kChunkBytes + 4096);
  writeModel(model, text, writeOut);
  writeOut();
  target.place();
}

void saveModel(const ConversionModel& model, const fs::path& target) {
  OutputTarget file(kModelFile, target);
  file.claim();
  saveModel(model, file);
}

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
  // The reported size is used for a regular file only; for other kinds, such as a pipe, the limit
  // is enforced while reading.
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
    // Also catches a file that grows after its size was taken. The text can exceed the limit by at
    // most one buffer, 65536 bytes, before it is refused.
    if (text.size() > kMaxModelBytes)
      read.refuse("it is more than the " + std::to_string(kMaxModelBytes) +
                  " bytes a model file may have");
  }
  return parseModel(text, path);
}

}  // namespace dravik
