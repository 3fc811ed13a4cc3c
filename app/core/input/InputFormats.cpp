#include "app/core/input/InputFormats.h"

#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

namespace dravik {

namespace {

bool isCsvName(const std::filesystem::path& path) {
  const std::filesystem::path extension = path.extension();
  return extension == ".csv" || extension == ".CSV" || extension == ".tsv" || extension == ".TSV";
}

bool anyName(const std::filesystem::path&) { return true; }

std::unique_ptr<RunInput> openCsv(InputFile& file, const InputOptions& options,
                                  const std::vector<std::string>& marks) {
  file.chooseEncoding(options.encoding, /*utf8WithoutMark=*/true);
  const char delimiter =
      options.delimiter != 0 ? options.delimiter : csvDelimiterForPath(file.path());
  std::optional<KindDeclarations> kinds = options.kinds;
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

std::unique_ptr<RunInput> openSectioned(InputFile& file, const InputOptions& options,
                                        const std::vector<std::string>&) {
  // Code page 932 unless a byte-order mark says otherwise, as ever; or the
  // encoding asked for.
  if (options.encoding != EncodingRequest::Detect)
    file.chooseEncoding(options.encoding, /*utf8WithoutMark=*/false);
  return std::make_unique<InputSections>(file);
}

const InputFormatRow kFormats[] = {
    {"csv", isCsvName, openCsv, true},
    {"sectioned", anyName, openSectioned, false},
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
  return inputFormatFor(file.path(), options).open(file, options, marks);
}

}  // namespace dravik
