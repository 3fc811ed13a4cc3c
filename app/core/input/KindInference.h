// The kind of a CSV column inferred from its present values, and the levels
// of a categorical one: the distinct texts, numbered in a fixed order.
#ifndef APP_CORE_INPUT_KINDINFERENCE_H
#define APP_CORE_INPUT_KINDINFERENCE_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/cost/VariableKind.h"

namespace dravik {

/// Whole numbers of at most this many distinct values make a categorical column.
inline constexpr int kMaxInferredWholeLevels = 10;
/// A column of more distinct texts than this is never inferred categorical.
inline constexpr int kMaxInferredLevels = 1000;

/// A text that is a number for the inference: the tool's number grammar
/// (parseReal, whose value is given in `value`), except that an integer part
/// of two or more digits beginning with 0 makes it a text ("0012", "-007",
/// "00.5"), so that postal codes and ids keep their zeros; "0", "0.5",
/// "-0.25" and ".5" are numbers. A number beyond the double range is a text.
bool isInferenceNumber(std::string_view text, double& value);

/// How a column's kind was decided.
enum class KindReason {
  NoPresentValue,   // copied: no present value at all
  ConstantNumber,   // numeric: one distinct present value, a number
  ConstantText,     // copied: one distinct present value, a text
  Numbers,          // numeric: all numbers
  FewWholeNumbers,  // categorical: whole numbers of at most 10 distinct values
  Texts,            // categorical: not all numbers
  ManyTexts,        // copied: more distinct texts than half the present values, or than 1,000
};

/// What the present values of one column make of it.
struct InferredKind {
  VariableKind kind = VariableKind::Copied;
  KindReason reason = KindReason::NoPresentValue;
  /// Categorical: the level texts, code 1 first (see KindAccumulator::levels).
  std::vector<std::string> levels;
  std::int64_t presentCount = 0;

  /// The constant-variable warning applies.
  bool constant() const {
    return reason == KindReason::ConstantNumber || reason == KindReason::ConstantText;
  }
  /// The warning of a column without values applies.
  bool noPresentValue() const { return reason == KindReason::NoPresentValue; }
  /// An inferred categorical column of integers, which a user may want numeric.
  bool wholeNumberCategories() const { return reason == KindReason::FewWholeNumbers; }
};

/// Texts numbered 0, 1, ... in the order added, found again by their bytes
/// through an open-addressing hash table: the distinct values of a column and
/// the lookup from a field's text to its level.
class TextIndex {
 public:
  /// The number of `text`, or -1 when it has not been added.
  std::int64_t find(std::string_view text) const { return findHashed(text, hashOf(text)); }
  /// Adds `text`, which find() does not know, and returns its number.
  std::int64_t add(std::string_view text) { return addHashed(text, hashOf(text)); }
  /// find(), else add(): the number, and whether it was new.
  std::int64_t findOrAdd(std::string_view text, bool& added) {
    const std::uint64_t hash = hashOf(text);
    const std::int64_t found = findHashed(text, hash);
    added = found < 0;
    return added ? addHashed(text, hash) : found;
  }

  std::int64_t size() const { return static_cast<std::int64_t>(texts_.size()); }
  const std::string& text(std::int64_t i) const { return texts_[static_cast<std::size_t>(i)]; }

 private:
  // Texts of up to 7 bytes (most levels) are hashed from one word, their
  // bytes and length, by a one-to-one mix (an odd multiplier, then a shift
  // and exclusive or), so that two short texts of the same hash are the same
  // text; longer ones by the standard library.
  static constexpr std::size_t kShortText = 7;
  static std::uint64_t hashOf(std::string_view text) {
    if (text.size() > kShortText) return longHash(text);
    std::uint64_t h =
        (shortWord(text) | (std::uint64_t{text.size()} << 56)) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  }
  // The bytes of a text of up to 7 bytes as a number, byte k at bits 8k: a
  // call of memcpy for so few bytes would cost as much as the rest of a
  // lookup, so they are read in two overlapping loads (4 to 7 bytes) or one
  // by one (up to 3).
  static std::uint64_t shortWord(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n == 0) return 0;
    if (n < 4)
      return std::uint64_t{p[0]} | (std::uint64_t{p[n / 2]} << (8 * (n / 2))) |
             (std::uint64_t{p[n - 1]} << (8 * (n - 1)));
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::uint32_t low;
      std::uint32_t high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + n - 4, 4);
      word = low | (std::uint64_t{high} << (8 * (n - 4)));
    } else {
      for (std::size_t k = 0; k < n; ++k) word |= std::uint64_t{p[k]} << (8 * k);
    }
    return word;
  }
  static std::uint64_t longHash(std::string_view text);
  std::int64_t findHashed(std::string_view text, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;  // slots_ is never empty
    for (std::size_t s = static_cast<std::size_t>(hash) & mask;; s = (s + 1) & mask) {
      const std::uint32_t slot = slots_[s];
      if (slot == 0) return -1;
      const std::size_t i = slot - 1;
      if (hashes_[i] == hash && texts_[i].size() == text.size() &&
          (text.size() <= kShortText || texts_[i] == text))
        return static_cast<std::int64_t>(i);
    }
  }
  std::int64_t addHashed(std::string_view text, std::uint64_t hash);
  void grow();

  std::vector<std::string> texts_;
  // Slot s holds 0 (free) or a text's number + 1; hashes_ the full hash of
  // each text, so that a probe compares bytes only on a full match.
  std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(16, 0);
  std::vector<std::uint64_t> hashes_;
};

/// Infers one column's kind from its present values, fed one at a time:
/// - all numbers (isInferenceNumber): numeric, except whole numbers (by value:
///   "2.0" and "+2" are the whole number 2) of at most 10 distinct values and
///   at most 1,000 distinct texts, which are categorical;
/// - otherwise texts: categorical, except a column of more distinct texts than
///   half its present values or than 1,000, which is copied;
/// - one distinct present value (by value for numbers, by text otherwise):
///   numeric (a number) or copied (a text), flagged constant; no present
///   value at all: copied, flagged.
///
/// Memory: the distinct texts until there are more than 1,000 (collecting
/// stops then: the column can no longer be categorical), at most 10 distinct
/// whole values, and a few numbers. Cost: a repeated text is one hash lookup;
/// a new text, and every text once collecting has stopped, is read as a number
/// too; once a column is settled (copied for its many texts) a value costs a
/// count.
class KindAccumulator {
 public:
  /// `keepAllLevels`: collect every distinct text, however many, for a
  /// column declared categorical whose levels are to be inferred (levels()).
  /// `textsOnly`: every value is a text, also one that reads as a number
  /// (a workbook's column that holds text cells).
  explicit KindAccumulator(bool keepAllLevels = false, bool textsOnly = false)
      : keepAll_(keepAllLevels), textsOnly_(textsOnly) {}

  /// One present value (an empty field is missing and not given).
  void add(std::string_view text) { static_cast<void>(addNumbered(text)); }

  /// add(), returning the text's number among the column's distinct texts (0,
  /// 1, ... in the order first seen) while collecting, else -1. A caller that
  /// keeps the numbers, case by case, codes a categorical column afterwards
  /// without looking its texts up again (codesOfDistinct()); once collecting
  /// stops (collecting() false) the column cannot be categorical and the
  /// numbers kept are not needed.
  std::int64_t addNumbered(std::string_view text) {
    ++present_;
    if (settled_) return -1;
    if (collecting_) {
      // A text seen before, the common case: its value is among the whole
      // values already, and only the constancy of the values is still open.
      const std::int64_t i = texts_.find(text);
      if (i >= 0) {
        const auto at = static_cast<std::size_t>(i);
        if (sameValue_ && isNumber_[at] != 0) sameValue_ = values_[at] == firstValue_;
        return i;
      }
    }
    return addNew(text);
  }

  /// The kind, the reason and, for a categorical one, the levels.
  InferredKind result() const;

  /// The distinct present texts in level order: by numeric value when all are
  /// numbers (texts of equal value, such as "1" and "1.0", stay two levels,
  /// ordered by code point), else by Unicode code point (UTF-8 byte order);
  /// never by locale or by first appearance, so shuffled rows give the same
  /// levels. Complete only while collecting (keepAllLevels, or at most 1,000
  /// distinct texts).
  std::vector<std::string> levels() const;
  /// The code (1..p, as levels() orders them) of each distinct text, by the
  /// number addNumbered() gave it. Complete only while collecting.
  std::vector<std::int32_t> codesOfDistinct() const;
  std::int64_t distinctTexts() const { return texts_.size(); }
  bool collecting() const { return collecting_; }

 private:
  // addNumbered() of a text not seen before, or of any text once collecting
  // has stopped.
  std::int64_t addNew(std::string_view text);
  // The distinct texts' numbers in level order.
  std::vector<std::size_t> levelOrder() const;
  void addNumber(double value);

  bool keepAll_;
  bool textsOnly_;
  bool collecting_ = true;
  bool settled_ = false;  // copied for its many texts, whatever follows
  std::int64_t present_ = 0;
  bool allNumbers_ = true;
  bool allWhole_ = true;
  bool sameValue_ = true;
  double firstValue_ = 0.0;
  std::vector<double> wholeValues_;  // up to 11 distinct
  TextIndex texts_;
  std::vector<double> values_;  // of each distinct text that is a number
  std::vector<std::uint8_t> isNumber_;
};

/// The code (1..p) of each of a categorical variable's levels, looked up by
/// a field's text.
class LevelCodes {
 public:
  /// `levels` in code order, distinct.
  explicit LevelCodes(const std::vector<std::string>& levels);
  /// The code of `text`, or 0 when it is no level.
  std::int32_t code(std::string_view text) const {
    return static_cast<std::int32_t>(index_.find(text) + 1);
  }
  std::int32_t levelCount() const { return static_cast<std::int32_t>(index_.size()); }

 private:
  TextIndex index_;
};

}  // namespace dravik

#endif  // APP_CORE_INPUT_KINDINFERENCE_H
