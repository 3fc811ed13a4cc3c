#include "app/core/input/KindInference.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <utility>

#include "app/core/text/Numbers.h"

namespace dravik {

bool isInferenceNumber(std::string_view text, double& value) {
  if (parseReal(text, value) != NumberStatus::Ok) return false;
  // The integer part, after the blanks and the sign parseReal allows.
  std::size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\v' || text[i] == '\f'))
    ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  return !(i + 1 < text.size() && text[i] == '0' && text[i + 1] >= '0' && text[i + 1] <= '9');
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal: an optional "-", an integer part that is 0 or does not
// begin with 0, an optional point with digits after it, at most 15 digits in
// all, nothing else. Certainly a number for the inference (parseReal reads it
// and it cannot leave the double range); what it turns away is read in full.
bool isPlainDecimal(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (i < n && text[i] == '-') ++i;
  const std::size_t intBegin = i;
  while (i < n && isDigit(text[i])) ++i;
  std::size_t digits = i - intBegin;
  if (digits == 0 || (digits > 1 && text[intBegin] == '0')) return false;
  if (i < n && text[i] == '.') {
    const std::size_t fracBegin = ++i;
    while (i < n && isDigit(text[i])) ++i;
    if (i == fracBegin) return false;
    digits += i - fracBegin;
  }
  return i == n && digits <= 15;
}

}  // namespace

std::uint64_t TextIndex::longHash(std::string_view text) {
  return static_cast<std::uint64_t>(std::hash<std::string_view>{}(text));
}

std::int64_t TextIndex::addHashed(std::string_view text, std::uint64_t hash) {
  // At most half the slots in use, so that probes stay short.
  if (2 * (texts_.size() + 1) > slots_.size()) grow();
  const std::size_t i = texts_.size();
  texts_.emplace_back(text);
  hashes_.push_back(hash);
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = static_cast<std::size_t>(hash) & mask;
  while (slots_[s] != 0) s = (s + 1) & mask;
  slots_[s] = static_cast<std::uint32_t>(i + 1);
  return static_cast<std::int64_t>(i);
}

void TextIndex::grow() {
  slots_.assign(2 * slots_.size(), 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    std::size_t s = static_cast<std::size_t>(hashes_[i]) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<std::uint32_t>(i + 1);
  }
}

void KindAccumulator::addNumber(double value) {
  if (present_ == 1) firstValue_ = value;
  sameValue_ = sameValue_ && value == firstValue_;
  if (!allWhole_) return;
  if (value != std::trunc(value)) {
    allWhole_ = false;
    return;
  }
  if (wholeValues_.size() <= static_cast<std::size_t>(kMaxInferredWholeLevels) &&
      std::find(wholeValues_.begin(), wholeValues_.end(), value) == wholeValues_.end())
    wholeValues_.push_back(value);
}

std::int64_t KindAccumulator::addNew(std::string_view text) {
  double value = 0.0;
  std::int64_t numbered = -1;
  if (collecting_) {
    const bool number = !textsOnly_ && isInferenceNumber(text, value);
    numbered = texts_.add(text);
    values_.push_back(value);
    isNumber_.push_back(number ? 1 : 0);
    if (!keepAll_ && texts_.size() > kMaxInferredLevels) {
      // No longer categorical, whatever follows: only whether every value is
      // a number, and the values' constancy, still count.
      collecting_ = false;
      texts_ = TextIndex();
      values_ = std::vector<double>();
      isNumber_ = std::vector<std::uint8_t>();
      numbered = -1;
    }
    if (!number) {
      allNumbers_ = false;
      if (!collecting_) settled_ = true;
      return numbered;
    }
  } else {
    // Many distinct numbers: once they differ, their values no longer count,
    // only that they are numbers.
    if (!textsOnly_ && !sameValue_ && isPlainDecimal(text)) return -1;
    if (textsOnly_ || !isInferenceNumber(text, value)) {
      allNumbers_ = false;
      settled_ = true;
      return -1;
    }
  }
  if (allNumbers_) addNumber(value);
  return numbered;
}

std::vector<std::size_t> KindAccumulator::levelOrder() const {
  std::vector<std::size_t> order(static_cast<std::size_t>(texts_.size()));
  std::iota(order.begin(), order.end(), std::size_t{0});
  const bool byValue =
      std::all_of(isNumber_.begin(), isNumber_.end(), [](std::uint8_t n) { return n != 0; });
  // std::string compares as unsigned bytes: UTF-8 byte order is code point order.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (byValue && values_[a] != values_[b]) return values_[a] < values_[b];
    return texts_.text(static_cast<std::int64_t>(a)) < texts_.text(static_cast<std::int64_t>(b));
  });
  return order;
}

std::vector<std::string> KindAccumulator::levels() const {
  std::vector<std::string> levels;
  for (const std::size_t i : levelOrder())
    levels.push_back(texts_.text(static_cast<std::int64_t>(i)));
  return levels;
}

std::vector<std::int32_t> KindAccumulator::codesOfDistinct() const {
  const std::vector<std::size_t> order = levelOrder();
  std::vector<std::int32_t> codes(order.size());
  for (std::size_t code = 0; code < order.size(); ++code)
    codes[order[code]] = static_cast<std::int32_t>(code + 1);
  return codes;
}

InferredKind KindAccumulator::result() const {
  InferredKind r;
  r.presentCount = present_;
  const auto categorical = [&](KindReason reason) {
    r.kind = VariableKind::Categorical;
    r.reason = reason;
    r.levels = levels();
    return r;
  };
  const auto other = [&](VariableKind kind, KindReason reason) {
    r.kind = kind;
    r.reason = reason;
    return r;
  };
  if (present_ == 0) return other(VariableKind::Copied, KindReason::NoPresentValue);
  if (allNumbers_) {
    if (sameValue_) return other(VariableKind::Numeric, KindReason::ConstantNumber);
    if (allWhole_ && wholeValues_.size() <= static_cast<std::size_t>(kMaxInferredWholeLevels) &&
        collecting_ && texts_.size() <= kMaxInferredLevels)
      return categorical(KindReason::FewWholeNumbers);
    return other(VariableKind::Numeric, KindReason::Numbers);
  }
  const std::int64_t distinct = texts_.size();
  if (collecting_ && distinct == 1) return other(VariableKind::Copied, KindReason::ConstantText);
  if (!collecting_ || distinct > kMaxInferredLevels || 2 * distinct > present_)
    return other(VariableKind::Copied, KindReason::ManyTexts);
  return categorical(KindReason::Texts);
}

LevelCodes::LevelCodes(const std::vector<std::string>& levels) {
  for (const std::string& level : levels) static_cast<void>(index_.add(level));
}

}  // namespace dravik
