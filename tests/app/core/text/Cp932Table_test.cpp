// The code page 932 codec against one committed table (tests/data/cp932_table.txt),
// the same on every system: Linux converts through iconv, Windows through its
// own code page functions, and both must give these bytes. The table holds a
// hash per block of cases: every single byte, every lead byte with every
// second byte, every BMP character (and the surrogate code points, as the
// ill-formed UTF-8 they make), and fixed pseudo-random strings both ways.
// A block that differs is printed case by case, to compare with the other
// system's output. To write the table anew (after a deliberate change, from
// the Linux build): DRAVIK_CP932_TABLE_OUT=FILE app_tests --gtest_filter='Cp932Table.*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/text/TextCodec.h"
#include "tests/support/TempDir.h"

namespace {

struct Block {
  std::string name;
  std::vector<std::string> inputs;
};

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += digits[b >> 4];
    text += digits[b & 0x0F];
  }
  return text;
}

// What the decoder makes of `bytes`: the text, or where and why it failed.
std::string decoded(const std::string& bytes) {
  const dravik::DecodedText d = dravik::decodeInput(bytes);
  if (d.valid) return "ok " + hex(d.text);
  return "invalid at " + std::to_string(d.errorOffset) + (d.truncated ? " cut " : " ") +
         hex(d.invalidBytes) + " after " + hex(d.text);
}

std::string encoded(const std::string& utf8) {
  dravik::Cp932Encoder encoder;
  std::string out;
  encoder.append(out, utf8);
  return hex(out);
}

// FNV-1a, 64 bits, over the results with a separator after each.
std::string hashOf(const std::vector<std::string>& results) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (const std::string& r : results) {
    for (const char c : r) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    h = (h ^ 0x0A) * 0x100000001B3ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(h));
  return text;
}

std::string utf8Of(std::uint32_t cp) {  // also for surrogate code points, as their 3-byte form
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// splitmix64: the same numbers from every standard library.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

bool isLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Every case of the table, in blocks, with the function that runs a case.
std::vector<std::pair<Block, std::function<std::string(const std::string&)>>> cases() {
  std::vector<std::pair<Block, std::function<std::string(const std::string&)>>> all;
  Block single{"decode single bytes", {}};
  for (unsigned b = 0; b < 0x100; ++b)
    single.inputs.push_back(std::string(1, static_cast<char>(b)));
  all.push_back({single, decoded});
  for (unsigned lead = 0x80; lead < 0x100; ++lead) {
    if (!isLead(lead)) continue;
    char name[32];
    std::snprintf(name, sizeof name, "decode lead byte %02X", lead);
    Block pairs{name, {}};
    for (unsigned trail = 0; trail < 0x100; ++trail)
      pairs.inputs.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    all.push_back({pairs, decoded});
  }
  for (std::uint32_t first = 0; first < 0x10000; first += 0x400) {
    char name[40];
    std::snprintf(name, sizeof name, "encode U+%04X-U+%04X", first, first + 0x3FF);
    Block chars{name, {}};
    for (std::uint32_t cp = first; cp < first + 0x400; ++cp) chars.inputs.push_back(utf8Of(cp));
    all.push_back({chars, encoded});
  }
  Random random{932};
  for (int b = 0; b < 8; ++b) {
    // Byte strings shaped like code page 932 text: ASCII, single bytes of
    // every value, lead bytes with a trail byte of every value, a lead byte last.
    Block bytes{"decode random strings " + std::to_string(b), {}};
    for (int k = 0; k < 256; ++k) {
      std::string s;
      const std::uint32_t length = 1 + random.below(24);
      for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint32_t kind = random.below(4);
        if (kind == 0) {
          s += static_cast<char>(0x20 + random.below(0x5F));
        } else if (kind == 1) {
          s += static_cast<char>(random.below(0x100));
        } else {
          const std::uint32_t lead = random.below(60);
          s += static_cast<char>(lead < 31 ? 0x81 + lead : 0xE0 + (lead - 31));
          if (kind == 2 || i + 1 < length) s += static_cast<char>(0x40 + random.below(0xBD));
        }
      }
      bytes.inputs.push_back(s);
    }
    all.push_back({bytes, decoded});
    // UTF-8 strings with every kind of character, and stray bytes.
    Block text{"encode random strings " + std::to_string(b), {}};
    for (int k = 0; k < 256; ++k) {
      std::string s;
      const std::uint32_t length = 1 + random.below(24);
      for (std::uint32_t i = 0; i < length; ++i) {
        switch (random.below(5)) {
          case 0:
            s += static_cast<char>(0x20 + random.below(0x5F));
            break;
          case 1:
            s += utf8Of(0x3000 + random.below(0x7000));
            break;  // CJK and kana
          case 2:
            s += utf8Of(0x80 + random.below(0xFF80));
            break;  // any BMP character
          case 3:
            s += utf8Of(0x10000 + random.below(0x100000));
            break;
          default:
            s += static_cast<char>(0x80 + random.below(0x80));
            break;
        }
      }
      text.inputs.push_back(s);
    }
    all.push_back({text, encoded});
  }
  return all;
}

TEST(Cp932Table, EveryCaseGivesTheCommittedBytes) {
  struct Computed {
    std::string name;
    std::vector<std::string> inputs;
    std::vector<std::string> results;
    std::string hash;
  };
  std::vector<Computed> computed;
  std::ostringstream table;
  table << "# The code page 932 codec: one FNV-1a hash per block of cases\n"
           "# (tests/app/core/Cp932Table_test.cpp), from the Linux build.\n";
  for (const auto& [block, run] : cases()) {
    Computed c{block.name, block.inputs, {}, {}};
    for (const std::string& input : block.inputs) c.results.push_back(run(input));
    c.hash = hashOf(c.results);
    table << c.name << ": " << c.hash << '\n';
    computed.push_back(std::move(c));
  }
  if (const char* out = std::getenv("DRAVIK_CP932_TABLE_OUT"))
    testsupport::writeBytes(out, table.str());

  std::map<std::string, std::string> expected;
  std::ifstream in(std::string(TEST_DATA_DIR) + "/cp932_table.txt", std::ios::binary);
  ASSERT_TRUE(in) << "cannot read tests/data/cp932_table.txt";
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t colon = line.rfind(": ");
    expected[line.substr(0, colon)] = line.substr(colon + 2);
  }
  EXPECT_EQ(expected.size(), computed.size());
  for (const Computed& c : computed) {
    const auto want = expected.find(c.name);
    if (want != expected.end() && want->second == c.hash) continue;
    std::ostringstream detail;
    for (std::size_t k = 0; k < c.results.size(); ++k)
      detail << hex(c.inputs[k]) << " -> " << c.results[k] << '\n';
    ADD_FAILURE() << c.name << ": hash " << c.hash << ", the table has "
                  << (want == expected.end() ? std::string("no line for it") : want->second)
                  << "; the cases:\n"
                  << detail.str();
  }
}

}  // namespace
