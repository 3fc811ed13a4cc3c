// Times reading the same cases from a sectioned input file and from a CSV file
// (bench/csv_reader.sh writes both), stage by stage, and prints the medians:
//   sectioned: load (read and decode), the sections and the data lines
//              counted, every data line split, split and parsed into the store
//              (as the run's second pass, without the echo);
//   CSV:       load (as the sectioned file), the encoding chosen
//              (decodeChosen, apart), the header and the records counted
//              (with and without the index of positions), every record split,
//              the kinds inferred, the cases coded (numbers parsed, levels
//              looked up); and the last two again with the numbers of the
//              distinct texts kept from the first for the second.
// First it measures the memory of the kind inference: 3,000,000 distinct texts
// fed to an accumulator, which stops collecting after 1,000, and to one that
// keeps every level (a column declared categorical), as the growth of the peak
// resident memory.
//   bench_csv_reader SECTIONED CSV [REPEATS]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/core/cases/CaseStore.h"
#include "app/core/input/CsvReader.h"
#include "app/core/input/Fields.h"
#include "app/core/input/InputFile.h"
#include "app/core/input/InputSections.h"
#include "app/core/input/KindInference.h"
#include "app/core/text/EncodingChoice.h"

namespace {

double seconds(const std::function<void()>& act) {
  const auto start = std::chrono::steady_clock::now();
  act();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string readBytes(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const auto size = static_cast<std::size_t>(in.tellg());
  // Room to decode in place, as InputFile reserves it.
  std::string bytes;
  bytes.reserve(size + size / 16 + (1 << 16));
  bytes.resize(size);
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// What a callback does with a field, so that the split is not optimized away.
std::uint64_t touched = 0;

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The growth of the peak memory while `count` distinct texts of 16 bytes are
// fed to an accumulator.
long accumulatorKiB(bool keepAllLevels, int count) {
  const long before = peakKiB();
  dravik::KindAccumulator column(keepAllLevels);
  char text[17];
  for (int k = 0; k < count; ++k) {
    std::snprintf(text, sizeof text, "id-%013d", k);
    column.add(text);
  }
  touched += static_cast<std::uint64_t>(column.distinctTexts());
  return peakKiB() - before;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_csv_reader SECTIONED CSV [REPEATS]\n");
    return 2;
  }
  const char* sectionedPath = argv[1];
  const char* csvPath = argv[2];
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 5;

  constexpr int kDistinct = 3000000;
  const long bounded = accumulatorKiB(false, kDistinct);
  const long kept = accumulatorKiB(true, kDistinct);
  std::printf(
      "kind inference of %d distinct texts: peak memory +%ld KiB (collecting stops), +%ld KiB "
      "(every level kept)\n",
      kDistinct, bounded, kept);

  // Stage name -> times.
  std::vector<std::pair<std::string, std::vector<double>>> stages;
  const auto time = [&](const std::string& name, const std::function<void()>& act) {
    auto it = std::find_if(stages.begin(), stages.end(), [&](auto& s) { return s.first == name; });
    if (it == stages.end()) it = stages.insert(stages.end(), {name, {}});
    it->second.push_back(seconds(act));
  };
  std::int64_t sectionedCases = 0;
  std::int64_t csvCases = 0;
  std::size_t indexBytes = 0;

  for (int r = 0; r < repeats; ++r) {
    {  // The sectioned file, whose memory is given back before the CSV file's is taken.
      dravik::InputFile input(sectionedPath);
      time("sectioned load", [&] { input.load(); });
      dravik::InputSections sections(input);
      time("sectioned count", [&] {
        sections.readDeclarations();
        sections.countDataLines();
      });
      const int variables = sections.variableCount();
      const std::int32_t cases = sections.caseCount();
      sectionedCases = cases;
      time("sectioned split", [&] {
        dravik::LineCursor cursor = sections.dataLines();
        std::string_view line;
        for (std::int32_t i = 0; i < cases; ++i) {
          const char* const start = sections.text().data() + cursor.offset();
          cursor.nextSplit(line, variables + 1, [&](std::size_t b, std::size_t e) {
            touched += static_cast<unsigned char>(start[b]) + (e - b);
          });
        }
      });
      time("sectioned split+parse", [&] {
        dravik::CaseStore store(sections.categoryCounts(), cases);
        dravik::LineCursor cursor = sections.dataLines();
        std::string_view line;
        for (std::int32_t i = 0; i < cases; ++i) {
          const char* const start = sections.text().data() + cursor.offset();
          int k = 0;
          cursor.nextSplit(line, variables + 1, [&](std::size_t b, std::size_t e) {
            if (k < variables) store.variable(k++).parse(i, std::string_view(start + b, e - b));
          });
        }
        touched += static_cast<std::uint64_t>(store.variable(2).values[cases - 1]);
      });
    }

    // The CSV file.
    // Loaded as the sectioned file is (this file's encoding, code page 932
    // without a byte-order mark, is what decodeInput reads too), and the
    // choice of its encoding timed apart.
    dravik::InputFile csvInput(csvPath);
    time("csv load", [&] { csvInput.load(); });
    dravik::ChosenText chosen;
    std::string bytes = readBytes(csvPath);
    time("csv encoding chosen",
         [&] { chosen = dravik::decodeChosen(std::move(bytes), dravik::EncodingRequest::Detect); });
    if (chosen.decoded.text != csvInput.text()) {
      std::fprintf(stderr, "the CSV file decodes differently with its encoding chosen\n");
      return 1;
    }
    const std::string_view text = csvInput.text();
    dravik::CsvReader reader(text, ',', csvPath);
    dravik::CsvPosition first;
    time("csv count", [&] {
      reader.readHeader();
      first = reader.position();
      csvCases = reader.countRecords();
    });
    time("csv count+index", [&] {
      reader.seek(first);
      dravik::CsvRecordIndex index(text);
      reader.countRecords(&index);
      indexBytes = index.memoryBytes();
    });
    const int columns = reader.fieldCount();
    time("csv split", [&] {
      reader.seek(first);
      while (reader.next([&](int, std::string_view f) {
        touched += (f.empty() ? 0 : static_cast<unsigned char>(f[0])) + f.size();
      })) {
      }
    });
    std::vector<dravik::InferredKind> kinds;
    time("csv split+infer", [&] {
      std::vector<dravik::KindAccumulator> columnsSeen(static_cast<std::size_t>(columns));
      reader.seek(first);
      while (reader.next([&](int k, std::string_view f) {
        if (!f.empty()) columnsSeen[static_cast<std::size_t>(k)].add(f);
      })) {
      }
      kinds.clear();
      for (const auto& c : columnsSeen) kinds.push_back(c.result());
    });
    time("csv split+code", [&] {
      std::vector<std::int32_t> counts;
      std::vector<dravik::LevelCodes> levels;
      for (const auto& kind : kinds) {
        counts.push_back(kind.kind == dravik::VariableKind::Numeric       ? 1
                         : kind.kind == dravik::VariableKind::Categorical ? 2
                                                                          : 0);
        levels.emplace_back(kind.levels);
      }
      dravik::CaseStore store(counts, static_cast<std::int32_t>(csvCases));
      reader.seek(first);
      std::int32_t i = 0;
      while (reader.next([&](int k, std::string_view f) {
        dravik::StoredVariable& var = store.variable(k);
        if (var.kind == dravik::VariableKind::Numeric) {
          if (dravik::parseReal(f, var.values[i]) != dravik::NumberStatus::Ok) var.values[i] = 0;
        } else if (var.kind == dravik::VariableKind::Categorical) {
          var.codes[i] = static_cast<std::uint8_t>(levels[static_cast<std::size_t>(k)].code(f));
        }
      })) {
        ++i;
      }
      touched += static_cast<std::uint64_t>(i);
    });
    // The same two passes, the first keeping each case's number among its
    // column's distinct texts, so that the second codes the categorical
    // columns from those numbers instead of looking their texts up.
    std::vector<std::vector<std::uint16_t>> numbers;
    std::vector<std::vector<std::int32_t>> codesByNumber;
    time("csv split+infer, numbered", [&] {
      std::vector<dravik::KindAccumulator> columnsSeen(static_cast<std::size_t>(columns));
      numbers.assign(static_cast<std::size_t>(columns),
                     std::vector<std::uint16_t>(static_cast<std::size_t>(csvCases)));
      reader.seek(first);
      std::size_t i = 0;
      while (reader.next([&](int k, std::string_view f) {
        if (f.empty()) return;
        const std::int64_t n = columnsSeen[static_cast<std::size_t>(k)].addNumbered(f);
        numbers[static_cast<std::size_t>(k)][i] = static_cast<std::uint16_t>(n < 0 ? 0 : n);
      })) {
        ++i;
      }
      codesByNumber.clear();
      for (const auto& c : columnsSeen) codesByNumber.push_back(c.codesOfDistinct());
    });
    time("csv split+code, numbered", [&] {
      std::vector<std::int32_t> counts;
      for (const auto& kind : kinds)
        counts.push_back(kind.kind == dravik::VariableKind::Numeric       ? 1
                         : kind.kind == dravik::VariableKind::Categorical ? 2
                                                                          : 0);
      dravik::CaseStore store(counts, static_cast<std::int32_t>(csvCases));
      reader.seek(first);
      std::int32_t i = 0;
      while (reader.next([&](int k, std::string_view f) {
        dravik::StoredVariable& var = store.variable(k);
        if (var.kind == dravik::VariableKind::Numeric &&
            dravik::parseReal(f, var.values[i]) != dravik::NumberStatus::Ok)
          var.values[i] = 0;
      })) {
        ++i;
      }
      for (int k = 0; k < columns; ++k) {
        dravik::StoredVariable& var = store.variable(k);
        if (var.kind != dravik::VariableKind::Categorical) continue;
        const std::vector<std::uint16_t>& n = numbers[static_cast<std::size_t>(k)];
        const std::vector<std::int32_t>& code = codesByNumber[static_cast<std::size_t>(k)];
        for (std::size_t c = 0; c < n.size(); ++c)
          var.codes[c] = static_cast<std::uint8_t>(code[n[c]]);
      }
      touched += static_cast<std::uint64_t>(i);
    });
    if (r == 0) {
      std::printf("CSV kinds inferred:");
      for (const auto& kind : kinds)
        std::printf(" %s(%zu)", dravik::kindName(kind.kind), kind.levels.size());
      std::printf("\n");
    }
  }

  std::printf("cases: sectioned %lld, CSV %lld; index of record positions %zu bytes\n",
              static_cast<long long>(sectionedCases), static_cast<long long>(csvCases), indexBytes);
  std::printf("%-24s %10s   (median of %d)\n", "stage", "ms", repeats);
  double sectionedRead = 0;
  double csvRead = 0;
  double csvNumbered = 0;
  double sectionedSplit = 0;
  double csvSplit = 0;
  for (const auto& [name, times] : stages) {
    const double ms = 1000 * median(times);
    std::printf("%-24s %10.1f\n", name.c_str(), ms);
    if (name == "sectioned load" || name == "sectioned count" || name == "sectioned split+parse")
      sectionedRead += ms;
    if (name == "csv load" || name == "csv split+infer, numbered" ||
        name == "csv split+code, numbered")
      csvNumbered += ms;
    if (name == "csv load" || name == "csv split+infer" || name == "csv split+code") csvRead += ms;
    if (name == "sectioned split") sectionedSplit = ms;
    if (name == "csv split") csvSplit = ms;
  }
  std::printf("split alone: CSV / sectioned = %.2f\n", csvSplit / sectionedSplit);
  std::printf(
      "read (sectioned: load + count + split+parse; CSV: load + split+infer + split+code):\n"
      "  sectioned %.1f ms, CSV %.1f ms, CSV / sectioned = %.2f\n"
      "  CSV with the distinct texts numbered %.1f ms, CSV / sectioned = %.2f\n",
      sectionedRead, csvRead, csvRead / sectionedRead, csvNumbered, csvNumbered / sectionedRead);
  std::fprintf(stderr, "(%llu)\n", static_cast<unsigned long long>(touched % 10));
  return 0;
}
