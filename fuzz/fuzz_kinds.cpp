// Fuzz target: the kinds file's reader (parseKindsFile) and the --kinds
// list's (parseKindsList), on any bytes.
//
// Properties: a file either parses or raises InputError naming it, never
// anything else and never a crash; what parses declares each variable once,
// a categorical one's levels distinct and only a categorical one with
// levels; and the file written back from it (kindsFileText) parses to the
// same declarations. The input, read as a list, parses or says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/input/InputError.h"
#include "app/core/input/KindDeclarations.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "kinds property broken: %s\n", what);
  std::abort();
}

// The declarations without the lines they were read from.
std::vector<dravik::KindDeclaration> withoutLines(std::vector<dravik::KindDeclaration> kinds) {
  for (dravik::KindDeclaration& kind : kinds) kind.line = 0;
  return kinds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    const dravik::KindDeclarations kinds = dravik::parseKindsFile(bytes, "kinds.csv");
    std::set<std::string> names;
    for (const dravik::KindDeclaration& kind : kinds.variables) {
      if (!names.insert(kind.variable).second) fail("a variable declared twice");
      if (kind.kind != dravik::VariableKind::Categorical && !kind.levels.empty())
        fail("levels of a variable that is not categorical");
      const std::set<std::string> levels(kind.levels.begin(), kind.levels.end());
      if (levels.size() != kind.levels.size()) fail("a level listed twice");
    }
    const dravik::KindDeclarations again =
        dravik::parseKindsFile(dravik::kindsFileText(kinds.variables), "again.csv");
    if (withoutLines(again.variables) != withoutLines(kinds.variables))
      fail("the file written back declares other kinds");
  } catch (const dravik::InputError& e) {
    if (std::string_view(e.what()).rfind("kinds.csv", 0) != 0)
      fail("an input error that does not name the file");
  }
  dravik::KindDeclarations list;
  const std::string problem = dravik::parseKindsList(bytes, list);
  if (problem.empty() == false && !list.variables.empty()) fail("a refused list filled in");
  return 0;
}
