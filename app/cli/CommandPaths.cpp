#include "app/cli/CommandPaths.h"

#include "app/core/platform/PlatformFile.h"

namespace dravik {

namespace fs = std::filesystem;

fs::path shownPath(const std::string& argument, std::error_code& error) {
  error.clear();
  const fs::path given = pathFromText(argument);
  // Windows takes such a path as it stands, and completes a UNC path from its
  // share; the library would read either as a relative one and put the
  // working folder's drive before it.
  if (isNamespacePath(given) || isNetworkPath(given)) return given;
  fs::path absolute = given;
  if (!given.is_absolute()) {
    // The working folder as the system knows it (getcwd: without links).
    const fs::path working = fs::current_path(error);
    if (error) return {};
    absolute = working / given;
  }

  fs::path out = absolute.root_path();
  bool keepDotDot = false;  // a ".." was kept: no later one may be applied as text
  fs::path last;
  for (const fs::path& part : absolute.relative_path()) {
    last = part;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      out /= part;
      continue;
    }
    if (keepDotDot) {
      out /= part;
      continue;
    }
    if (out == out.root_path()) continue;  // the parent of the root is the root
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(out, ec);
    if (!ec && fs::is_directory(status)) {
      out = out.parent_path();
    } else if (!ec && fs::is_symlink(status)) {
      const fs::path target = fs::canonical(out, ec);
      if (!ec && fs::is_directory(target, ec) && !ec) {
        out = target.parent_path();
      } else {
        out /= part;
        keepDotDot = true;
      }
    } else {
      out /= part;
      keepDotDot = true;
    }
  }
  // A path that ends in a separator, "." or ".." names a folder and keeps the
  // separator, as the lexically normal form does.
  if ((last.empty() || last == "." || last == "..") && !absolute.relative_path().empty() &&
      out != out.root_path())
    out /= "";
  // The root as written may be "/" after a drive taken from the working
  // folder ("C:/"); shown with the system's own separator, as the rest is.
  out.make_preferred();
  return out;
}

}  // namespace dravik
