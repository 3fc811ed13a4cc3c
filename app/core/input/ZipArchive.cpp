#include "app/core/input/ZipArchive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "app/core/input/InputError.h"
#include "app/core/platform/FileSeek.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/MessageText.h"

namespace dravik {

// The open file as minizip sees it: reads served from a buffer of 64 KiB, so
// that the many small reads of the directory cost no system call each.
struct ZipArchive::Source {
  static constexpr std::size_t kBufferBytes = std::size_t{64} << 10;

  int fd = -1;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  std::uint64_t bufferStart = 0;
  std::size_t bufferBytes = 0;
  int error = 0;  // errno of the first failed read or seek, 0 for none
  std::vector<char> buffer = std::vector<char>(kBufferBytes);

  ~Source() {
    if (fd >= 0) static_cast<void>(closeFile(fd));  // only read from: nothing to lose
  }

  // Reads from the file at `at` into `out`, as much as the file gives up to
  // `bytes`: the bytes read (fewer at the end of the file or after an error).
  std::size_t readAt(std::uint64_t at, char* out, std::size_t bytes) {
    if (seekFile(fd, static_cast<std::int64_t>(at)) < 0) {
      if (error == 0) error = errno;
      return 0;
    }
    std::size_t done = 0;
    while (done < bytes) {
      const std::int64_t got = readFile(fd, out + done, bytes - done);
      if (got < 0) {
        if (error == 0) error = errno;
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  std::size_t read(char* out, std::size_t bytes) {
    std::size_t done = 0;
    while (done < bytes && position < size) {
      if (position >= bufferStart && position < bufferStart + bufferBytes) {
        const std::size_t offset = static_cast<std::size_t>(position - bufferStart);
        const std::size_t n = std::min(bytes - done, bufferBytes - offset);
        std::memcpy(out + done, buffer.data() + offset, n);
        done += n;
        position += n;
        continue;
      }
      if (bytes - done >= kBufferBytes) {  // a large read goes past the buffer
        const std::size_t n = readAt(position, out + done, bytes - done);
        done += n;
        position += n;
        break;
      }
      bufferStart = position;
      bufferBytes = readAt(position, buffer.data(), kBufferBytes);
      if (bufferBytes == 0) break;
    }
    return done;
  }
};

namespace {

using Source = ZipArchive::Source;

// minizip's file functions over a Source: the name is never used, the Source
// is the stream. None of them raises: minizip is C.
voidpf ZCALLBACK openSource(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK readSource(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<uLong>(static_cast<Source*>(stream)->read(static_cast<char*>(buf), size));
}

uLong ZCALLBACK writeSource(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellSource(voidpf, voidpf stream) {
  return static_cast<Source*>(stream)->position;
}

long ZCALLBACK seekSource(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  Source& source = *static_cast<Source*>(stream);
  std::uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = source.position;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = source.size;
      break;
    default:
      return -1;
  }
  if (offset > UINT64_MAX - base) return -1;
  source.position = base + offset;
  return 0;
}

int ZCALLBACK closeSource(voidpf, voidpf) { return 0; }  // the Source owns the descriptor

int ZCALLBACK sourceError(voidpf, voidpf stream) {
  return static_cast<Source*>(stream)->error != 0 ? 1 : 0;
}

zlib_filefunc64_def fileFunctions(Source& source) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = openSource;
  functions.zread_file = readSource;
  functions.zwrite_file = writeSource;
  functions.ztell64_file = tellSource;
  functions.zseek64_file = seekSource;
  functions.zclose_file = closeSource;
  functions.zerror_file = sourceError;
  functions.opaque = &source;
  return functions;
}

// minizip's case-insensitive comparison of names (ASCII letters).
constexpr int kCaseInsensitive = 2;

// The first bytes of an OLE compound file: an Excel 97-2003 workbook (.xls), or
// an Office document encrypted with a password (the zip inside it encrypted).
constexpr unsigned char kCompoundFileSignature[8] = {0xD0, 0xCF, 0x11, 0xE0,
                                                     0xA1, 0xB1, 0x1A, 0xE1};

// Opens `path` into `source`: 0, or the errno of the failure (EISDIR for a
// directory, EFBIG for a file beyond maxBytes, ENODEV for no regular file).
int openSourceFile(const std::filesystem::path& path, std::uint64_t maxBytes, Source& source) {
  source.fd = openFileForReading(path);
  if (source.fd < 0) return errno;
  if (fileKind(source.fd, source.size) != FileKind::Regular) return ENODEV;
  if (source.size > maxBytes) return EFBIG;
  return 0;
}

std::string memberText(std::string_view name) { return "the part " + quotedText(name); }

}  // namespace

std::string byteCountText(std::uint64_t bytes) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  const std::string digits = std::to_string(bytes);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text + (bytes == 1 ? " byte" : " bytes");
}

ZipArchive::ZipArchive(std::filesystem::path path, std::uint64_t maxBytes)
    : path_(std::move(path)), maxBytes_(maxBytes), source_(std::make_unique<Source>()) {
  const int err = openSourceFile(path_, maxBytes_, *source_);
  if (err == EISDIR) fail("cannot open the file: it is a directory");
  if (err == EFBIG)
    fail("the file is larger than " + byteCountText(maxBytes_) +
         ", the most one run reads; split the cases over several files");
  if (err == ENODEV) fail("cannot read a workbook from a device or pipe: save it as a file");
  if (err != 0) fail("cannot open the file: " + errorText(err));

  unsigned char head[8] = {};
  const std::size_t headBytes = source_->read(reinterpret_cast<char*>(head), sizeof head);
  if (source_->error != 0) fail("cannot read the file: " + errorText(source_->error));
  source_->position = 0;
  if (headBytes == sizeof head &&
      std::memcmp(head, kCompoundFileSignature, sizeof kCompoundFileSignature) == 0)
    fail(
        "the file is an Excel 97-2003 workbook (.xls) or a workbook protected by a password, "
        "which are not read: save it as an Excel workbook (.xlsx) without a password");

  zlib_filefunc64_def functions = fileFunctions(*source_);
  zip_ = unzOpen2_64("", &functions);
  if (zip_ == nullptr) {
    if (source_->error != 0) fail("cannot read the file: " + errorText(source_->error));
    if (headBytes >= 2 && head[0] == 'P' && head[1] == 'K')
      fail("the file is damaged: its zip archive's directory cannot be read");
    fail("the file is not an Excel workbook (.xlsx): it is not a zip archive");
  }
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(zip_, &info) != UNZ_OK)
    fail("the file is damaged: its zip archive's directory cannot be read");
  if (info.number_entry > static_cast<ZPOS64_T>(kMaxZipMembers))
    fail("the zip archive has " + std::to_string(info.number_entry) + " members, more than the " +
         std::to_string(kMaxZipMembers) + " a workbook is read with");
}

ZipArchive::~ZipArchive() {
  if (zip_ == nullptr) return;
  closeCurrent();
  static_cast<void>(unzClose(zip_));  // only read from: nothing to lose
}

void ZipArchive::fail(const std::string& problem) const { throw InputError(path_, 0, problem); }

void ZipArchive::closeCurrent() {
  if (!memberOpen_) return;
  memberOpen_ = false;
  // A member left before its end: its check sum cannot be known, and is not asked for.
  static_cast<void>(unzCloseCurrentFile(zip_));
}

bool ZipArchive::has(std::string_view name) {
  closeCurrent();
  const std::string text(name);
  return unzLocateFile(zip_, text.c_str(), kCaseInsensitive) == UNZ_OK;
}

ZipArchive::Member ZipArchive::open(std::string_view name) {
  closeCurrent();
  const std::string text(name);
  if (unzLocateFile(zip_, text.c_str(), kCaseInsensitive) != UNZ_OK) {
    if (source_->error != 0) fail("cannot read the file: " + errorText(source_->error));
    fail("the workbook has no " + memberText(name));
  }
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    fail("the file is damaged: the zip archive's entry of " + memberText(name) + " cannot be read");
  // Refused before anything is unpacked: the size the directory declares is
  // the most minizip unpacks.
  if (info.uncompressed_size > maxBytes_)
    fail(memberText(name) + " of the workbook declares " + byteCountText(info.uncompressed_size) +
         " unpacked, more than the " + byteCountText(maxBytes_) + " one run reads");
  if ((info.flag & 1u) != 0)
    fail(memberText(name) + " of the workbook is encrypted: save the workbook without a password");
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
    fail(memberText(name) + " of the workbook is compressed by method " +
         std::to_string(info.compression_method) +
         ", which is not read (only stored and deflated parts are)");
  if (unzOpenCurrentFile(zip_) != UNZ_OK) {
    if (source_->error != 0) fail("cannot read the file: " + errorText(source_->error));
    fail("the file is damaged: " + memberText(name) + " cannot be opened in its zip archive");
  }
  memberOpen_ = true;
  ++openSerial_;
  return Member(*this, text, info.uncompressed_size, openSerial_);
}

ZipArchive::Member::Member(ZipArchive& archive, std::string name, std::uint64_t declared,
                           std::uint64_t serial)
    : archive_(&archive), name_(std::move(name)), declared_(declared), serial_(serial) {}

ZipArchive::Member::Member(Member&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      name_(std::move(other.name_)),
      declared_(other.declared_),
      serial_(other.serial_),
      unpacked_(other.unpacked_),
      done_(other.done_) {}

ZipArchive::Member::~Member() {
  if (archive_ != nullptr && !done_ && archive_->openSerial_ == serial_) archive_->closeCurrent();
}

void ZipArchive::Member::fail(const std::string& problem) const {
  if (archive_->openSerial_ == serial_) archive_->closeCurrent();
  throw InputError(archive_->path_, 0, problem);
}

std::size_t ZipArchive::Member::read(char* data, std::size_t size) {
  assert(archive_ != nullptr);  // never read after being moved from
  if (done_ || size == 0) return 0;
  // Another member opened since: minizip no longer reads this one.
  if (archive_->openSerial_ != serial_ || !archive_->memberOpen_)
    fail(memberText(name_) + " was read after another part was opened");
  constexpr std::size_t kMaxCall = std::size_t{1} << 30;  // minizip counts in unsigned int
  const int got =
      unzReadCurrentFile(archive_->zip_, data, static_cast<unsigned>(std::min(size, kMaxCall)));
  if (got < 0) {
    if (archive_->source_->error != 0)
      fail("cannot read the file: " + errorText(archive_->source_->error));
    fail("the file is damaged: " + memberText(name_) + " cannot be unpacked");
  }
  if (got == 0) {
    if (unpacked_ != declared_)
      fail("the file is damaged: " + memberText(name_) + " unpacks to " + byteCountText(unpacked_) +
           ", fewer than the " + byteCountText(declared_) + " it declares");
    archive_->memberOpen_ = false;
    const int closed = unzCloseCurrentFile(archive_->zip_);
    done_ = true;
    if (closed == UNZ_CRCERROR)
      fail("the file is damaged: " + memberText(name_) + " fails its check sum (CRC-32)");
    if (closed != UNZ_OK) fail("the file is damaged: " + memberText(name_) + " cannot be unpacked");
    return 0;
  }
  // The count of what was unpacked, held to the declared size (which the
  // bound holds) whatever the member's data says.
  unpacked_ += static_cast<std::uint64_t>(got);
  if (unpacked_ > declared_)
    fail("the file is damaged: " + memberText(name_) + " unpacks to more than the " +
         byteCountText(declared_) + " it declares");
  return static_cast<std::size_t>(got);
}

std::string ZipArchive::Member::readAll() {
  // Grown as the bytes arrive, not sized by the declaration alone: a member
  // that declares much and holds little takes only what it holds.
  constexpr std::size_t kFirstBytes = std::size_t{1} << 20;
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(declared_, kFirstBytes)) + 1,
                    '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const std::size_t got = read(bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace dravik
