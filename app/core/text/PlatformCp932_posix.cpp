#include "app/core/text/PlatformCp932.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "app/core/text/Utf8.h"

namespace dravik {

namespace {

const char* const kCp932 = "CP932";

iconv_t openConverter(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // glibc loads the converter from files and says EINVAL ("no such
    // converter") also when it could not open them. A descriptor that cannot
    // be had tells the system's own reason (too many open files, out of
    // memory), which is said as such.
    int err = errno;
    if (err == EINVAL) {
      const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (probe < 0 && errno != ENOENT && errno != EACCES) err = errno;
      if (probe >= 0) ::close(probe);
    }
    if (err != EINVAL)
      throw ConverterError(std::string("cannot open the code page 932 converter: ") +
                           std::strerror(err));
    throw ConverterError(std::string("code page 932 conversion is not available: iconv has no \"") +
                         kCp932 + "\" converter");
  }
  return cd;
}

}  // namespace

SystemCp932Decoder::SystemCp932Decoder() : state_(openConverter("UTF-8", kCp932)) {}

SystemCp932Decoder::~SystemCp932Decoder() { iconv_close(static_cast<iconv_t>(state_)); }

SystemCp932Decoder::Result SystemCp932Decoder::decode(std::string_view in, char* out) {
  char* inp = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* op = out;
  std::size_t outLeft = 3 * in.size();
  const std::size_t rc = iconv(static_cast<iconv_t>(state_), &inp, &inLeft, &op, &outLeft);
  const int err = errno;
  Result result;
  result.used = static_cast<std::size_t>(inp - in.data());
  result.produced = static_cast<std::size_t>(op - out);
  // EILSEQ: an invalid byte; EINVAL: the input ends inside a double-byte character.
  if (rc == static_cast<std::size_t>(-1) || inLeft != 0)
    result.status =
        rc == static_cast<std::size_t>(-1) && err == EINVAL ? Status::Truncated : Status::Invalid;
  return result;
}

SystemCp932Encoder::SystemCp932Encoder() : state_(openConverter(kCp932, "UTF-8")) {}

SystemCp932Encoder::~SystemCp932Encoder() { iconv_close(static_cast<iconv_t>(state_)); }

char* SystemCp932Encoder::encode(char* out, std::string_view utf8) {
  iconv_t cd = static_cast<iconv_t>(state_);
  // Code page 932 never needs more bytes than UTF-8 does, and "?" replaces at
  // least one byte.
  char* op = out;
  std::size_t outLeft = utf8.size();
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  while (inLeft > 0) {
    const std::size_t rc = iconv(cd, &in, &inLeft, &op, &outLeft);
    // The return code counts irreversible conversions and says nothing about
    // where iconv stopped: what is left of the input decides.
    if (inLeft == 0) break;
    static_cast<void>(rc);
    // Stopped at a character that code page 932 cannot hold, or at bytes that
    // are not well-formed UTF-8: one "?" for it, then go on after it.
    const std::size_t len = utf8SequenceLength(std::string_view(in, inLeft));
    const std::size_t skip = len == 0 ? 1 : len;
    replaced_.note(replacedCharacter(std::string_view(in, inLeft), len));
    *op++ = '?';
    --outLeft;
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  }
  return op;
}

}  // namespace dravik
