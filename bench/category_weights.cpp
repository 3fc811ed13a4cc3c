// Times the analysis of one categorical variable (coding, weights and their
// report lines, scores) without the rest of a conversion run, for category
// counts the batch command does not take on yet. The codes are those of
// bench/gen_categories.py for the same arguments.
//
//   bench_category_weights --categories P --cases N --counts equal|random [--seed S]
//
// Prints one line per stage: wall seconds, and the bytes of report lines the
// stage wrote.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/Categories.h"
#include "analysis/ReportLines.h"

namespace {

class CountingSink : public analysis::ReportLines {
 public:
  void writeLine(std::string_view utf8) override { bytes += utf8.size() + 2; }  // CR LF
  std::uint64_t bytes = 0;
};

std::vector<std::int32_t> codes(int p, int n, bool equal, std::uint64_t state) {
  std::vector<std::int32_t> X(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (equal) {
      X[static_cast<std::size_t>(i)] = i % p + 1;
    } else if (i < p) {
      X[static_cast<std::size_t>(i)] = i + 1;
    } else {  // SplitMix64, as the generator draws
      state += 0x9E3779B97F4A7C15ULL;
      std::uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      z ^= z >> 31;
      X[static_cast<std::size_t>(i)] =
          static_cast<std::int32_t>(z % static_cast<std::uint64_t>(p)) + 1;
    }
  }
  return X;
}

}  // namespace

int main(int argc, char** argv) {
  int p = 0, n = 0;
  bool equal = false;
  std::uint64_t seed = 20261214;
  for (int a = 1; a + 1 < argc; a += 2) {
    const std::string key = argv[a];
    if (key == "--categories")
      p = std::atoi(argv[a + 1]);
    else if (key == "--cases")
      n = std::atoi(argv[a + 1]);
    else if (key == "--counts")
      equal = std::strcmp(argv[a + 1], "equal") == 0;
    else if (key == "--seed")
      seed = std::strtoull(argv[a + 1], nullptr, 10);
  }
  if (p < 2 || n < p) {
    std::fprintf(stderr, "usage: %s --categories P --cases N --counts equal|random [--seed S]\n",
                 argv[0]);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };

  const std::vector<std::int32_t> X = codes(p, n, equal, seed);
  CountingSink sink;
  const auto t0 = Clock::now();
  int nNotUsed = 0;
  if (analysis::CodeCategories(sink, 0, p, X, nNotUsed) != analysis::CodingOutcome::Valid) return 1;
  const std::uint64_t codingBytes = sink.bytes;
  const auto t1 = Clock::now();
  int nweight = 0;
  std::vector<double> W, Lambda, GwCat;
  analysis::CalcWeights(sink, X, n, p, nweight, W, Lambda, GwCat);
  const auto t2 = Clock::now();
  const std::vector<double> score = analysis::ScaleScores(n, p, nweight, Lambda, GwCat);
  const auto t3 = Clock::now();

  std::printf("%-40s %10s %12s\n", "stage", "wall s", "report MB");
  std::printf("%-40s %10.3f %12.1f\n", "indicator lines", seconds(t0, t1), codingBytes / 1e6);
  std::printf("%-40s %10.3f %12.1f\n",
              p > analysis::kMaxLiteralCategories ? "weights (exact, from the counts)"
                                                  : "weights (literal eigen-solver)",
              seconds(t1, t2), (sink.bytes - codingBytes) / 1e6);
  std::printf("%-40s %10.3f %12.1f\n", "scores per category", seconds(t2, t3), 0.0);
  std::printf("%-40s %10.3f %12.1f\n", "total", seconds(t0, t3), sink.bytes / 1e6);
  std::printf("components %d, largest eigenvalue %.5f, smallest retained %.5f, scores %zu\n",
              nweight, Lambda[0], Lambda[static_cast<std::size_t>(nweight - 1)], score.size());
  return 0;
}
