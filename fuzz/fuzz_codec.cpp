// Fuzz target: the input decoder (code page 932 and the byte-order-mark forms)
// and the code page 932 encoder of the report.
//
// Properties: decoding never fails other than by reporting invalid bytes; what
// it returns is well-formed UTF-8; text decoded from code page 932 encodes back
// to bytes that decode to the same text; encoding any UTF-8 text keeps one
// character per character ("?" for those code page 932 cannot hold).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/TextCodec.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "codec property broken: %s\n", what);
  std::abort();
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
    encoder.append(encoded, bytes);
    // A leading byte-order mark would select another encoding; the report
    // never writes one, so compare from the first character on.
    const dravik::DecodedText back = dravik::decodeInput(encoded);
    if (!back.valid) fail("encoder wrote bytes its decoder refuses");
    if (back.encoding == dravik::TextEncoding::Cp932 &&
        dravik::utf8Length(back.text) != dravik::utf8Length(bytes))
      fail("encoder changed the number of characters");
  }
  return 0;
}
