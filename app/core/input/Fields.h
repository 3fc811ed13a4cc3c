// Fields of a line of the input data file.
#ifndef APP_CORE_INPUT_FIELDS_H
#define APP_CORE_INPUT_FIELDS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dravik {

/// The bytes that can start a field separator: blank, tab, comma, slash, and
/// E3, the first byte of the ideographic space U+3000 in UTF-8.
struct SeparatorStartBytes {
  bool starts[256];
  constexpr SeparatorStartBytes() : starts{} {
    starts[static_cast<unsigned char>(' ')] = true;
    starts[static_cast<unsigned char>('\t')] = true;
    starts[static_cast<unsigned char>(',')] = true;
    starts[static_cast<unsigned char>('/')] = true;
    starts[0xE3] = true;
  }
};
inline constexpr SeparatorStartBytes kSeparatorStartBytes{};

/// Byte length of the field separator at `line[i]`, or 0 when none starts
/// there. The separators are blank, tab, comma, slash and the ideographic space
/// U+3000 (three bytes of UTF-8). `line` is UTF-8, in which no byte of a
/// multi-byte character is an ASCII byte, so scanning byte by byte is safe.
inline std::size_t separatorLength(std::string_view line, std::size_t i) {
  const auto c = static_cast<unsigned char>(line[i]);
  if (!kSeparatorStartBytes.starts[c]) return 0;
  if (c != 0xE3) return 1;
  return i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0x80 &&
                 static_cast<unsigned char>(line[i + 2]) == 0x80
             ? 3
             : 0;
}

/// Calls onField(begin, end) with the byte range of each of the first
/// `maxFields` fields of `line`, in order: a field is a maximal run of
/// characters none of which is a separator. Returns how many were reported.
template <typename OnField>
int splitFields(std::string_view line, int maxFields, OnField&& onField) {
  const std::size_t n = line.size();
  std::size_t i = 0;
  int count = 0;
  while (count < maxFields) {
    std::size_t sep = 0;
    while (i < n && (sep = separatorLength(line, i)) != 0) i += sep;
    if (i == n) break;
    const std::size_t begin = i;
    while (i < n && separatorLength(line, i) == 0) ++i;
    onField(begin, i);
    ++count;
  }
  return count;
}

namespace detail {

/// Bits of the 64 bytes at p, bit k for byte k: the one-byte separators
/// (blank, tab, comma, slash), the line ends (CR, LF), and E3, which may begin
/// an ideographic space.
struct ChunkMasks {
  std::uint64_t separators = 0;
  std::uint64_t lineEnds = 0;
  std::uint64_t e3 = 0;
};

inline ChunkMasks chunkMasks(const char* p) {
  ChunkMasks m;
#if defined(__SSE2__)
  for (int b = 0; b < 4; ++b) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * b));
    const __m128i separators = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))));
    const __m128i lineEnds = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                          _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    const __m128i e3 = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE3)));
    const auto bits = [](__m128i x) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x)));
    };
    m.separators |= bits(separators) << (16 * b);
    m.lineEnds |= bits(lineEnds) << (16 * b);
    m.e3 |= bits(e3) << (16 * b);
  }
#else
  for (int k = 0; k < 64; ++k) {
    const auto c = static_cast<unsigned char>(p[k]);
    const std::uint64_t bit = std::uint64_t{1} << k;
    if (c == ' ' || c == '\t' || c == ',' || c == '/') m.separators |= bit;
    if (c == '\r' || c == '\n') m.lineEnds |= bit;
    if (c == 0xE3) m.e3 |= bit;
  }
#endif
  return m;
}

/// The rest of splitLineAt byte by byte, from byte `from` of the line that
/// starts at `begin`, for a line with a possible ideographic space.
template <typename OnField>
std::size_t splitRestOfLine(std::string_view text, std::size_t begin, std::size_t from,
                            bool inField, std::size_t fieldBegin, int count, int maxFields,
                            OnField& onField) {
  std::size_t end = from;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  const std::string_view line = text.substr(begin, end - begin);
  const std::size_t n = line.size();
  std::size_t i = from - begin;
  while (count < maxFields) {
    if (!inField) {
      std::size_t sep = 0;
      while (i < n && (sep = separatorLength(line, i)) != 0) i += sep;
      if (i == n) break;
      fieldBegin = i;
    }
    while (i < n && separatorLength(line, i) == 0) ++i;
    onField(fieldBegin, i);
    inField = false;
    ++count;
  }
  return end;
}

}  // namespace detail

/// Finds the end of the line that starts at byte `begin` of `text` (its first
/// CR or LF from there, or the end of the text) and calls onField(b, e) with
/// the byte ranges, within the line, of its first `maxFields` fields, as
/// splitFields would for that line: one scan finds both, 64 bytes at a time.
/// Returns the position of the line end.
template <typename OnField>
std::size_t splitLineAt(std::string_view text, std::size_t begin, int maxFields,
                        OnField&& onField) {
  const std::size_t n = text.size();
  std::size_t pos = begin;
  bool inField = false;
  std::size_t fieldBegin = 0;  // within the line
  int count = 0;
  for (;;) {
    const char* p = text.data() + pos;
    char padded[64];
    if (n - pos < 64) {
      // The end of the text reads as a line end.
      std::memcpy(padded, p, n - pos);
      std::memset(padded + (n - pos), '\n', 64 - (n - pos));
      p = padded;
    }
    const detail::ChunkMasks m = detail::chunkMasks(p);
    // The bytes of this chunk before the line end.
    const std::uint64_t inLine = m.lineEnds != 0 ? (m.lineEnds & (0 - m.lineEnds)) - 1 : ~0ull;
    if (count < maxFields) {
      if ((m.e3 & inLine) != 0)
        return detail::splitRestOfLine(text, begin, pos, inField, fieldBegin, count, maxFields,
                                       onField);
      // Fields are the runs of bytes between separators and the line end.
      const std::uint64_t boundaries = m.separators | m.lineEnds;
      const std::uint64_t fieldBytes = ~boundaries & inLine;
      int k = 0;
      while (count < maxFields) {
        if (!inField) {
          const std::uint64_t rest = k < 64 ? fieldBytes >> k : 0;
          if (rest == 0) break;
          k += std::countr_zero(rest);
          fieldBegin = pos + static_cast<std::size_t>(k) - begin;
          inField = true;
        }
        const std::uint64_t rest = k < 64 ? boundaries >> k : 0;
        if (rest == 0) break;  // the field goes on in the next chunk
        k += std::countr_zero(rest);
        onField(fieldBegin, pos + static_cast<std::size_t>(k) - begin);
        inField = false;
        ++count;
      }
    }
    if (m.lineEnds != 0) return pos + static_cast<std::size_t>(std::countr_zero(m.lineEnds));
    pos += 64;
  }
}

/// Field number `pos` (0-based) of the line `str`, or the empty text when the
/// line has `pos` or fewer fields (or `pos` is negative).
std::string_view SeekStr(std::string_view str, int pos);

}  // namespace dravik

#endif  // APP_CORE_INPUT_FIELDS_H
