// Writes a results-like workbook of ROWS rows and COLUMNS number columns (and
// one text column of ids) through the workbook writer, and prints the wall
// time, the peak resident memory and the file's size: the constant-memory mode
// should keep the peak the same whatever ROWS is.
//   bench_workbook_memory ROWS COLUMNS FILE
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/results/Workbook.h"

namespace {

class SyntheticRows : public dravik::WorkbookRows {
 public:
  SyntheticRows(long rows, long columns) : rows_(rows), columns_(columns) {}
  bool next(std::vector<dravik::WorkbookCell>& cells) override {
    cells.clear();
    if (row_ == rows_) return false;
    id_ = "ID" + std::to_string(1000000000 + row_);
    cells.emplace_back(std::string_view(id_));
    for (long c = 0; c < columns_; ++c)
      cells.emplace_back(static_cast<double>(row_ * 7 + c * 13 % 1000) / 997.0 - 0.5);
    ++row_;
    return true;
  }

 private:
  long rows_;
  long columns_;
  long row_ = 0;
  std::string id_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_workbook_memory ROWS COLUMNS FILE\n");
    return 2;
  }
  const long rows = std::atol(argv[1]);
  const long columns = std::atol(argv[2]);
  SyntheticRows source(rows, columns);
  std::vector<std::string> names{"id"};
  for (long c = 0; c < columns; ++c) names.push_back("score " + std::to_string(c + 1));
  const std::vector<dravik::WorkbookSheet> sheets = {{"Results", names, source, rows}};

  const auto start = std::chrono::steady_clock::now();
  dravik::saveWorkbook(argv[3], sheets);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld rows x %ld columns: %.2f s, peak RSS %ld KiB, file %.1f MB\n", rows, columns,
              seconds, usage.ru_maxrss,
              static_cast<double>(std::filesystem::file_size(argv[3])) / 1e6);
  return 0;
}
