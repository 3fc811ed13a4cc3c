#include "app/core/input/InputFormats.h"

#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include "app/core/cost/Limits.h"
#include "app/core/input/InputError.h"
#include "app/core/input/StatFileReader.h"
#include "app/core/input/StatTable.h"
#include "app/core/input/WorkbookTable.h"
#include "app/core/input/XlsxReader.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

bool isCsvName(const std::filesystem::path& path) {
  const std::filesystem::path extension = path.extension();
  return extension == ".csv" || extension == ".CSV" || extension == ".tsv" || extension == ".TSV";
}

bool isCsv(const InputFile& file) { return isCsvName(file.path()); }

bool anyFile(const InputFile&) { return true; }

bool anyName(const std::filesystem::path&) { return true; }

// A workbook's name: .xlsx or .xls, in any case.
bool isWorkbookName(const std::filesystem::path& path) {
  std::string extension = pathText(path.extension());  // UTF-8 on every system
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".xlsx" || extension == ".xls";
}

// A statistics file's name: .sav, .zsav or .dta, in any case.
template <StatFormat Format>
bool isStatName(const std::filesystem::path& path) {
  return statFormatOfName(path) == Format;
}

// A workbook by its content, whatever its name: a zip archive (an .xlsx, or
// an .ods, or another zip, which the workbook's reader refuses with what it
// is), or an OLE compound file (an .xls, or a workbook protected by a
// password); or by its name, .xlsx or .xls, in any case. The reader opens the
// file again, so only a regular file is taken: a pipe has been read to its
// end.
bool isWorkbook(const InputFile& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file.path(), error)) return false;
  const std::string_view bytes = file.bytes();
  if (bytes.rfind("PK\x03\x04", 0) == 0 || bytes.rfind("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 0) == 0)
    return true;
  return isWorkbookName(file.path());
}

// A statistics file by its first bytes, whatever its name; else by its name.
template <StatFormat Format>
bool isStatFile(const InputFile& file) {
  const std::optional<StatFormat> shown = statFormatOfBytes(file.bytes().substr(0, 16));
  return shown ? *shown == Format : isStatName<Format>(file.path());
}

// An encoding of --encoding that only a statistics file is read in.
void refuseOtherEncoding(const InputFile& file, const InputOptions& options) {
  if (!options.otherEncoding.empty())
    throw InputError(file.path(), 0,
                     "the encoding " + quotedText(options.otherEncoding) +
                         " is read only for SPSS and Stata files; a text file is utf-8 or cp932");
}

// The kinds the user declares: --kinds, or for the windows the kinds file
// beside the input (survey.kinds.csv), whose name `beside` is then.
std::optional<KindDeclarations> declaredKinds(const InputFile& file, const InputOptions& options,
                                              std::filesystem::path& beside) {
  std::optional<KindDeclarations> kinds = options.kinds;
  if (options.kindsBesideInput && !kinds && !options.modelVariables) {
    beside = file.path();
    beside.replace_extension(".kinds.csv");
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error)) kinds = readKindsFile(beside);
  }
  return kinds;
}

// The reader of a CSV text whose variables are declared `kinds`.
std::unique_ptr<CsvInput> csvReader(InputFile& file, char delimiter, const InputOptions& options,
                                    const std::vector<std::string>& marks,
                                    std::optional<KindDeclarations> kinds,
                                    const std::filesystem::path& beside) {
  auto csv = std::make_unique<CsvInput>(file, delimiter, std::move(kinds), marks);
  if (options.kindsBesideInput && !options.modelVariables) csv->countInferredKinds(beside);
  if (options.modelVariables) csv->convertWith(*options.modelVariables);
  return csv;
}

std::unique_ptr<RunInput> openCsv(InputFile& file, const InputOptions& options,
                                  const std::vector<std::string>& marks) {
  // The report names the encoding the read bytes are in: a file that could
  // not be read is refused before it.
  file.refuseReadProblem();
  refuseOtherEncoding(file, options);
  file.chooseEncoding(options.encoding, /*utf8WithoutMark=*/true);
  const char delimiter =
      options.delimiter != 0 ? options.delimiter : csvDelimiterForPath(file.path());
  std::filesystem::path beside;
  std::optional<KindDeclarations> kinds = declaredKinds(file, options, beside);
  return csvReader(file, delimiter, options, marks, std::move(kinds), beside);
}

// A workbook's sheet, made into a CSV text that is read as a CSV file is.
std::unique_ptr<RunInput> openWorkbook(InputFile& file, const InputOptions& options,
                                       const std::vector<std::string>& marks) {
  refuseOtherEncoding(file, options);
  file.dropBytes();
  MadeTable table = workbookTable(file.path(), options.sheet, kMaxInputBytes);
  file.takeText(std::move(table.text));
  std::filesystem::path beside;
  std::optional<KindDeclarations> kinds = declaredKinds(file, options, beside);
  std::unique_ptr<CsvInput> csv = csvReader(file, ',', options, marks, std::move(kinds), beside);
  csv->readAs(std::move(table.origin));
  return csv;
}

// An SPSS or Stata file, made into a CSV text with the kinds and levels its
// declarations give.
std::unique_ptr<RunInput> openStatFile(InputFile& file, const InputOptions& options,
                                       const std::vector<std::string>& marks) {
  StatTableOptions read;
  if (options.encoding == EncodingRequest::Utf8) read.encoding = "UTF-8";
  if (options.encoding == EncodingRequest::Cp932) read.encoding = "CP932";
  if (!options.otherEncoding.empty()) read.encoding = options.otherEncoding;
  read.userMissing = options.userMissing;
  std::filesystem::path beside;
  const std::optional<KindDeclarations> declared = declaredKinds(file, options, beside);
  read.declared = declared ? &*declared : nullptr;
  read.model = options.modelVariables ? &*options.modelVariables : nullptr;
  read.maxBytes = kMaxInputBytes;
  file.dropBytes();
  StatTable table = statTable(file.path(), read);
  file.takeText(std::move(table.table.text));
  std::optional<KindDeclarations> kinds;
  if (!options.modelVariables) kinds = std::move(table.kinds);
  std::unique_ptr<CsvInput> csv = csvReader(file, ',', options, marks, std::move(kinds), beside);
  csv->readAs(std::move(table.table.origin));
  return csv;
}

std::unique_ptr<RunInput> openSectioned(InputFile& file, const InputOptions& options,
                                        const std::vector<std::string>&) {
  refuseOtherEncoding(file, options);
  // Code page 932 unless a byte-order mark says otherwise, as ever; or the
  // encoding asked for.
  if (options.encoding != EncodingRequest::Detect)
    file.chooseEncoding(options.encoding, /*utf8WithoutMark=*/false);
  return std::make_unique<InputSections>(file);
}

const InputFormatRow kFormats[] = {
    {"xlsx", isWorkbookName, isWorkbook, openWorkbook, true},
    {"sav", isStatName<StatFormat::Sav>, isStatFile<StatFormat::Sav>, openStatFile, true},
    {"zsav", isStatName<StatFormat::Zsav>, isStatFile<StatFormat::Zsav>, openStatFile, true},
    {"dta", isStatName<StatFormat::Dta>, isStatFile<StatFormat::Dta>, openStatFile, true},
    {"csv", isCsvName, isCsv, openCsv, true},
    {"sectioned", anyName, anyFile, openSectioned, false},
};

}  // namespace

std::span<const InputFormatRow> inputFormats() { return kFormats; }

const InputFormatRow* inputFormatNamed(std::string_view name) {
  for (const InputFormatRow& row : kFormats)
    if (name == row.name) return &row;
  return nullptr;
}

const InputFormatRow& inputFormatFor(const std::filesystem::path& path,
                                     const InputOptions& options) {
  if (const InputFormatRow* row = inputFormatNamed(options.format)) return *row;
  for (const InputFormatRow& row : kFormats)
    if (row.byName(path)) return row;
  return kFormats[std::size(kFormats) - 1];  // the last takes every name
}

std::unique_ptr<RunInput> openInput(InputFile& file, const InputOptions& options,
                                    const std::vector<std::string>& marks) {
  if (const InputFormatRow* row = inputFormatNamed(options.format))
    return row->open(file, options, marks);
  for (const InputFormatRow& row : kFormats)
    if (row.recognises(file)) return row.open(file, options, marks);
  return openSectioned(file, options, marks);
}

}  // namespace dravik
