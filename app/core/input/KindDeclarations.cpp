/*
 * Turns the value of a kinds option, or a kinds file, into KindDeclarations, and turns resolved
 * kinds back into the bytes of such a file. A list goes through parseKindsList, which hands
 * problems back as text. A file goes through readKindsFile, which loads the bytes, and
 * parseKindsFile, which decodes them, picks a delimiter from the header line and checks the rows
 * one by one; both throw InputError. The two routes share parseKindWord, so they accept the same
 * kind words. kindsFileText writes the layout that parseKindsFile accepts, so a change to the
 * columns or the header must be made in both.
 */
#include "app/core/input/KindDeclarations.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <utility>

#include "app/core/cost/Limits.h"
#include "app/core/input/CsvReader.h"
#include "app/core/input/InputError.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/EncodingChoice.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's characters, so it must not outlive them. Text made up of
// blanks alone comes back empty.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Maps A to Z by hand rather than through the locale, so the bytes of non-ASCII characters in
// UTF-8 text pass through unchanged.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

const char* const kKindWords = "the kinds are copy (or copied), numeric and categorical";

// Tells two failures apart: input that stops partway through a character, and bytes that the
// encoding does not allow. The wording follows the number of bytes reported.
[[noreturn]] void rejectEncoding(const std::filesystem::path& path, const DecodedText& decoded) {
  const char* name = encodingName(decoded.encoding);
  const bool one = decoded.invalidBytes.size() == 1;
  throw InputError(
      path, lineAfter(decoded.text),
      decoded.truncated
          ? "the file ends in the middle of a character (bytes " + hexBytes(decoded.invalidBytes) +
                "): it is not complete " + name + " text"
          : std::string(one ? "the byte " : "the bytes ") + hexBytes(decoded.invalidBytes) +
                (one ? " is" : " are") + " not valid " + name +
                " text; a kinds file is UTF-8 or code page 932");
}

// The delimiter of a kinds file, by its first line: a comma, else a semicolon
// or a tab where the line has one and no comma (Excel writes the list
// separator of its locale).
char kindsFileDelimiter(std::string_view text) {
  // Without a line break, find_first_of gives npos and substr takes the whole text. With
  // "variable;kind;level" the comma test fails and the semicolon is chosen; a line with none of
  // the three falls back to the comma.
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  if (first.find(',') != std::string_view::npos) return ',';
  if (first.find(';') != std::string_view::npos) return ';';
  if (first.find('\t') != std::string_view::npos) return '\t';
  return ',';
}

std::string variableText(std::string_view name) { return "variable " + quotedText(name); }

}  // namespace

// A linear scan by exact text, case and blanks included. The pointer refers to an element of
// `variables`, so adding a declaration may invalidate it.
const KindDeclaration* KindDeclarations::find(std::string_view variable) const {
  for (const KindDeclaration& d : variables)
    if (d.variable == variable) return &d;
  return nullptr;
}

// `kind` is written only when the word is known; on false it keeps the caller's value.
bool parseKindWord(std::string_view word, VariableKind& kind) {
  const std::string name = lowerAscii(trimBlanks(word));
  if (name == "copy" || name == "copied") {
    kind = VariableKind::Copied;
  } else if (name == "numeric") {
    kind = VariableKind::Numeric;
  } else if (name == "categorical") {
    kind = VariableKind::Categorical;
  } else {
    return false;
  }
  return true;
}

bool isKindsList(std::string_view value) { return value.find('=') != std::string_view::npos; }

std::string parseKindsList(std::string_view list, KindDeclarations& out) {
  // The items: separated by commas, each maybe in double quotes.
  std::vector<std::string> items;
  const std::size_t n = list.size();
  std::size_t i = 0;
  // Each pass reads one item and stops at the end of the text or steps over one comma. After a
  // trailing comma, as in "a=numeric,", one more pass adds an empty item, which the second loop
  // skips.
  for (;;) {
    while (i < n && isBlank(list[i])) ++i;
    std::string item;
    if (i < n && list[i] == '"') {
      // `open` keeps the position of the opening quote so that both messages below can quote the
      // item from its start.
      const std::size_t open = i++;
      for (;;) {
        if (i >= n)
          return "the double quote that opens " + quotedText(list.substr(open)) +
                 " is never closed";
        // A quote closes the item unless another quote follows it. For "5"" pipe=numeric" in its
        // outer quotes, the pair after 5 adds one quote, giving the item 5" pipe=numeric.
        if (list[i] == '"' && !(i + 1 < n && list[i + 1] == '"')) break;
        if (list[i] == '"') ++i;  // the first of a doubled double quote
        item += list[i++];
      }
      ++i;
      while (i < n && isBlank(list[i])) ++i;
      if (i < n && list[i] != ',')
        return "an item in double quotes ends at its closing quote, but " +
               quotedText(list.substr(open, list.find(',', i) - open)) + " goes on";
    } else {
      // In an unquoted item the next comma always ends it, and a double quote after the first
      // character is kept as ordinary text.
      const std::size_t end = std::min(list.find(',', i), n);
      item.assign(list.substr(i, end - i));
      i = end;
    }
    items.push_back(std::move(item));
    if (i >= n) break;
    ++i;  // the comma
  }

  // Built in a local and moved to `out` at the end, so an early return with a problem leaves the
  // caller's object untouched.
  KindDeclarations declarations;
  for (const std::string& item : items) {
    const std::string_view text = trimBlanks(item);
    if (text.empty()) continue;
    // The last "=" splits the item, so a name may contain one: "a=b=numeric" declares the variable
    // "a=b" as numeric.
    const std::size_t equals = text.rfind('=');
    if (equals == std::string_view::npos)
      return quotedText(text) +
             " has no \"=\": the list is name=kind items separated by commas, and " + kKindWords;
    const std::string_view name = trimBlanks(text.substr(0, equals));
    const std::string_view word = text.substr(equals + 1);
    VariableKind kind = VariableKind::Copied;
    if (!parseKindWord(word, kind))
      return quotedText(trimBlanks(word)) + " (in " + quotedText(text) +
             ") is no kind: " + kKindWords;
    // Repeating a name with the same kind is harmless and keeps the first entry. `seen` is not
    // used after the push_back below, which could move the elements.
    if (const KindDeclaration* seen = declarations.find(name)) {
      if (seen->kind != kind)
        return variableText(name) + " is declared twice, " + kindName(seen->kind) + " and " +
               kindName(kind);
      continue;
    }
    declarations.variables.push_back({std::string(name), kind, {}, 0});
  }
  out = std::move(declarations);
  return "";
}

KindDeclarations parseKindsFile(std::string bytes, const std::filesystem::path& path) {
  const ChosenText chosen = decodeChosen(std::move(bytes), EncodingRequest::Detect);
  if (!chosen.decoded.valid) rejectEncoding(path, chosen.decoded);
  // `text` views the string held by `chosen`, which therefore has to stay alive while the reader
  // is in use.
  const std::string_view text = chosen.decoded.text;
  CsvReader reader(text, kindsFileDelimiter(text), path);
  std::vector<std::string> header = reader.readHeader();
  for (std::string& field : header) field = lowerAscii(trimBlanks(field));
  // A spreadsheet writes every column it has used: empty columns after the
  // header's are left out of the reading.
  std::size_t columns = header.size();
  while (columns > 2 && header[columns - 1].empty()) --columns;
  // The third column is optional. "variable,kind,level,," has five fields and is cut to three,
  // while "variable,kind,," is cut to two and has no levels.
  const bool hasLevels = columns == 3 && header[2] == "level";
  if (!((columns == 2 || hasLevels) && header[0] == "variable" && header[1] == "kind"))
    throw InputError(path, reader.recordLine(),
                     "the first record of a kinds file is its header variable,kind,level");

  KindDeclarations declarations;
  declarations.file = path;
  // Per declaration: the first row without a level and the first with one
  // (categorical), and each level's line.
  struct Rows {
    std::int64_t withoutLevel = 0;
    std::int64_t withLevel = 0;
    std::unordered_map<std::string, std::int64_t> levelLines;
  };
  // Runs parallel to declarations.variables: the index stored in `byName` selects the same
  // variable in both, so the two must grow together.
  std::vector<Rows> rows;
  std::unordered_map<std::string, std::size_t> byName;
  std::vector<std::string> fields;
  while (reader.next([&](int index, std::string_view field) {
    // Field 0 marks the start of a new record, so the buffer is emptied there and its storage is
    // reused from row to row.
    if (index == 0) fields.clear();
    fields.emplace_back(field);
  })) {
    const std::int64_t line = reader.recordLine();
    // A field holding blanks is not empty here. A row with blanks alone is thus not skipped, and
    // it fails at the kind word.
    if (std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); }))
      continue;  // a row a spreadsheet left empty
    for (std::size_t k = columns; k < fields.size(); ++k)
      if (!fields[k].empty())
        throw InputError(path, line,
                         "field " + std::to_string(k + 1) + " holds " + quotedText(fields[k]) +
                             ": a kinds file has the columns variable, kind and level only");
    // Name and level are taken as written, without trimming, so "low" and "low " are two levels.
    // The kind word alone ignores case and surrounding blanks.
    const std::string& name = fields[0];
    const std::string level = hasLevels ? fields[2] : std::string();
    VariableKind kind = VariableKind::Copied;
    if (!parseKindWord(fields[1], kind))
      throw InputError(path, line,
                       quotedText(trimBlanks(fields[1])) + " (" + variableText(name) +
                           ") is no kind: " + kKindWords);
    if (kind != VariableKind::Categorical && !level.empty())
      throw InputError(path, line,
                       variableText(name) + " is " + kindName(kind) + ": a level (" +
                           quotedText(level) + ") belongs to a categorical variable only");
    // The size before the push_back is the index the new entry will get. For a name already known,
    // try_emplace changes nothing and `at` leads to the first entry.
    auto [at, added] = byName.try_emplace(name, declarations.variables.size());
    if (added) {
      declarations.variables.push_back({name, kind, {}, line});
      rows.emplace_back();
    }
    // These references are taken after both vectors have grown; taken earlier, they could dangle
    // once push_back reallocates.
    KindDeclaration& declared = declarations.variables[at->second];
    Rows& seen = rows[at->second];
    // Levels are either all listed or all inferred: a row of the other form
    // than an earlier one is refused, naming both lines.
    const auto mixedRows = [&](const char* here, const char* there, std::int64_t thereLine) {
      return InputError(path, line,
                        variableText(name) + " has a row " + here + " a level here and one " +
                            there + " a level on line " + std::to_string(thereLine) +
                            ": list every level, or give one row without a level to have them "
                            "inferred");
    };
    if (declared.kind != kind)
      throw InputError(path, line,
                       variableText(name) + " is " + kindName(declared.kind) + " on line " +
                           std::to_string(declared.line) + " but " + kindName(kind) + " here");
    if (kind != VariableKind::Categorical) continue;
    // In `seen`, a line of 0 means that no row of that form has appeared yet. Only the first line
    // of each form is kept, for the message about mixed rows.
    if (level.empty()) {
      if (seen.withLevel != 0) throw mixedRows("without", "with", seen.withLevel);
      if (seen.withoutLevel == 0) seen.withoutLevel = line;
      continue;
    }
    if (seen.withoutLevel != 0) throw mixedRows("with", "without", seen.withoutLevel);
    if (seen.withLevel == 0) seen.withLevel = line;
    const auto [levelAt, newLevel] = seen.levelLines.try_emplace(level, line);
    if (!newLevel)
      throw InputError(path, line,
                       "level " + quotedText(level) + " of " + variableText(name) +
                           " is listed twice, on lines " + std::to_string(levelAt->second) +
                           " and " + std::to_string(line));
    // Row order becomes the order of the levels, so moving rows in the file changes which code a
    // level gets.
    declared.levels.push_back(level);
  }
  return declarations;
}

KindDeclarations readKindsFile(const std::filesystem::path& path) {
  const int fd = openFileForReading(path);
  if (fd < 0) {
    // errno is copied at once, before later calls can overwrite it.
    const int err = errno;
    if (err == EISDIR) throw InputError(path, 0, "cannot open the file: it is a directory");
    throw InputError(path, 0, "cannot open the file: " + errorText(err));
  }
  std::string bytes;
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  std::string problem;
  for (;;) {
    // Each pass grows the buffer by 65536 bytes, reads into the new part and shrinks it to what
    // arrived. A short read is therefore fine, and a read of 0 bytes ends the loop.
    const std::size_t size = bytes.size();
    bytes.resize(size + kPiece);
    const std::int64_t got = readFile(fd, bytes.data() + size, kPiece);
    if (got < 0) {
      problem = "cannot read the file: " + errorText(errno);
      break;
    }
    bytes.resize(size + static_cast<std::size_t>(got));
    if (got == 0) break;
    // Checked after each piece, so an oversized file stops the loop early instead of being loaded
    // whole. A file of exactly kMaxInputBytes is accepted.
    if (bytes.size() > kMaxInputBytes) {
      problem = "the file is larger than a kinds file can be";
      break;
    }
  }
  // Failures in the loop are kept as text and thrown after this call, so the descriptor is closed
  // on those paths too, and before parsing can throw. The text is built first because closing may
  // change errno.
  closeFile(fd);
  if (!problem.empty()) throw InputError(path, 0, problem);
  return parseKindsFile(std::move(bytes), path);
}

std::string kindsFileText(const std::vector<KindDeclaration>& kinds) {
  // The escape \xBF ends at "v" because that is not a hexadecimal digit. A header starting with a
  // letter from a to f would be read as part of the escape.
  std::string out = "\xEF\xBB\xBFvariable,kind,level\r\n";
  const auto row = [&](const KindDeclaration& d, std::string_view level) {
    appendCsvField(out, d.variable);
    out += ',';
    out += kindName(d.kind);
    out += ',';
    appendCsvField(out, level);
    out += "\r\n";
  };
  for (const KindDeclaration& d : kinds) {
    // A categorical variable without levels gets one row with an empty level, which reads back as
    // levels to be inferred. Levels stored on a variable of another kind are not written, since
    // the parser refuses them.
    if (d.kind == VariableKind::Categorical && !d.levels.empty()) {
      for (const std::string& level : d.levels) row(d, level);
    } else {
      row(d, "");
    }
  }
  return out;
}

}  // namespace dravik
