// A file that a completed run replaces besides its report (the CSV table, the
// workbook, the model file): claimed before the run starts, written whole
// beside the file it replaces, and put in its place in one step.
#ifndef APP_CORE_OUTPUT_OUTPUTTARGET_H
#define APP_CORE_OUTPUT_OUTPUTTARGET_H

#include <filesystem>
#include <functional>

#include "app/core/output/OutputFiles.h"
#include "app/core/platform/FileOutput.h"

namespace dravik {

/// Whether `path` and `other` lead to one file: namesSameFile, and where one
/// of them does not exist yet, the same name once every symbolic link is
/// followed (a link to a name not yet created leads to that name), so that a
/// file saved at the one would replace the other. Devices, FIFOs and sockets
/// are never one file: each run writes them in place.
bool reachSameFile(const std::filesystem::path& path, const std::filesystem::path& other);

/// One output path of a run and what stands at it.
///
/// claim() looks at the path before the run, following symbolic links to the
/// file they name (the link stays; its target is replaced):
///  - a regular file is opened and locked, as the report is, so that another
///    run that writes it (as its report or as its table) is refused at once,
///    and this run is refused while another holds it; the lock lasts until
///    the new file has replaced it;
///  - a missing name is free; should another run create it meanwhile, this
///    run's file does not replace that one (place() fails instead);
///  - a device, a FIFO or a socket is written in place, without a temporary
///    file or a rename, where the role allows it (not the workbook, which is
///    written by name);
///  - a directory, or a name that ends in a separator, is refused;
///  - a folder that does not exist, or in which no file can be created, is
///    refused now, by creating and removing a temporary file there, rather
///    than after the run.
/// open() then gives the descriptor the new content goes to: a temporary file
/// beside the file to replace, with that file's permissions (and owner and
/// group where permitted), or the device. place() closes it, asks the hook
/// given to beforePlacing() (which may raise: an interrupt that came while the
/// file was written leaves the old file), and renames the temporary file over
/// the target. A temporary file is removed on every other
/// ending, when the object goes, and by a signal handler's removeNotedFiles().
///
/// Failures raise the role's error (raiseFileError), naming the path as the
/// user gave it.
class OutputTarget {
 public:
  OutputTarget(const RunFile& role, std::filesystem::path path);
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  void claim();
  int open();
  void place();
  /// What place() calls once the new content is closed, before it is put in
  /// place; a hook that raises leaves the target as it was.
  void beforePlacing(std::function<void()> hook) { beforePlacing_ = std::move(hook); }
  /// Whether the file claim() found and opened is the open file `fd`.
  bool holds(int fd) const;

  /// The file's role, for messages.
  const RunFile& role() const { return *role_; }
  /// The path as given, for messages.
  const std::filesystem::path& path() const { return path_; }
  /// The temporary file open() made (empty when the target is written in
  /// place), for writers that reopen it by name.
  const std::filesystem::path& temporaryPath() const { return temporary_; }
  /// Closes the descriptor open() gave, keeping the temporary file, for a
  /// writer that reopens it by name (Windows lets no second open share it).
  void closeOutput();
  /// Whether claim() found the file system without locks and went on.
  bool locksUnsupported() const { return locksUnsupported_; }

 private:
  [[noreturn]] void fail(const char* action, int err) const;
  void removeTemporary() noexcept;
  void refuseUnwritableFolder() const;

  const RunFile* role_;
  std::filesystem::path path_;
  std::filesystem::path resolved_;  // the file the links lead to
  bool inPlace_ = false;            // a device, a FIFO or a socket
  bool existed_ = false;            // a file stood at the target when it was claimed
  bool locksUnsupported_ = false;
  FileHandle held_;  // the claimed target, locked
  FileHandle out_;   // what open() gave
  std::filesystem::path temporary_;
  std::function<void()> beforePlacing_;
};

}  // namespace dravik

#endif  // APP_CORE_OUTPUT_OUTPUTTARGET_H
