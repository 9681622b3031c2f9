#include "staging/workfiles.h"

#include <gtest/gtest.h>

#include <string>

namespace velmaro {
namespace {

TEST(FileStem, DropsBlanksAndPunctuationButKeepsSome) {
  struct Case {
    std::string raw;
    std::string stem;
  };
  const Case cases[] = {
      {"Cu", "Cu"},
      {"\"Zn ppm\"", "Znppm"},
      {"Fe_2O3(%)", "Fe2O3"},
      {"As-tot.", "Astot"},
      {"Mg'K~1", "Mg'K~1"},              // apostrophe and tilde stay
      {"a`b", "a`b"},                    // so does the grave accent
      {" !\"#$%&()*+,-./:;<=>?@[\\]^_{|}", ""},  // all 30 removed characters
      {"", ""},
      {"x\ty\x01\xe9", "x\ty\x01\xe9"},  // control characters and bytes above 127 stay
      {"A_very_long_element_name_here", "Averylongelementname"},  // cut to 20
      {"123456789_123456789_12345", "12345678912345678912"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    char ff[name_length];
    const int n = file_stem(c.raw, ff);
    EXPECT_EQ(std::string(ff, static_cast<std::size_t>(n)), c.stem);
  }
}

TEST(FileStem, RemovesExactlyThirtyCharacters) {
  int removed = 0;
  for (int c = 0; c < 256; ++c) removed += removed_from_stem(static_cast<char>(c)) ? 1 : 0;
  EXPECT_EQ(removed, 30);
}

TEST(RawName, IsTheTextBetweenCommas) {
  const std::string header = ",Cu,,\"Zn ppm\",Site,";
  const int ikoma[] = {0, 1, 4, 5, 14, 19};
  EXPECT_EQ(raw_name(header.data(), ikoma, 1), "");   // header begins with a comma
  EXPECT_EQ(raw_name(header.data(), ikoma, 2), "Cu");
  EXPECT_EQ(raw_name(header.data(), ikoma, 3), "");   // two adjacent commas
  EXPECT_EQ(raw_name(header.data(), ikoma, 4), "\"Zn ppm\"");
}

}  // namespace
}  // namespace velmaro
