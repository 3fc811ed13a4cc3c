// The section grammar of an input data file: the marker lines, the count
// line, the label line, the category-count line and the data lines, found in
// the decoded text, with the errors and warnings of that grammar.
#ifndef APP_CORE_INPUT_INPUTSECTIONS_H
#define APP_CORE_INPUT_INPUTSECTIONS_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/cases/CaseStore.h"
#include "app/core/cases/InputView.h"
#include "app/core/input/Fields.h"
#include "app/core/input/InputFile.h"
#include "app/core/messages/RunWarnings.h"

namespace dravik {

/// The sections of one input data file. The texts it gives out are views into
/// the input's decoded text, which must outlive it. Every fault is raised as InputError
/// (app/core/input/InputError.h) naming the file, the line and what was expected.
///
/// The five marker lines are counted, not named: a line that begins with "/"
/// is the next one, whatever it says after the "/". The content lines (the
/// count, the labels, the category counts) are the lines right after the first
/// three, taken as they are.
class InputSections final : public InputView {
 public:
  /// The sections of `input`, read from its text once it is loaded.
  explicit InputSections(const InputFile& input) : input_(input) {}

  /// Reads the count line, the label line and the category-count line. The
  /// count is a 32-bit integer of 0 or more and alone on its line; every
  /// variable needs a category count, a 32-bit integer of at most
  /// kMaxCategories; labels may be missing (empty). A label line with more or
  /// fewer labels than variables gives a warning.
  void readDeclarations();
  /// Counts the data lines from the fourth marker line to the fifth, which
  /// must exist; at most 2^31 - 1 of them. After readDeclarations(). Non-empty
  /// lines after the fifth marker line give a warning: they are not read. So
  /// does a fifth marker line with fields that only blank lines and another
  /// marker line follow: it most likely was the last data line.
  void countDataLines();

  /// Raises InputError when the run's estimated work (estimateConversionSeconds)
  /// or memory (estimateMemoryBytes) is beyond its bound (Limits.h). After
  /// countDataLines().
  void refuseBeyondCost() const;
  /// The warnings found since the last call, in the order found.
  std::vector<RunWarning> takeWarnings() { return std::exchange(warnings_, {}); }

  std::int32_t variableCount() const override { return variableCount_; }
  /// The category count of every variable, in order.
  const std::vector<std::int32_t>& categoryCounts() const override { return categoryCounts_; }
  /// The label of variable k (0-based); empty where the label line has no field k.
  std::string_view label(int k) const override {
    return static_cast<std::size_t>(k) < labels_.size() ? labels_[static_cast<std::size_t>(k)]
                                                        : std::string_view();
  }
  std::int32_t caseCount() const override { return caseCount_; }

  /// A cursor before the first data line; its next lines are the cases in order.
  LineCursor dataLines() const { return LineCursor(text_, dataOffset_, firstDataLine_ - 1); }
  /// The decoded text the data lines are part of.
  std::string_view text() const { return text_; }

  /// The 1-based line numbers of the label line and of case i's data line.
  std::int64_t labelLineNumber() const override { return labelLine_; }
  std::int64_t dataLineNumber(std::int32_t i) const override { return firstDataLine_ + i; }
  /// The 1-based line number of the category-count line.
  std::int64_t categoryCountLineNumber() const override { return declarationsEndLine_; }
  const std::filesystem::path& path() const override { return input_.path(); }
  /// Each data line split again, up to its `wanted`-th field.
  std::unique_ptr<CaseFields> caseFields(int wanted) const override;

  /// Raises the InputError of the first field of variable k that the store
  /// could not read as a number of the variable's kind. Where the field's line
  /// has more or fewer fields than variables, the message says so too.
  [[noreturn]] void rejectField(int k, const StoredVariable& var) const;

  /// How many fields case i's data line has, all of them (also those beyond
  /// the variables).
  std::int64_t fieldCount(std::int32_t i) const;

 private:
  void skipToMarker(LineCursor& cursor, int ordinal) const;
  std::string_view contentLine(LineCursor& cursor, int ordinal, const char* what) const;
  std::string_view dataLine(std::int32_t i) const;

  const InputFile& input_;
  std::string_view text_;
  std::int32_t variableCount_ = 0;
  std::vector<std::string_view> labels_;  // the label fields the line has
  std::int64_t labelLine_ = 0;
  std::vector<std::int32_t> categoryCounts_;
  std::size_t afterDeclarations_ = 0;     // where the line after the category counts starts
  std::int64_t declarationsEndLine_ = 0;  // the category-count line's number
  std::size_t dataOffset_ = 0;            // where the first data line starts
  std::int64_t firstDataLine_ = 0;        // its 1-based line number
  std::int32_t caseCount_ = 0;
  std::vector<RunWarning> warnings_;
};

}  // namespace dravik

#endif  // APP_CORE_INPUT_INPUTSECTIONS_H
