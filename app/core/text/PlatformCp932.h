// The system's code page 932 converter: glibc iconv ("CP932", Microsoft's
// table) on Linux, the code page functions of Windows there. Both give the
// same bytes: the Windows side is held to what iconv does where the two
// tables differ (see PlatformCp932_windows.cpp), and a test compares both with one
// fixture over every character.
#ifndef APP_CORE_TEXT_PLATFORMCP932_H
#define APP_CORE_TEXT_PLATFORMCP932_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace dravik {

/// The code page 932 converter cannot be had: the system has none, or could not
/// load it (its reason, such as "Too many open files", is in what()).
class ConverterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Decodes stretches of code page 932 bytes into UTF-8.
class SystemCp932Decoder {
 public:
  /// Raises ConverterError when the system has no code page 932 converter.
  SystemCp932Decoder();
  ~SystemCp932Decoder();
  SystemCp932Decoder(const SystemCp932Decoder&) = delete;
  SystemCp932Decoder& operator=(const SystemCp932Decoder&) = delete;

  enum class Status { Ok, Invalid, Truncated };
  struct Result {
    Status status = Status::Ok;
    /// Ok: all of the input. Otherwise the offset of the character that could
    /// not be decoded (Truncated: a lead byte whose trail byte is missing at
    /// the end of the input).
    std::size_t used = 0;
    /// UTF-8 bytes written: the characters before `used`.
    std::size_t produced = 0;
  };

  /// Decodes `in`, written to `out`, which has room for 3 * in.size() bytes.
  Result decode(std::string_view in, char* out);

 private:
  void* state_;
};

/// The characters an encoder wrote as "?" because code page 932 cannot hold
/// them: how many, and the first of them (U+FFFD for a byte that is not part of
/// well-formed UTF-8).
struct ReplacedCharacters {
  std::int64_t count = 0;
  std::uint32_t first = 0;
  void note(std::uint32_t character) {
    if (count++ == 0) first = character;
  }
};

/// Encodes UTF-8 text into code page 932.
class SystemCp932Encoder {
 public:
  /// Raises ConverterError when the system has no code page 932 converter.
  SystemCp932Encoder();
  ~SystemCp932Encoder();
  SystemCp932Encoder(const SystemCp932Encoder&) = delete;
  SystemCp932Encoder& operator=(const SystemCp932Encoder&) = delete;

  /// Writes the code page 932 form of `utf8` at `out`, which has room for
  /// utf8.size() bytes, and returns its end. A character that code page 932
  /// cannot hold becomes one "?", and so does every byte that does not start a
  /// well-formed UTF-8 sequence.
  char* encode(char* out, std::string_view utf8);

  /// The characters written as "?" since the encoder was made or last told to
  /// forget them.
  const ReplacedCharacters& replaced() const { return replaced_; }
  void forgetReplaced() { replaced_ = ReplacedCharacters(); }

 private:
  void* state_;
  ReplacedCharacters replaced_;
};

}  // namespace dravik

#endif  // APP_CORE_TEXT_PLATFORMCP932_H
