#include "app/core/text/TextCodec.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "app/core/platform/LargeMemory.h"
#include "app/core/text/Bytes.h"
#include "app/core/text/PlatformCp932.h"
#include "app/core/text/Utf8.h"

namespace dravik {

namespace {

bool isCp932LeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A stretch of code page 932 text that goes to the converter in one call ends
// once this many ASCII bytes follow its last non-ASCII character: short ASCII
// gaps (separators, digits between Japanese words) ride along in the same call.
constexpr std::size_t kAsciiGap = 32;

// A stretch goes to the converter in pieces of at most this many bytes, so
// that its output fits a small buffer.
constexpr std::size_t kMaxStretch = std::size_t{1} << 16;

// Number of bytes of `text` that are not ASCII.
std::size_t nonAsciiCount(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // The high bits moved to the low bit of each byte, then the eight bytes
    // summed into the top one.
    count += static_cast<std::size_t>(
        (((word & 0x8080808080808080ull) >> 7) * 0x0101010101010101ull) >> 56);
  }
  for (; i < text.size(); ++i) count += static_cast<unsigned char>(text[i]) >> 7;
  return count;
}

// Decodes code page 932 bytes into UTF-8 in their own buffer; returns false,
// with nothing changed, when they are ASCII alone (their own UTF-8 form).
//
// A character never shrinks and grows by at most two bytes (a single-byte
// katakana becomes three bytes of UTF-8, a double-byte character at most
// three), so the bytes after the first non-ASCII one are moved up by twice the
// number of non-ASCII bytes and then decoded forward into place: what is
// written never reaches what is still to be read. The file needs no second
// buffer of its size; the converter sees the non-ASCII stretches only, through
// a small buffer of its own.
//
// When the bytes are not valid, result.text gets the text decoded before the
// first invalid byte and `bytes` is left in pieces.
bool decodeCp932(std::string& bytes, DecodedText& result) {
  const std::size_t n = bytes.size();
  const std::size_t first = asciiRunEnd(bytes, 0);
  if (first == n) return false;
  // Asked for by a failure's message only, but the bytes are overwritten as
  // they are decoded.
  const bool wellFormedUtf8 = isValidUtf8(bytes);
  // What UTF-8 would read at the first non-ASCII byte, kept before the bytes
  // are overwritten; dropped below when the bytes are not valid code page 932.
  if (wellFormedUtf8) {
    constexpr std::size_t kMostKept = 4096;
    std::size_t end = first;
    while (end < n && end - first < kMostKept) {
      const char c = bytes[end];
      if (c == ' ' || c == '\t' || c == ',' || c == '/' || c == '\r' || c == '\n') break;
      ++end;
    }
    // Whole characters: never end before a continuation byte.
    while (end < n && end > first && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    result.utf8ReadingOffset = first;
    result.utf8Reading.assign(bytes, first, end - first);
  }

  const std::size_t shift = 2 * nonAsciiCount(std::string_view(bytes).substr(first));
  if (bytes.capacity() < n + shift) {
    // A file with text that is not ASCII throughout: a larger buffer, with
    // huge pages for it.
    std::string grown;
    grown.reserve(n + shift);
    adviseHugePages(grown.data(), grown.capacity());
    grown.assign(bytes);
    bytes.swap(grown);
  }
  bytes.resize(n + shift);
  char* const d = bytes.data();
  std::memmove(d + first + shift, d + first, n - first);
  // The input byte k (k >= first) is now at src[k]; output goes to d[o].
  const char* const src = d + shift;
  const auto* const data = reinterpret_cast<const unsigned char*>(src);

  SystemCp932Decoder converter;
  std::unique_ptr<char[]> piece(new char[3 * kMaxStretch + 3]);
  std::size_t i = first;
  std::size_t o = first;
  while (i < n) {
    // ASCII run, moved as it is.
    std::size_t j = asciiRunEnd(src, n, i);
    std::memmove(d + o, src + i, j - i);
    o += j - i;
    if (j == n) break;
    i = j;
    // Non-ASCII stretch: a lead byte takes the next byte with it (a trail byte
    // may be in the ASCII range), so the stretch ends on a character boundary.
    // Short ASCII gaps (separators, digits between Japanese words) ride along.
    std::size_t end = i;
    while (j < n && end - i < kMaxStretch) {
      if (data[j] < 0x80) {
        if (j - end >= kAsciiGap) break;
        ++j;
      } else {
        j += isCp932LeadByte(data[j]) ? 2 : 1;
        if (j > n) j = n;
        end = j;
      }
    }
    const SystemCp932Decoder::Result got =
        converter.decode(std::string_view(src + i, end - i), piece.get());
    const std::size_t produced = got.produced;
    if (got.status != SystemCp932Decoder::Status::Ok) {
      // Not a complete, valid stretch: an invalid byte, or the file ends inside
      // a double-byte character. The bytes from i on are still in place.
      result.valid = false;
      result.errorOffset = i + got.used;
      result.truncated = got.status == SystemCp932Decoder::Status::Truncated;
      const std::size_t at = result.errorOffset;
      result.invalidBytes.assign(src + at, at + 1 < n && isCp932LeadByte(data[at]) ? 2 : 1);
      result.wellFormedUtf8 = wellFormedUtf8;
      result.utf8Reading.clear();
      result.text.assign(d, o);
      result.text.append(piece.get(), produced);
      return true;
    }
    std::memcpy(d + o, piece.get(), produced);
    o += produced;
    i = end;
  }
  bytes.resize(o);
  return true;
}

std::uint32_t readUnit(const unsigned char* p, int size, bool bigEndian) {
  std::uint32_t v = 0;
  for (int k = 0; k < size; ++k) {
    const unsigned char b = bigEndian ? p[k] : p[size - 1 - k];
    v = (v << 8) | b;
  }
  return v;
}

void fail(DecodedText& result, const std::string& bytes, std::size_t offset, std::size_t unit,
          bool truncated) {
  result.valid = false;
  result.errorOffset = offset;
  result.truncated = truncated;
  result.invalidBytes = bytes.substr(offset, unit);
}

// UTF-16 from `start`: surrogates must pair up (high then low).
void decodeUtf16(const std::string& bytes, std::size_t start, bool bigEndian, DecodedText& result) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::string& out = result.text;
  out.reserve(n - start);
  std::size_t i = start;
  while (i < n) {
    if (n - i < 2) return fail(result, bytes, i, 2, true);
    const std::uint32_t u = readUnit(data + i, 2, bigEndian);
    if (u >= 0xDC00 && u <= 0xDFFF) return fail(result, bytes, i, 2, false);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (n - i < 4) return fail(result, bytes, i, 4, true);
      const std::uint32_t low = readUnit(data + i + 2, 2, bigEndian);
      if (low < 0xDC00 || low > 0xDFFF) return fail(result, bytes, i, 4, false);
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      i += 4;
    } else {
      appendUtf8(out, u);
      i += 2;
    }
  }
}

// UTF-32 from `start`: every unit a scalar value (no surrogate, at most U+10FFFF).
void decodeUtf32(const std::string& bytes, std::size_t start, bool bigEndian, DecodedText& result) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::string& out = result.text;
  out.reserve(n - start);
  for (std::size_t i = start; i < n; i += 4) {
    if (n - i < 4) return fail(result, bytes, i, 4, true);
    const std::uint32_t u = readUnit(data + i, 4, bigEndian);
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return fail(result, bytes, i, 4, false);
    appendUtf8(out, u);
  }
}

bool startsWith(const std::string& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

const char* encodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Cp932:
      return "code page 932 (Shift-JIS)";
    case TextEncoding::Utf8:
      return "UTF-8";
    case TextEncoding::Utf16LE:
      return "UTF-16LE";
    case TextEncoding::Utf16BE:
      return "UTF-16BE";
    case TextEncoding::Utf32LE:
      return "UTF-32LE";
    case TextEncoding::Utf32BE:
      return "UTF-32BE";
  }
  return "?";
}

DecodedText decodeInput(std::string bytes) {
  using namespace std::string_view_literals;
  DecodedText result;
  if (startsWith(bytes, "\xEF\xBB\xBF"sv)) {
    result.encoding = TextEncoding::Utf8;
    std::string_view body(bytes);
    body.remove_prefix(3);
    std::size_t i = 0;
    while (i < body.size()) {
      const std::size_t len = utf8SequenceLength(body.substr(i));
      if (len == 0) {
        // Truncated: a text cut short at the end of the file, not a wrong byte.
        const bool truncated = utf8TruncatedAt(body, i);
        result.text.assign(body.substr(0, i));
        fail(result, bytes, i + 3, 1, truncated);
        return result;
      }
      i += len;
    }
    bytes.erase(0, 3);
    result.text = std::move(bytes);
  } else if (startsWith(bytes, "\xFF\xFE\x00\x00"sv)) {
    result.encoding = TextEncoding::Utf32LE;
    decodeUtf32(bytes, 4, false, result);
  } else if (startsWith(bytes, "\x00\x00\xFE\xFF"sv)) {
    result.encoding = TextEncoding::Utf32BE;
    decodeUtf32(bytes, 4, true, result);
  } else if (startsWith(bytes, "\xFF\xFE"sv)) {
    result.encoding = TextEncoding::Utf16LE;
    decodeUtf16(bytes, 2, false, result);
  } else if (startsWith(bytes, "\xFE\xFF"sv)) {
    result.encoding = TextEncoding::Utf16BE;
    decodeUtf16(bytes, 2, true, result);
  } else {
    result.encoding = TextEncoding::Cp932;
    static_cast<void>(decodeCp932(bytes, result));  // in place, or ASCII alone
    if (result.valid) result.text = std::move(bytes);
  }
  return result;
}

DecodedText decodeCp932Input(std::string bytes) {
  DecodedText result;
  result.encoding = TextEncoding::Cp932;
  static_cast<void>(decodeCp932(bytes, result));  // in place, or ASCII alone
  if (result.valid) result.text = std::move(bytes);
  return result;
}

Cp932Encoder::Cp932Encoder() : converter_(std::make_unique<SystemCp932Encoder>()) {}

Cp932Encoder::~Cp932Encoder() = default;

void Cp932Encoder::append(std::string& out, std::string_view utf8) {
  const std::size_t oldSize = out.size();
  out.resize(oldSize + utf8.size());
  char* const end = encode(out.data() + oldSize, utf8);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

char* Cp932Encoder::encode(char* out, std::string_view utf8) {
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = asciiRunEnd(utf8, i);
    copyBytes(out, utf8.data() + i, j - i);
    out += j - i;
    if (j == n) break;
    i = j;
    while (j < n && static_cast<unsigned char>(utf8[j]) >= 0x80) ++j;
    out = encodeNonAscii(out, utf8.substr(i, j - i));
    i = j;
  }
  return out;
}

const ReplacedCharacters& Cp932Encoder::replaced() const { return converter_->replaced(); }

void Cp932Encoder::forgetReplaced() { converter_->forgetReplaced(); }

char* Cp932Encoder::encodeNonAscii(char* out, std::string_view run) {
  return converter_->encode(out, run);
}

}  // namespace dravik
