// Fuzz target: the input decoder (code page 932 and the byte-order-mark forms)
// and the code page 932 encoder of the report.
//
// Properties: decoding never fails other than by reporting invalid bytes; what
// it returns is well-formed UTF-8; text decoded from code page 932 encodes back
// to bytes that decode to the same text; encoding any UTF-8 text keeps one
// character per character ("?" for those code page 932 cannot hold; the tag
// characters are left out), and
// counts each "?" it writes for a character as replaced.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/core/text/TextCodec.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "codec property broken: %s\n", what);
  std::abort();
}

// The tag characters U+E0000 to U+E007F (invisible language tags) in UTF-8
// text: the encoder leaves them out, as iconv does, without a "?".
std::size_t tagCharacters(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < utf8.size(); ++i)
    if (utf8.compare(i, 3, "\xF3\xA0\x80") == 0 || utf8.compare(i, 3, "\xF3\xA0\x81") == 0) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  static dravik::Cp932Encoder encoder;

  const dravik::DecodedText decoded = dravik::decodeInput(bytes);
  if (!dravik::isValidUtf8(decoded.text)) fail("decoded text is not UTF-8");
  if (!decoded.valid && decoded.errorOffset > size) fail("error offset beyond the input");

  if (decoded.valid && decoded.encoding == dravik::TextEncoding::Cp932) {
    std::string again;
    encoder.append(again, decoded.text);
    const dravik::DecodedText round = dravik::decodeInput(again);
    if (!round.valid || round.text != decoded.text) fail("code page 932 round trip");
  }

  if (dravik::isValidUtf8(bytes)) {
    std::string encoded;
    encoder.forgetReplaced();
    encoder.append(encoded, bytes);
    // Every "?" that is not the input's own stands for a character counted
    // as replaced.
    const auto questionMarks = [](const std::string& s) {
      return static_cast<std::int64_t>(std::count(s.begin(), s.end(), '?'));
    };
    if (questionMarks(encoded) != questionMarks(bytes) + encoder.replaced().count)
      fail("the replaced characters are not counted one for one");
    // A leading byte-order mark would select another encoding; the report
    // never writes one, so compare from the first character on.
    const dravik::DecodedText back = dravik::decodeInput(encoded);
    if (!back.valid) fail("encoder wrote bytes its decoder refuses");
    if (back.encoding == dravik::TextEncoding::Cp932 &&
        dravik::utf8Length(back.text) != dravik::utf8Length(bytes) - tagCharacters(bytes))
      fail("encoder changed the number of characters");
  }
  return 0;
}
