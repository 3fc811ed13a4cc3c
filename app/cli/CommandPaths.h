// The paths of the batch command's operands: what is opened and what is shown.
#ifndef APP_CLI_COMMANDPATHS_H
#define APP_CLI_COMMANDPATHS_H

#include <filesystem>
#include <string>
#include <system_error>

namespace dravik {

/// The full path that the report's first line and the messages show for the
/// operand `argument`, as a file dialog would give it: absolute (a relative
/// operand is taken from the working folder), without "." components or
/// repeated separators, and with "dir/.." removed where that names the same
/// folder the system reaches. Nothing is normalized across a symbolic link: the
/// system resolves "link/.." to the parent of the link's target, so there the
/// path up to the link is replaced by the link's resolved target before ".."
/// is applied. A ".." after a component that is no folder (missing, a file, a
/// dangling link) is kept, with everything after it, so the path still fails
/// as the operand does. Opening the result opens the file the operand names,
/// and for operands without ".." after a link the text is the same as the
/// lexically normal absolute path. A path in the system's device namespace
/// (isNamespacePath: \\?\C:\..., \\.\NUL on Windows) or on a network share
/// (isNetworkPath: \\server\share\... on Windows) is returned as given.
///
/// Sets `error` and returns an empty path when the operand is relative and the
/// working folder cannot be found (removed while the command started).
std::filesystem::path shownPath(const std::string& argument, std::error_code& error);

}  // namespace dravik

#endif  // APP_CLI_COMMANDPATHS_H
