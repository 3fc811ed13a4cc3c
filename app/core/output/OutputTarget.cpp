#include "app/core/output/OutputTarget.h"

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "app/core/platform/PlatformFile.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;

// The name that `path` leads to through symbolic links, also where the last
// link points at a name that does not exist yet. An existing file is named by
// its full resolved path (realpath also follows the system's own links, such
// as /dev/stdout to an open file).
fs::path followLinks(const fs::path& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (!ec) return real;
  fs::path p = path;
  for (int hop = 0; hop < 40; ++hop) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;
}

// The name of a temporary file beside `target` is ".NAME.XXXXXX": NAME is cut
// so that the whole fits into a file name whatever the target's length, at a
// character boundary.
std::string temporaryStem(const fs::path& target) {
  std::string stem = pathText(target.filename());
  const std::size_t room = kMaxFileNameBytes - 8;
  if (stem.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return stem;
}

// The absolute name that `path` leads to through its links, "." and ".."
// resolved as far as the names exist.
fs::path nameReachedBy(const fs::path& path) {
  std::error_code ec;
  fs::path reached = followLinks(path);
  if (reached.is_relative()) reached = path.parent_path() / reached;
  const fs::path absolute = fs::absolute(reached, ec);
  if (ec) return reached.lexically_normal();
  const fs::path canonical = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : canonical;
}

}  // namespace

bool reachSameFile(const fs::path& path, const fs::path& other) {
  if (namesSameFile(path, other)) return true;
  std::error_code ec;
  if (fs::exists(path, ec) && fs::exists(other, ec)) return false;
  return nameReachedBy(path) == nameReachedBy(other);
}

OutputTarget::OutputTarget(const RunFile& role, fs::path path)
    : role_(&role), path_(std::move(path)) {}

OutputTarget::~OutputTarget() { removeTemporary(); }

void OutputTarget::fail(const char* action, int err) const {
  raiseFileError(*role_, fileFailureText(*role_, action, path_, errorText(err)));
}

void OutputTarget::claim() {
  // A name that ends in a separator names a folder, whatever stands there.
  if (path_.filename().empty()) fail("create", EISDIR);
  resolved_ = followLinks(path_);
  PathKind kind = PathKind::Missing;
  if (pathKind(resolved_, kind) != 0) fail("create", errno);
  switch (kind) {
    case PathKind::Missing:
      refuseUnwritableFolder();
      return;
    case PathKind::Directory:
      fail("replace", EISDIR);
    case PathKind::Other:
      if (role_->writtenByName)
        raiseFileError(*role_, fileFailureText(*role_, "write", path_,
                                               "it is not a regular file but a device, a FIFO or "
                                               "a socket; give the name of a file"));
      inPlace_ = true;
      return;
    case PathKind::Regular:
      break;
  }
  refuseUnwritableFolder();
  existed_ = true;
  // The file at the name is locked, and the name checked to still lead to
  // the locked file: a run that replaced it meanwhile left its lock on the
  // file it replaced.
  for (int attempt = 0; attempt < 100; ++attempt) {
    FileHandle held(openFileForClaim(resolved_));
    if (!held.isOpen()) {
      if (errno == EBUSY) raiseFileError(*role_, busyRefusal(*role_, path_, true));
      if (errno == ENOENT) {
        existed_ = false;  // removed meanwhile: a new name
        return;
      }
      // Not to be opened, not even to be read: the rename may still replace
      // it, as the folder decides; there is nothing to lock.
      return;
    }
    const int locked = lockFileExclusive(held.get());
    if (locked > 0) raiseFileError(*role_, busyRefusal(*role_, path_, false));
    if (locked < 0) {
      if (!dravik::locksUnsupported(errno)) fail("lock", errno);
      locksUnsupported_ = true;
    }
    FileHandle again(openFileForClaim(resolved_));
    if (!again.isOpen() || sameFile(held.get(), again.get())) {
      held_ = std::move(held);
      return;
    }
  }
  raiseFileError(*role_, busyRefusal(*role_, path_, false));
}

// The folder is where the new content is written before it replaces the
// target: a file is created and removed there now, so that a folder that is
// missing, no folder or not writable refuses the run before it starts, in the
// words open() would use after it.
void OutputTarget::refuseUnwritableFolder() const {
  const fs::path folder = resolved_.has_parent_path() ? resolved_.parent_path() : fs::path(".");
  // Named apart from the temporary file of the new content (".NAME.XXXXXX").
  fs::path created;
  const int fd = createTemporaryFile(folder, "dravik-folder-check", created);
  if (fd < 0)
    raiseFileError(*role_, fileFailureText(*role_, "create", path_,
                                           "a temporary file in its folder cannot be created: " +
                                               errorText(errno)));
  noteTemporaryFile(created);
  static_cast<void>(closeFile(fd));
  removeFile(created);
  forgetTemporaryFile(created);
}

bool OutputTarget::holds(int fd) const { return held_.isOpen() && sameFile(held_.get(), fd); }

int OutputTarget::open() {
  if (inPlace_) {
    // Written as it is, neither emptied nor created: a device or a FIFO.
    out_ = FileHandle(openFileForReplacing(resolved_));
    if (!out_.isOpen()) fail("write", errno);
    return out_.get();
  }
  // The temporary file sits beside the file it replaces, so that the rename
  // stays on one file system and replaces it in one step.
  const fs::path folder = resolved_.has_parent_path() ? resolved_.parent_path() : fs::path(".");
  fs::path created;
  const int fd = createTemporaryFile(folder, temporaryStem(resolved_), created);
  if (fd < 0)
    raiseFileError(*role_, fileFailureText(*role_, "create", path_,
                                           "a temporary file in its folder cannot be created: " +
                                               errorText(errno)));
  out_ = FileHandle(fd);
  temporary_ = std::move(created);
  noteTemporaryFile(temporary_);
  if (held_.isOpen()) keepProtection(held_.get(), fd);
  return fd;
}

void OutputTarget::closeOutput() {
  if (const int err = out_.close(); err != 0) fail("write", err);
}

void OutputTarget::place() {
  if (const int err = out_.close(); err != 0) fail("write", err);
  if (beforePlacing_) beforePlacing_();
  if (inPlace_) return;
  if (!held_.isOpen() && existed_) {
    // Neither opened nor locked: replaced as it stands.
    if (replaceFile(temporary_, resolved_) != 0) fail("replace", errno);
  } else if (held_.isOpen()) {
    if (!replacesOpenFiles()) static_cast<void>(held_.close());
    if (replaceFile(temporary_, resolved_) != 0) fail("replace", errno);
  } else if (placeNewFile(temporary_, resolved_) != 0) {
    if (errno == EEXIST)
      raiseFileError(*role_, fileFailureText(*role_, "create", path_,
                                             "another run created a file of that name while "
                                             "this one ran; that file was left unchanged"));
    fail("create", errno);
  }
  forgetTemporaryFile(temporary_);
  temporary_.clear();
  static_cast<void>(held_.close());
}

void OutputTarget::removeTemporary() noexcept {
  static_cast<void>(out_.close());
  if (temporary_.empty()) return;
  removeFile(temporary_);
  forgetTemporaryFile(temporary_);
  temporary_.clear();
}

}  // namespace dravik
