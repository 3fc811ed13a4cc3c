/*
 * Builds the pieces of messages: escaped texts, places, counts, lists and variable names. Texts
 * from outside mostly pass through visiblePrefix, which walks the UTF-8 one character at a time,
 * lets appendVisible write each one's visible form, and stops at a character limit; visibleText,
 * abridgedText, quotedText and the label functions are layers over it. The functions keep no state
 * between calls.
 */
#include "app/core/text/MessageText.h"

#include <cstdint>

#include "app/core/platform/PlatformFile.h"
#include "app/core/text/TextCodec.h"

namespace dravik {

namespace {

// Code points that render as nothing and change how the text around them is
// shown or read: Unicode's format characters (general category Cf) and the
// line and paragraph separators. Ranges of first and last, in order.
constexpr std::uint32_t kInvisible[][2] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// The C1 controls are tested apart because the table holds format characters and separators, not
// controls. U+200B falls in the range 200B to 200F.
bool isInvisible(std::uint32_t cp) {
  if (cp >= 0x80 && cp <= 0x9F) return true;  // C1 controls
  for (const auto& range : kInvisible)
    if (cp >= range[0] && cp <= range[1]) return true;
  return false;
}

const char kHex[] = "0123456789ABCDEF";

// Expects one well-formed sequence of 1 to 4 bytes, as measured by utf8SequenceLength; nothing is
// checked here. E2 80 8B gives 2 << 12, 0 << 6 and 0B, together U+200B.
std::uint32_t codePoint(std::string_view sequence) {
  const auto b = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(sequence[k]));
  };
  switch (sequence.size()) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// The hexadecimal digits of a code point, at least four.
std::string codePointDigits(std::uint32_t cp) {
  std::string digits;
  // Digits are put in front, lowest first, until the value is used up and there are four: 0x85
  // becomes "0085", 0x1F600 keeps its five digits.
  for (std::uint32_t v = cp; v != 0 || digits.size() < 4; v >>= 4)
    digits.insert(0, 1, kHex[v & 0xF]);
  return digits;
}

// The visible form of the character (or stray byte) at the start of `text`,
// appended to `out`; returns the number of bytes it takes and sets `chars` to
// the number of characters appended.
std::size_t appendVisible(std::string& out, std::string_view text, std::size_t& chars) {
  // `text` must not be empty, since its first byte is read whatever the length found.
  const std::size_t length = utf8SequenceLength(text);
  const auto byte = static_cast<unsigned char>(text[0]);
  // A malformed byte is consumed alone, so reading resumes at the very next byte: E2 28 comes out
  // as "\xE2(".
  if (length == 0 || byte < 0x20 || byte == 0x7F) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
    chars = 4;
    return 1;
  }
  const std::uint32_t cp = codePoint(text.substr(0, length));
  // One-byte characters that get here are printable ASCII, so the table is not searched for them.
  if (length > 1 && isInvisible(cp)) {
    const std::string digits = codePointDigits(cp);
    out += "<U+" + digits + ">";
    // The 4 counts "<U+" and ">"; with four digits the form is 8 characters long.
    chars = 4 + digits.size();
    return length;
  }
  out.append(text.substr(0, length));
  chars = 1;
  return length;
}

std::string visiblePrefix(std::string_view text, std::size_t maxChars, bool& cut) {
  std::string out;
  out.reserve(text.size());
  std::size_t shown = 0;
  std::size_t i = 0;
  cut = false;
  while (i < text.size()) {
    // Tested before a character is added, so a form that starts within the limit is finished: 39
    // letters and an escape give 43 characters at a limit of 40. A text that ends exactly at the
    // limit leaves the loop with `cut` false.
    if (shown >= maxChars) {
      cut = true;
      break;
    }
    std::size_t chars = 0;
    i += appendVisible(out, text.substr(i), chars);
    shown += chars;
  }
  return out;
}

}  // namespace

std::string visibleText(std::string_view text) {
  bool cut = false;
  // The largest size_t as the limit, so the text is never cut.
  return visiblePrefix(text, static_cast<std::size_t>(-1), cut);
}

std::string abridgedText(std::string_view text, std::size_t maxChars) {
  bool cut = false;
  std::string out = visiblePrefix(text, maxChars, cut);
  // The dots come on top of `maxChars`.
  if (cut) out += "...";
  return out;
}

std::string quotedText(std::string_view text) { return "\"" + abridgedText(text) + "\""; }

std::string quotedPath(const std::filesystem::path& path) { return "\"" + pathText(path) + "\""; }

std::string characterText(std::uint32_t character) {
  const std::string name = "U+" + codePointDigits(character);
  // Surrogates and values beyond Unicode have no UTF-8 form to show.
  if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return name;
  std::string utf8;
  appendUtf8(utf8, character);
  // A character that visibleText rewrites would not show as itself, and a space between quotes is
  // hard to recognise, so both are given by number alone.
  if (visibleText(utf8) != utf8 || character == 0x20) return name;
  return "\"" + utf8 + "\" (" + name + ")";
}

std::string placeText(const std::filesystem::path& file, std::int64_t line) {
  std::string text = pathText(file.filename());
  if (line > 0) text += ":" + std::to_string(line);
  text += ": ";
  return text;
}

std::string countText(std::int64_t count, std::string_view singular, std::string_view plural) {
  if (count == 0) return "no " + std::string(plural);
  if (count == 1) return "1 " + std::string(singular);
  return std::to_string(count) + " " + std::string(plural);
}

// Calls `item` for the named indexes in rising order and not for the counted rest. With 15 items
// and a limit of 10, commas join the ten and " and 5 more" ends the list; with 3 items the last is
// joined by " and ".
std::string listText(std::size_t count, const std::function<std::string(std::size_t)>& item,
                     std::size_t maxNamed) {
  const std::size_t named = count < maxNamed ? count : maxNamed;
  std::string text;
  for (std::size_t j = 0; j < named; ++j) {
    // "and" before the last item only when every item is named.
    if (j > 0) text += j + 1 == named && named == count ? " and " : ", ";
    text += item(j);
  }
  if (named < count) text += " and " + std::to_string(count - named) + " more";
  return text;
}

std::string numberAndLabel(int k, std::string_view label) {
  // Widened before the 1 is added, so that the largest int does not overflow.
  const std::string number = std::to_string(static_cast<std::int64_t>(k) + 1);
  if (label.empty()) return number;
  // Abridged like a field: a label of a megabyte makes no message of one.
  return number + " (" + abridgedText(label) + ")";
}

std::string variableName(int k, std::string_view label) {
  return "variable " + numberAndLabel(k, label);
}

std::string declaredText(std::int64_t variables) {
  return countText(variables, "variable", "variables") +
         (variables == 1 ? " is declared" : " are declared");
}

std::string fieldCountOffText(std::int64_t line, std::int64_t fields, std::int64_t variables) {
  return "line " + std::to_string(line) + " has " + countText(fields, "field", "fields") + "; " +
         declaredText(variables);
}

// A const pointer has internal linkage by default; the extern declaration in the included header
// is what makes it visible to other sources.
const char* const kShiftedFieldsHint =
    "a separator inside a text (a blank, tab, comma, slash or ideographic space) or a decimal "
    "comma may have shifted the fields";

std::string lineEndsWrittenOut(std::string_view text) {
  if (text.find_first_of("\r\n") == std::string_view::npos) return std::string(text);
  std::string shown;
  for (const char c : text) {
    if (c == '\r')
      shown += "\\x0D";
    else if (c == '\n')
      shown += "\\x0A";
    else
      shown += c;
  }
  return shown;
}

std::string hexBytes(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    // char may be signed, and a negative value shifted right would index before the digits.
    const auto b = static_cast<unsigned char>(c);
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 0x0F];
  }
  return text;
}

std::int64_t lineAfter(std::string_view text) {
  std::int64_t line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
    } else if (text[i] == '\r') {
      ++line;
      // Steps over the LF of a CR LF pair so that it counts once: "a\r\nb" gives 2, "a\n\rb" gives
      // 3.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return line;
}

const char* const kSeparatorsText = "a blank, tab, comma, slash or ideographic space";

}  // namespace dravik
