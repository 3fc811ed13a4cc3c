// The CSV text a workbook's or statistics file's table is made into: read
// back by the CSV reader, every field comes back as it went in, and the text
// never grows past its bound.
#include "app/core/input/TableText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/input/CsvReader.h"
#include "app/core/input/InputError.h"

namespace {

std::vector<std::vector<std::string>> readBack(const std::string& text) {
  dravik::CsvReader reader(text, ',', "t.csv");
  std::vector<std::vector<std::string>> records{reader.readHeader()};
  for (;;) {
    std::vector<std::string> record;
    if (!reader.next([&](int, std::string_view field) { record.emplace_back(field); })) break;
    records.push_back(record);
  }
  return records;
}

TEST(TableText, FieldsComeBackAsTheyWentIn) {
  const std::vector<std::vector<std::string>> tables[] = {
      {{"id", "text"}, {"1", "a,b"}, {"2", "say \"hi\""}, {"3", "two\r\nlines"}, {"", ""}},
      // One column: an empty field is quoted, or its record would be an empty line.
      {{"only"}, {""}, {"x"}, {""}},
      {{"髙橋", "①"}, {" lead", "trail "}, {"\"", ","}},
  };
  for (const auto& table : tables) {
    dravik::TableText text("t.xlsx", static_cast<int>(table[0].size()), 1 << 20);
    for (const auto& record : table) {
      for (const std::string& field : record) text.field(field);
      text.endRecord();
    }
    EXPECT_EQ(readBack(text.take()), table);
  }
}

TEST(TableText, TheTextStaysWithinItsBound) {
  // "ab,cd\n" is 6 bytes: a bound of 12 takes it, each field checked with
  // room for the quotes it could need; a field that could take the text past
  // the bound is refused before it is added.
  dravik::TableText fits("t.xlsx", 2, 12);
  fits.field("ab");
  fits.field("cd");
  fits.endRecord();
  EXPECT_EQ(fits.take(), "ab,cd\n");
  dravik::TableText over("t.xlsx", 2, 12);
  over.field("ab");
  try {
    over.field("cdef");
    ADD_FAILURE() << "no error";
  } catch (const dravik::InputError& e) {
    EXPECT_EQ(std::string(e.what()),
              "t.xlsx: the file's table is more than the 12 bytes of text one run reads");
  }
}

}  // namespace
