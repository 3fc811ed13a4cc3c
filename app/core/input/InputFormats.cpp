#include "app/core/input/InputFormats.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "app/core/cost/Limits.h"
#include "app/core/input/StatFileReader.h"
#include "app/core/input/StatTable.h"
#include "app/core/input/WorkbookTable.h"

namespace dravik {

namespace {

bool isCsvName(const std::filesystem::path& path) {
  const std::filesystem::path extension = path.extension();
  return extension == ".csv" || extension == ".CSV" || extension == ".tsv" || extension == ".TSV";
}

bool isCsv(const InputFile& file) { return isCsvName(file.path()); }

bool anyFile(const InputFile&) { return true; }

bool isXlsxName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension == ".xlsx";
}

// A workbook by its content, whatever its name: a zip archive. A zip archive
// that holds no workbook (an .ods, a damaged workbook) and a file named .xlsx
// that is no zip archive (an .xls, a workbook locked with a password) go to
// the workbook's reader too, whose message says what the file is; the
// sectioned file's reader would only call its bytes no Shift-JIS text.
bool isWorkbook(const InputFile& file) {
  return file.bytes().rfind("PK\x03\x04", 0) == 0 || isXlsxName(file.path());
}

// A statistics file by its first bytes, or by its name (the reader then says
// what the bytes are not).
template <StatFormat Format>
bool isStatFile(const InputFile& file) {
  const std::optional<StatFormat> byBytes = statFormatOfBytes(file.bytes().substr(0, 16));
  return byBytes ? *byBytes == Format : statFormatOfName(file.path()) == Format;
}

// The kinds a CSV text's variables are declared (--kinds, or the kinds file
// beside the input for the windows), and its reader.
std::unique_ptr<CsvInput> csvReader(InputFile& file, char delimiter, const InputOptions& options,
                                    const std::vector<std::string>& marks,
                                    std::optional<KindDeclarations> kinds) {
  std::filesystem::path beside;
  if (options.kindsBesideInput && !kinds && !options.modelVariables) {
    beside = file.path();
    beside.replace_extension(".kinds.csv");
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error)) kinds = readKindsFile(beside);
  }
  auto csv = std::make_unique<CsvInput>(file, delimiter, std::move(kinds), marks);
  if (options.kindsBesideInput && !options.modelVariables) csv->countInferredKinds(beside);
  if (options.modelVariables) csv->convertWith(*options.modelVariables);
  return csv;
}

std::unique_ptr<RunInput> openCsv(InputFile& file, const InputOptions& options,
                                  const std::vector<std::string>& marks) {
  file.chooseEncoding(options.encoding, /*utf8WithoutMark=*/true);
  const char delimiter =
      options.delimiter != 0 ? options.delimiter : csvDelimiterForPath(file.path());
  return csvReader(file, delimiter, options, marks, options.kinds);
}

// A workbook's sheet, made into a CSV text that is read as a CSV file is.
std::unique_ptr<RunInput> openWorkbook(InputFile& file, const InputOptions& options,
                                       const std::vector<std::string>& marks) {
  MadeTable table = workbookTable(file.path(), options.sheet, kMaxInputBytes);
  file.takeText(std::move(table.text));
  std::unique_ptr<CsvInput> csv = csvReader(file, ',', options, marks, options.kinds);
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
  read.userMissing = options.userMissing;
  read.declared = options.kinds ? &*options.kinds : nullptr;
  read.model = options.modelVariables ? &*options.modelVariables : nullptr;
  read.maxBytes = kMaxInputBytes;
  StatTable table = statTable(file.path(), read);
  file.takeText(std::move(table.table.text));
  std::optional<KindDeclarations> kinds;
  if (!options.modelVariables) kinds = std::move(table.kinds);
  std::unique_ptr<CsvInput> csv = csvReader(file, ',', options, marks, std::move(kinds));
  csv->readAs(std::move(table.table.origin));
  return csv;
}

std::unique_ptr<RunInput> openSectioned(InputFile& file, const InputOptions& options,
                                        const std::vector<std::string>&) {
  // Code page 932 unless a byte-order mark says otherwise, as ever; or the
  // encoding asked for.
  if (options.encoding != EncodingRequest::Detect)
    file.chooseEncoding(options.encoding, /*utf8WithoutMark=*/false);
  return std::make_unique<InputSections>(file);
}

const InputFormatRow kFormats[] = {
    {"xlsx", isWorkbook, openWorkbook},
    {"sav", isStatFile<StatFormat::Sav>, openStatFile},
    {"zsav", isStatFile<StatFormat::Zsav>, openStatFile},
    {"dta", isStatFile<StatFormat::Dta>, openStatFile},
    {"csv", isCsv, openCsv},
    {"sectioned", anyFile, openSectioned},
};

}  // namespace

std::span<const InputFormatRow> inputFormats() { return kFormats; }

const InputFormatRow* inputFormatNamed(std::string_view name) {
  for (const InputFormatRow& row : kFormats)
    if (name == row.name) return &row;
  return nullptr;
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
