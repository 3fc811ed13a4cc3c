// Reads an SPSS or Stata file with StatFileReader, every value delivered to a
// handler that counts the cells of each kind and sums the numbers (so that no
// value goes unread), and prints the counts, the sum and the time the reading
// took (bench/statfiles.sh runs it under /usr/bin/time -v for the peak memory).
//   bench_statfile_read FILE
#include <chrono>
#include <cstdio>
#include <exception>

#include "app/core/input/StatFileReader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_statfile_read FILE\n");
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    const dravik::StatFileReader reader(argv[1]);
    const auto declared = std::chrono::steady_clock::now();
    long long counts[4] = {0, 0, 0, 0};
    double sum = 0.0;
    unsigned long long textBytes = 0;
    reader.readCases([&](std::int32_t, std::span<const dravik::StatCell> cells) {
      for (const dravik::StatCell& cell : cells) {
        ++counts[static_cast<int>(cell.kind)];
        if (cell.kind == dravik::StatCellKind::Number) sum += cell.number;
        textBytes += cell.text.size();
      }
    });
    const auto end = std::chrono::steady_clock::now();
    const auto seconds = [](auto a, auto b) {
      return std::chrono::duration<double>(b - a).count();
    };
    std::printf(
        "%s: %d cases, %zu variables; cells: %lld system-missing, %lld user-missing, "
        "%lld numbers, %lld texts (%llu bytes); sum %.6f\n",
        dravik::statFormatName(reader.format()), reader.caseCount(), reader.variables().size(),
        counts[0], counts[1], counts[2], counts[3], textBytes, sum);
    std::printf("declarations %.3f s, values %.3f s\n", seconds(start, declared),
                seconds(declared, end));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
