// Writing a model file: the fitted conversion of a completed run, as JSON.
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
#include "app/core/output/OutputFiles.h"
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
void writeVariable(ModelText& out, const VariableFit& fit, bool missingAsked,
                   const std::vector<std::string>* levels) {
  out.beginObject();
  out.key("label");
  out.text(fit.label);
  out.key("kind");
  out.text(kindName(fit.kind));
  if (levels != nullptr) {
    out.key("levels");
    out.beginArray();
    for (const std::string& level : *levels) out.text(level);
    out.endArray();
  }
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
  // A model of the sectioned file is written as every earlier one; a model of
  // a CSV file keeps its form and its levels' texts, which version 2 adds.
  const bool named = !model.input.format.empty();
  out.key("version");
  out.integer(named ? kModelVersion : 1);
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
  if (named) {
    out.key("input");
    out.beginObject();
    out.key("format");
    out.text(model.input.format);
    out.key("delimiter");
    out.text(std::string(1, model.input.delimiter));
    out.key("encoding");
    out.text(model.input.encoding);
    out.endObject();
  }
  out.key("missing_values");
  writeMissingValues(out, model.missing);
  out.key("variables");
  out.beginArray();
  for (std::size_t k = 0; k < model.fits.size(); ++k) {
    const VariableFit& fit = model.fits[k];
    const bool hasLevels = named && fit.kind == VariableKind::Categorical &&
                           k < model.levels.size() && !model.levels[k].empty();
    writeVariable(out, fit, model.missing.asked, hasLevels ? &model.levels[k] : nullptr);
  }
  out.endArray();
  out.endObject();
  text += '\n';
}

// ---- reading ----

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
  const InputView& input = results.input();
  model.input = input.form();
  if (!model.input.format.empty()) {
    model.levels.resize(model.fits.size());
    for (std::size_t k = 0; k < model.fits.size(); ++k)
      if (const std::vector<std::string>* levels = input.levels(model.fits[k].variable))
        model.levels[k] = *levels;
  }
  return model;
}

std::string modelJson(const ConversionModel& model) {
  std::string text;
  writeModel(model, text, nullptr);
  return text;
}

double modelBytesAtLeast(const std::vector<std::int32_t>& categoryCounts, bool missingCategory) {
  double bytes = 0.0;
  for (const std::int32_t declared : categoryCounts) {
    if (declared < 2) continue;
    // The missing values' own category, when they may have one, is one more.
    const double p = static_cast<double>(declared) + (missingCategory ? 1.0 : 0.0);
    const double tables = p <= kMaxCategoriesWithWeights ? 2.0 : 1.0;  // weights and scores
    bytes += tables * p * (p - 1.0) * kModelBytesPerScoreAtLeast;
  }
  return bytes;
}

double refuseModelBeyondLimits(const fs::path& target, const ResultsShape& shape) {
  const double bytes = modelBytesAtLeast(shape.categoryCounts, shape.missingCategory);
  if (bytes > static_cast<double>(kMaxModelBytes))
    throw ModelError(fileFailureText(
        kModelFile, "save", target,
        "its categorical variables' scores would make it at least " +
            std::to_string(static_cast<std::int64_t>(bytes)) + " bytes, more than the " +
            std::to_string(kMaxModelBytes) + " a model file may have to be read (about " +
            std::to_string(kModelCategoriesAtMost) + " categories of one variable at most)"));
  return 0.0;
}

void saveModel(const ConversionModel& model, OutputTarget& target) {
  const int fd = target.open();
  std::string text;
  std::uint64_t written = 0;
  // Each chunk goes out as it is composed: the file's text is never held whole.
  // A file that could not be read back is not put in place.
  const auto writeOut = [&] {
    written += text.size();
    if (written > kMaxModelBytes)
      raiseFileError(kModelFile,
                     fileFailureText(kModelFile, "save", target.path(),
                                     "it is more than the " + std::to_string(kMaxModelBytes) +
                                         " bytes a model file may have to be read (the file was "
                                         "left unchanged)"));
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

}  // namespace dravik
