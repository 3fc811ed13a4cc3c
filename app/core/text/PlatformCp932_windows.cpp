#include "app/core/text/PlatformCp932.h"

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/core/text/Utf8.h"

namespace dravik {

namespace {

constexpr UINT kCodePage932 = 932;

bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Single bytes that Windows decodes (0x80 as U+0080, 0xA0 and 0xFD-0xFF as the
// private-use characters U+F8F0-U+F8F3) and iconv rejects: they are invalid
// here too, and never written.
bool isUndefinedSingleByte(unsigned char b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

// Characters that iconv encodes and Windows, without best fit, does not: the
// second form Microsoft's table gives to a code page 932 character (the wave
// dash, double vertical line, em dash, minus sign, the cent, pound and not
// signs), and the yen sign and overline as the ASCII bytes that stand for them.
struct ExtraMapping {
  std::uint16_t character;
  unsigned char bytes[2];
};
constexpr ExtraMapping kExtraMappings[] = {
    {0x00A2, {0x81, 0x91}}, {0x00A3, {0x81, 0x92}}, {0x00A5, {0x5C, 0}},
    {0x00AC, {0x81, 0xCA}}, {0x2014, {0x81, 0x5C}}, {0x2016, {0x81, 0x61}},
    {0x203E, {0x7E, 0}},    {0x2212, {0x81, 0x7C}}, {0x301C, {0x81, 0x60}},
};

void requireCodePage() {
  if (!IsValidCodePage(kCodePage932))
    throw ConverterError("code page 932 conversion is not available: Windows has no code page 932");
}

char* putUtf8(char* out, std::uint32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {  // code page 932 decodes to the BMP only
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace

SystemCp932Decoder::SystemCp932Decoder() : state_(nullptr) { requireCodePage(); }

SystemCp932Decoder::~SystemCp932Decoder() = default;

SystemCp932Decoder::Result SystemCp932Decoder::decode(std::string_view in, char* out) {
  const auto* data = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  // The whole characters before the first byte iconv would stop at by its
  // shape alone: an undefined single byte, or a lead byte at the very end.
  Result result;
  std::size_t limit = 0;
  while (limit < n) {
    const unsigned char b = data[limit];
    if (isLeadByte(b)) {
      if (limit + 1 == n) {
        result.status = Status::Truncated;
        break;
      }
      limit += 2;
    } else if (isUndefinedSingleByte(b)) {
      result.status = Status::Invalid;
      break;
    } else {
      ++limit;
    }
  }
  std::wstring wide(limit, L'\0');
  int count = 0;
  if (limit > 0)
    count = MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, in.data(),
                                static_cast<int>(limit), wide.data(), static_cast<int>(limit));
  if (limit > 0 && count == 0) {
    // A pair that code page 932 does not define: character by character up
    // to it, for its offset and the text before it.
    char* op = out;
    std::size_t i = 0;
    while (i < limit) {
      const int len = isLeadByte(data[i]) ? 2 : 1;
      wchar_t c[2];
      if (MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, in.data() + i, len, c, 2) != 1)
        break;
      op = putUtf8(op, static_cast<std::uint16_t>(c[0]));
      i += static_cast<std::size_t>(len);
    }
    result.status = Status::Invalid;
    result.used = i;
    result.produced = static_cast<std::size_t>(op - out);
    return result;
  }
  char* op = out;
  for (int k = 0; k < count; ++k) op = putUtf8(op, static_cast<std::uint16_t>(wide[k]));
  result.used = result.status == Status::Ok ? n : limit;
  result.produced = static_cast<std::size_t>(op - out);
  return result;
}

SystemCp932Encoder::SystemCp932Encoder() : state_(nullptr) { requireCodePage(); }

SystemCp932Encoder::~SystemCp932Encoder() = default;

char* SystemCp932Encoder::encode(char* out, std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t len = utf8SequenceLength(utf8.substr(i));
    if (len == 0) {  // not well-formed UTF-8: one "?" for the byte
      replaced_.note(replacedCharacter(utf8.substr(i), len));
      *out++ = '?';
      ++i;
      continue;
    }
    const std::uint32_t cp = utf8Value(utf8.substr(i), len);
    i += len;
    if (cp < 0x80) {
      *out++ = static_cast<char>(cp);
      continue;
    }
    // iconv drops the tag characters (language tags, invisible) without a "?".
    if (cp >= 0xE0000 && cp <= 0xE007F) continue;
    const ExtraMapping* extra = nullptr;
    for (const ExtraMapping& m : kExtraMappings)
      if (m.character == cp) extra = &m;
    if (extra != nullptr) {
      *out++ = static_cast<char>(extra->bytes[0]);
      if (extra->bytes[1] != 0) *out++ = static_cast<char>(extra->bytes[1]);
      continue;
    }
    char bytes[2];
    BOOL usedDefault = FALSE;
    const wchar_t c = static_cast<wchar_t>(cp);
    const int got = cp > 0xFFFF ? 0
                                : WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, &c, 1,
                                                      bytes, 2, nullptr, &usedDefault);
    if (got <= 0 || usedDefault ||
        (got == 1 && isUndefinedSingleByte(static_cast<unsigned char>(bytes[0])))) {
      replaced_.note(cp);
      *out++ = '?';
      continue;
    }
    for (int k = 0; k < got; ++k) *out++ = bytes[k];
  }
  return out;
}

}  // namespace dravik
