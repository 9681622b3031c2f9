/*
 * Checks how work file names come from the names in a table's header. raw_name cuts a name out
 * between two commas, file_stem reduces it to its stem, and file_stems does this for a whole list,
 * adding a number to a stem already in use when told to keep the files apart. The list test also
 * runs file_stem on each name by itself, so the stem before a suffix, the suffix and the answer of
 * own_files have to agree.
 */
#include "staging/workfiles.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace velmaro {
namespace {

// Characters are removed before the cut to 20: the last case loses its two underscores, which
// leaves 23 digits, and the first 20 of them stay.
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
  // The counter is an int because a char could not reach 256; the cast then covers every byte
  // value, negative ones included where char is signed.
  for (int c = 0; c < 256; ++c) removed += removed_from_stem(static_cast<char>(c)) ? 1 : 0;
  EXPECT_EQ(removed, 30);
}

// The command line keeps the files of every variable apart, letter case
// aside; the dialogue keeps the stems its names give, shared or not.
TEST(FileStems, LaterSharedStemsGetTheLowestFreeSuffix) {
  // A suffix starts at 2 and is put on the name's own stem: with "Cu" and "cu2" taken, the name
  // "Cu2" clashes and becomes "Cu22".
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool keep_apart;
    std::vector<std::string> stems;
  };
  const std::string twenty = "ElementConcentration";  // 20 characters
  const Case cases[] = {
      {"distinct stems stay", {"Cu", "Pb", "Zn"}, true, {"Cu", "Pb", "Zn"}},
      {"the same stem after punctuation", {"Fe_2O3(%)", "Fe2O3", "Fe 2O3"}, true, {"Fe2O3", "Fe2O32", "Fe2O33"}},
      {"letter case aside", {"Cu", "Pb", "cu", "CU"}, true, {"Cu", "Pb", "cu2", "CU3"}},
      {"the combined file's stem", {"Results", "results", "RESULTS2"}, true, {"Results2", "results3", "RESULTS22"}},
      {"a stem that a suffix took", {"Cu", "cu", "Cu2"}, true, {"Cu", "cu2", "Cu22"}},
      {"names of punctuation only", {"?", "", "(%)"}, true, {"", "2", "3"}},
      {"cut to make room at 20 characters", {twenty + "_Cu", twenty + "_Pb"}, true,
       {twenty, "ElementConcentratio2"}},
      {"two digits take two characters", {"a", "A", "a", "A", "a", "A", "a", "A", "a", "A", "a"}, true,
       {"a", "A2", "a3", "A4", "a5", "A6", "a7", "A8", "a9", "A10", "a11"}},
      // A UTF-8 character that the digits would cut is dropped whole:
      // "ElementConcentrati" and e-acute (2 bytes) fill 20 bytes.
      {"a character kept whole", {"ElementConcentrati\xC3\xA9", "ElementConcentrati\xC3\xA9"}, true,
       {"ElementConcentrati\xC3\xA9", "ElementConcentrati2"}},
      {"the dialogue keeps shared stems", {"Fe_2O3", "Fe2O3", "Cu", "cu", "Results"}, false,
       {"Fe2O3", "Fe2O3", "Cu", "cu", "Results"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string_view> raw(c.names.begin(), c.names.end());
    const std::vector<FileStem> got = file_stems(raw, c.keep_apart);
    // The loop below indexes the expected stems by the result's positions, so a wrong count has to
    // end the test here.
    ASSERT_EQ(got.size(), c.stems.size());
    for (std::size_t j = 0; j < got.size(); ++j) {
      SCOPED_TRACE(c.names[j]);
      EXPECT_EQ(std::string(got[j].text, static_cast<std::size_t>(got[j].length)), c.stems[j]);
      char given[name_length];
      const int n = file_stem(c.names[j], given);
      EXPECT_EQ(std::string(got[j].given, static_cast<std::size_t>(got[j].given_length)),
                std::string(given, static_cast<std::size_t>(n)));
      // The suffix is nonzero exactly where the final stem differs from the given one, as for
      // "cu", which becomes "cu2".
      EXPECT_EQ(got[j].suffix != 0, c.stems[j] != std::string(given, static_cast<std::size_t>(n)));
      const OwnFiles f = own_files(got[j]);
      EXPECT_EQ(f.kept_apart, got[j].suffix != 0);
      if (f.kept_apart) {
        EXPECT_EQ(std::string(f.stem), c.stems[j]);
      }
    }
  }
}

TEST(RawName, IsTheTextBetweenCommas) {
  const std::string header = ",Cu,,\"Zn ppm\",Site,";
  // Comma positions count from 1, after a leading 0: name j lies between entries j - 1 and j. Name
  // 2 lies between 1 and 4, so it has 4 - 1 - 1 = 2 characters.
  const int ikoma[] = {0, 1, 4, 5, 14, 19};
  EXPECT_EQ(raw_name(header.data(), ikoma, 1), "");   // header begins with a comma
  EXPECT_EQ(raw_name(header.data(), ikoma, 2), "Cu");
  EXPECT_EQ(raw_name(header.data(), ikoma, 3), "");   // two adjacent commas
  EXPECT_EQ(raw_name(header.data(), ikoma, 4), "\"Zn ppm\"");
}

}  // namespace
}  // namespace velmaro
