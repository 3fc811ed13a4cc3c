// Fuzz target: the SPSS and Stata file reader (StatFileReader, ReadStat
// underneath) on any bytes, as a .sav, .zsav or .dta by their first bytes.
//
// Properties: reading either succeeds or raises InputError naming the file,
// never anything else and never a crash; a file that reads delivers one cell
// per variable in every case, as many cases as it declares, each cell of a
// kind its variable can have (no text of a numeric variable, no number of a
// string one), and its levels can be counted; and such a file converts, its
// table saved, and its model applied to it gives the same table. ReadStat itself is built by
// scripts/build-readstat without the fuzzer's coverage: the corpus (the
// survey fixtures) and the crashes the sanitizers see guide it.
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/input/InputError.h"
#include "app/core/input/StatFileReader.h"
#include "app/core/input/StatKinds.h"
#include "fuzz/TableRun.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "statistics-file property broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader takes a path: the input goes to a file of this process's own.
  static const std::filesystem::path path = std::filesystem::temp_directory_path() /
#ifdef _WIN32
                                            ("dravik-fuzz-statfile-" + std::to_string(::_getpid()));
#else
                                            ("dravik-fuzz-statfile-" + std::to_string(::getpid()));
#endif
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  bool read = false;
  try {
    const dravik::StatFileReader reader(path);
    const auto& variables = reader.variables();
    std::vector<dravik::StatLevelCounter> counters;
    for (const dravik::StatVariable& v : variables) counters.emplace_back(v);
    std::int64_t cases = 0;
    reader.readCases([&](std::int32_t caseIndex, std::span<const dravik::StatCell> cells) {
      if (caseIndex != cases++) fail("cases out of order");
      if (cells.size() != variables.size()) fail("a case without one cell per variable");
      for (std::size_t k = 0; k < cells.size(); ++k) {
        const dravik::StatCell& cell = cells[k];
        if (cell.kind == dravik::StatCellKind::Text &&
            (!variables[k].isString || cell.text.empty()))
          fail("a text cell of a numeric variable, or an empty one");
        if (cell.kind == dravik::StatCellKind::Number && variables[k].isString)
          fail("a number cell of a string variable");
        counters[k].add(cell);
      }
    });
    if (cases != reader.caseCount()) fail("a case count other than the one declared");
    for (const dravik::StatLevelCounter& counter : counters)
      static_cast<void>(counter.levels(dravik::UserMissingLevels::Category));
    read = true;
  } catch (const dravik::InputError& e) {
    if (std::string(e.what()).rfind(path.filename().string() + ": ", 0) != 0)
      fail("an input error that does not name the file");
  }
  // A file the reader takes, through a whole run and its model.
  if (read) fuzzsupport::checkTableRun(path);
  return 0;
}
