/*
 * These tests check the reading of a table from its text to names, sites and values. Most of the
 * breadth comes from a round trip: make_data draws a data set, write_table lays it out in a given
 * Style, utf8_to encodes it, and expect_data compares what read_table returns with the texts it
 * started from. Fixed small tables cover the refusals, the user's choices and the descriptions of
 * what was passed over. Further tests hold the reading in two parts against the reading in one,
 * and the fast conversion of a cell against the full one. The last ones try the helpers for cells
 * and titles directly.
 */
#include "tables/read_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/fpenv.h"
#include "platform/worker.h"
#include "text/number.h"

namespace velmaro {
namespace {

// One data set, written in every layout, separator, decimal mark, quoting,
// encoding and line end; every reading must give its names, sites and the
// floats that the texts of its values convert to.
struct DataSet {
  // The names hold a blank and a micro sign, which is two bytes in UTF-8, one in Windows-1252 and
  // one unit in UTF-16, so a wrong encoding shows up in the comparison of names.
  std::vector<std::string> names{"Cu", "Pb total", "Zn \xC2\xB5g/g"};
  std::vector<std::string> sites;
  // A flat list: position p (from 0) of variable v at site i lies at (i * names + v) * 4 + p. With
  // three names, site 1, variable 2, position 3 is entry 23.
  std::vector<std::string> text;  // [site][variable][position], decimal points
};

// Keeps each value as text, not as a float, so that the expected number can later be converted
// from exactly what was written. The seed fixes the engine; the expectations come from the drawn
// texts themselves, so no test depends on particular numbers.
DataSet make_data(int nsites, unsigned seed) {
  DataSet d;
  std::mt19937 rnd(seed);
  std::uniform_int_distribution<int> mant(1, 99999);
  std::uniform_int_distribution<int> dec(0, 4);
  for (int i = 0; i < nsites; ++i) {
    // Every third site name is a bare number ("7", "10"), the others read like "S101", so a site
    // column must be kept as text even where its cells look like values.
    d.sites.push_back(i % 3 == 0 ? std::to_string(7 + i) : "S" + std::to_string(100 + i));
    for (std::size_t v = 0; v < d.names.size(); ++v)
      for (int p = 0; p < 4; ++p) {
        std::string t = std::to_string(mant(rnd));
        // At least one digit stays before the point: "57" with 4 decimals drawn is cut to k = 1
        // and becomes "5.7". With k = 0 the value stays a whole number.
        const int k = std::min<int>(dec(rnd), static_cast<int>(t.size()) - 1);
        if (k > 0) t.insert(t.size() - static_cast<std::size_t>(k), ".");
        if (p == 3 && i == 1) t = "-" + t;  // a negative value
        d.text.push_back(t);
      }
  }
  return d;
}

struct Style {
  Layout layout;
  char sep;
  char decimal;
  // True quotes every field. False still quotes a field that contains the separator, as
  // write_table's field does.
  bool quoted;
  Encoding encoding;
  std::string eol;
};

// Decodes the text to code points once, then writes them out in the encoding asked for. The two
// UTF-8 cases return the original bytes, with or without the byte order mark.
std::string utf8_to(std::string_view s, Encoding e) {
  // The data set's text holds ASCII and two-byte sequences only.
  std::vector<unsigned> cps;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) cps.push_back(c);
    else cps.push_back(((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3Fu));
  }
  std::string out;
  switch (e) {
    case Encoding::utf8: return std::string(s);
    case Encoding::utf8_bom: return "\xEF\xBB\xBF" + std::string(s);
    case Encoding::windows1252:
      // A code point goes out as the byte of the same number. That holds for ASCII and the micro
      // sign, but not for characters that Windows-1252 keeps at 0x80 to 0x9F; a name with one of
      // those would need a table here.
      for (const unsigned cp : cps) out += static_cast<char>(cp);
      return out;
    case Encoding::utf16le:
    case Encoding::utf16be:
      out = e == Encoding::utf16le ? "\xFF\xFE" : "\xFE\xFF";
      for (const unsigned cp : cps) {
        const char lo = static_cast<char>(cp & 0xFF);
        const char hi = static_cast<char>(cp >> 8);
        // The braces build a string of exactly two characters, so the zero high byte of an ASCII
        // character is kept and does not end the text.
        if (e == Encoding::utf16le) out += std::string{lo, hi};
        else out += std::string{hi, lo};
      }
      return out;
  }
  return out;
}

// Builds rows of finished fields in the layout asked for, joins them, and encodes the whole at the
// end. shuffle_seed matters to the long layout only; 0 keeps its rows in order.
std::string write_table(const DataSet& d, const Style& s, unsigned shuffle_seed = 0) {
  // Only values get the decimal comma; names, sites and labels are left alone. With comma as
  // separator too, "5,7" contains the separator and is quoted even in the unquoted style, which
  // keeps that combination readable. Quotes inside a field are not doubled, so the data must hold
  // none.
  const auto field = [&](std::string t, bool value) {
    if (value && s.decimal == ',') std::replace(t.begin(), t.end(), '.', ',');
    const bool need = s.quoted || t.find(s.sep) != std::string::npos;
    return need ? "\"" + t + "\"" : t;
  };
  std::vector<std::vector<std::string>> rows;
  const std::size_t nv = d.names.size();
  const auto at = [&](std::size_t i, std::size_t v, int p) { return d.text[(i * nv + v) * 4 + static_cast<std::size_t>(p)]; };
  static const char* tags[4] = {"S1A1", "S1A2", "S2A1", "S2A2"};
  // Here the order of a site's four rows is all that tells the position.
  if (s.layout == Layout::stacked) {
    std::vector<std::string> h;
    for (const auto& n : d.names) h.push_back(field(n, false));
    h.push_back(field("Site", false));
    h.push_back(field("Label", false));
    rows.push_back(h);
    for (std::size_t i = 0; i < d.sites.size(); ++i)
      for (int p = 0; p < 4; ++p) {
        std::vector<std::string> r;
        for (std::size_t v = 0; v < nv; ++v) r.push_back(field(at(i, v, p), true));
        r.push_back(field(d.sites[i], false));
        // Text in a column that is no variable: the comparison of names in expect_data fails if
        // Label is taken for one.
        r.push_back(field(std::string("note ") + tags[p], false));
        rows.push_back(r);
      }
  } else if (s.layout == Layout::wide) {
    std::vector<std::string> h{field("Site", false)};
    for (const auto& n : d.names)
      for (int p = 0; p < 4; ++p) h.push_back(field(n + "_" + tags[p], false));
    rows.push_back(h);
    for (std::size_t i = 0; i < d.sites.size(); ++i) {
      std::vector<std::string> r{field(d.sites[i], false)};
      for (std::size_t v = 0; v < nv; ++v)
        for (int p = 0; p < 4; ++p) r.push_back(field(at(i, v, p), true));
      rows.push_back(r);
    }
  } else {
    // The site stands between the two label columns, so it has to be found by its title and not by
    // being first.
    std::vector<std::string> h{field("Sample", false), field("Site", false), field("Rep", false)};
    for (const auto& n : d.names) h.push_back(field(n, false));
    rows.push_back(h);
    std::vector<std::vector<std::string>> body;
    for (std::size_t i = 0; i < d.sites.size(); ++i)
      for (int p = 0; p < 4; ++p) {
        // Positions 0 to 3 become A/1, A/2, B/1 and B/2: the sample changes after two rows, the
        // analysis with each row.
        std::vector<std::string> r{field(p < 2 ? "A" : "B", false), field(d.sites[i], false),
                                   field(p % 2 == 0 ? "1" : "2", false)};
        for (std::size_t v = 0; v < nv; ++v) r.push_back(field(at(i, v, p), true));
        body.push_back(r);
      }
    if (shuffle_seed != 0) {
      // Rows shuffled, but each site first met in its own order.
      std::mt19937 rnd(shuffle_seed);
      // The first four rows, those of the first site, stay at the top and the rest are mixed, so
      // the data set needs at least one site.
      std::shuffle(body.begin() + 4, body.end(), rnd);
    }
    rows.insert(rows.end(), body.begin(), body.end());
  }
  std::string text;
  for (const auto& r : rows) {
    for (std::size_t k = 0; k < r.size(); ++k) text += (k ? std::string(1, s.sep) : "") + r[k];
    text += s.eol;
  }
  // Encoding comes last so that separators, quotes and line ends are encoded along with the
  // fields, as UTF-16 needs.
  return utf8_to(text, s.encoding);
}

// Compares names, sites and each value with the data set, exactly and without a tolerance. A
// failed ASSERT leaves this helper only; the calling test goes on with its next check.
void expect_data(const TableRead& t, const DataSet& d, bool sites_in_order = true) {
  ASSERT_EQ(t.fault, TableFault::none);
  EXPECT_EQ(t.names, d.names);
  ASSERT_EQ(t.sites.size(), d.sites.size());
  const std::size_t nv = d.names.size();
  for (std::size_t i = 0; i < d.sites.size(); ++i) {
    std::size_t own = i;
    // With shuffled rows the sites may come in another order, so the site is looked up by name. A
    // name not found gives own = size, which the ASSERT_LT below catches before the texts are
    // indexed.
    if (!sites_in_order) own = static_cast<std::size_t>(std::find(d.sites.begin(), d.sites.end(), t.sites[i]) - d.sites.begin());
    else EXPECT_EQ(t.sites[i], d.sites[i]);
    ASSERT_LT(own, d.sites.size());
    for (std::size_t v = 0; v < nv; ++v)
      for (int p = 1; p <= 4; ++p) {
        float want = 0;
        // The expected float comes from the original text with its decimal point, whatever mark
        // the table was written with. Positions count from 1 in TableRead and from 0 in the data
        // set, hence p - 1.
        ASSERT_EQ(to_number(d.text[(own * nv + v) * 4 + static_cast<std::size_t>(p - 1)], want), NumberStatus::ok);
        EXPECT_EQ(t.value(i, v, p), want) << "site " << i << " variable " << v << " position " << p;
      }
  }
}

// 3 layouts x 3 separators x 2 marks x 2 quotings x 5 encodings x 3 line ends make 540 tables of
// one data set. No choices are passed, so layout, separator, mark and encoding must all be found
// from the text, and are checked after the values.
TEST(ReadTable, EveryLayoutSeparatorMarkQuotingEncodingAndLineEndGivesTheSameTable) {
  const DataSet d = make_data(9, 20261217);
  const Layout layouts[] = {Layout::stacked, Layout::wide, Layout::long_rows};
  const char seps[] = {',', ';', '\t'};
  const Encoding encodings[] = {Encoding::utf8, Encoding::utf8_bom, Encoding::utf16le, Encoding::utf16be,
                                Encoding::windows1252};
  const std::string eols[] = {"\n", "\r\n", "\r"};
  for (const Layout layout : layouts)
    for (const char sep : seps)
      for (const char decimal : {'.', ','})
        for (const bool quoted : {false, true})
          for (const Encoding enc : encodings)
            for (const std::string& eol : eols) {
              const Style s{layout, sep, decimal, quoted, enc, eol};
              // The line end appears in the trace as a number, since it cannot be seen itself: 10
              // for LF, 13 for CR and 0 for the pair.
              SCOPED_TRACE(std::string(layout_name(layout)) + " sep '" + sep + "' decimal '" + decimal +
                           "' quoted " + (quoted ? "yes" : "no") + " " + std::string(encoding_name(enc)) +
                           " eol " + std::to_string(eol.size() == 2 ? 0 : eol[0]));
              TableRead t;
              read_table(write_table(d, s), {}, t);
              expect_data(t, d);
              EXPECT_EQ(t.layout, layout);
              EXPECT_EQ(t.separator, sep);
              EXPECT_EQ(t.decimal, decimal);
              EXPECT_EQ(t.encoding, enc);
              EXPECT_EQ(t.site_column, "Site");
            }
}

TEST(ReadTable, LongRowsInAnyOrder) {
  const DataSet d = make_data(40, 7);
  // Seeds start at 1 because write_table takes 0 to mean no shuffling.
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    TableRead t;
    read_table(write_table(d, {Layout::long_rows, ',', '.', false, Encoding::utf8, "\n"}, seed), {}, t);
    expect_data(t, d, false);
  }
}

TEST(ReadTable, LongLabelsOfEachKind) {
  struct Case {
    const char* s1;
    const char* s2;
    const char* a1;
    const char* a2;
  };
  // Neither the order of the rows nor that of the alphabet may decide: "dup" sorts before "orig"
  // and is still the second sample, and as text "10" would come before "2" and "9".
  const Case cases[] = {
      {"1", "2", "1", "2"}, {"A", "B", "A", "B"}, {"S1", "S2", "A1", "A2"},
      {"orig", "dup", "1", "2"}, {"2", "10", "9", "10"},  // numbers by value, not by their text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s1) + "/" + c.s2);
    // Written S2 first: the order of the labels decides, not the rows'.
    std::string text = "site,duplicate,replicate,Cu\n";
    const char* sl[4] = {c.s2, c.s2, c.s1, c.s1};
    const char* al[4] = {c.a2, c.a1, c.a2, c.a1};
    // Each value is the position its row must end up at: the first row is second sample, second
    // analysis, so it holds 4. After the reading, position p must hold p.
    const int value[4] = {4, 3, 2, 1};
    for (int k = 0; k < 4; ++k) text += std::string("P1,") + sl[k] + "," + al[k] + "," + std::to_string(value[k]) + "\n";
    TableRead t;
    read_table(text, {}, t);
    ASSERT_EQ(t.fault, TableFault::none);
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(t.value(0, 0, p), static_cast<float>(p));
  }
}

// A row missing is a value that does not exist (tables/designs_test.cpp);
// a row twice is refused.
TEST(ReadTable, LongSiteWithARowTwiceIsRefusedByName) {
  const std::string head = "Site,Sample,Analysis,Cu\n";
  const std::string good = "S7,1,1,1\nS7,1,2,2\nS7,2,1,3\nS7,2,2,4\n";
  struct Case {
    std::string body;
    std::vector<long> held;
  };
  // held counts the rows found for each of S8's four positions. The first case has four rows, the
  // right number, but 1/1 twice and 2/2 not at all, so counting rows would not be enough; the
  // second has all four and one more. S7 is whole, so one site is at fault.
  const Case cases[] = {
      {good + "S8,1,1,1\nS8,1,2,2\nS8,2,1,3\nS8,1,1,5\n", {2, 1, 1, 0}},
      {good + "S8,1,1,1\nS8,1,2,2\nS8,2,1,3\nS8,2,2,4\nS8,1,1,5\n", {2, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    TableRead t;
    read_table(head + c.body, {}, t);
    EXPECT_EQ(t.fault, TableFault::site_rows);
    EXPECT_EQ(t.subject, "S8");
    EXPECT_EQ(t.lines, c.held);
    EXPECT_EQ(t.count, 1);
  }
}

// The faults users met, each as a small table.
TEST(ReadTable, RealWorldTables) {
  // names, sites and first are compared only where a table is to be accepted and was; the refused
  // cases leave them empty.
  struct Case {
    const char* what;
    std::string text;
    TableChoices choice;
    TableFault fault;
    std::vector<std::string> names;
    std::vector<std::string> sites;
    float first;  // S1A1 of the first variable at the first site
  };
  const std::string four = "1.5,2,S1\n1.6,2,S1\n1.7,2,S1\n1.8,2,S1\n";
  // The choices are braced in the order of TableChoices' members: the second names the site
  // column, the fifth the variable for bare wide positions, the sixth the variables wanted.
  // Reordering the members would change these cases' meaning. In "--variables picks and orders"
  // the request "cu" finds "Cu", and Zn comes first with 3. The eleven-digit numbers differ in
  // their last digit alone, which a float cannot hold; read as text, the fourth row names another
  // site within a group of four and is refused.
  const Case cases[] = {
      {"header ending at the site", "Cu,Pb,Site\n" + four, {}, TableFault::none, {"Cu", "Pb"}, {"S1"}, 1.5f},
      {"trailing empty columns", "Cu,Pb,Site,,,,checked\n" + four, {}, TableFault::none, {"Cu", "Pb"}, {"S1"}, 1.5f},
      {"a quoted name with a comma", "\"Pb, total\",Cu,Site\n" + four, {}, TableFault::none, {"Pb, total", "Cu"}, {"S1"}, 1.5f},
      {"LibreOffice's quoted text", "\"Pb\",\"Cu\",\"Site\"\n" + four, {}, TableFault::none, {"Pb", "Cu"}, {"S1"}, 1.5f},
      {"German spreadsheet", "Cu;Pb;Site\n1,5;2;S1\n1,6;2;S1\n1,7;2;S1\n1,8;2;S1\n", {}, TableFault::none, {"Cu", "Pb"}, {"S1"}, 1.5f},
      {"comma separator, quoted decimal commas", "Cu,Pb,Site\n\"61,9\",2,S1\n\"1,6\",2,S1\n\"1,7\",2,S1\n\"1,8\",2,S1\n", {}, TableFault::none, {"Cu", "Pb"}, {"S1"}, 61.9f},
      {"a units row", "Cu,Pb,Site\nmg/kg,mg/kg,\n" + four, {}, TableFault::none, {"Cu", "Pb"}, {"S1"}, 1.5f},
      {"empty rows and rows of separators", "Cu,Pb,Site\n\n1.5,2,S1\n,,\n1.6,2,S1\n1.7,2,S1\n1.8,2,S1\n\n", {}, TableFault::none, {"Cu", "Pb"}, {"S1"}, 1.5f},
      {"the dialogue's rule without a site title", "Cu,Pb,Id,Label\n1.5,2,7,a\n1.6,2,7,b\n1.7,2,7,c\n1.8,2,7,d\n", {}, TableFault::none, {"Cu", "Pb"}, {"7"}, 1.5f},
      {"a text column passed over", "Cu,Date,Pb,Site\n1.5,2023-04-01,2,S1\n1.6,x,2,S1\n1.7,y,2,S1\n1.8,z,2,S1\n", {}, TableFault::none, {"Cu", "Pb"}, {"S1"}, 1.5f},
      {"site column first", "Site,Cu,Pb\nS1,1.5,2\nS1,1.6,2\nS1,1.7,2\nS1,1.8,2\n", {}, TableFault::none, {"Cu", "Pb"}, {"S1"}, 1.5f},
      {"eleven-digit laboratory numbers as text", "Cu,Site\n1,20230415001\n2,20230415001\n3,20230415001\n4,20230415002\n", {}, TableFault::site_names, {}, {}, 0.0f},
      {"--variables picks and orders", "Cu,Pb,Zn,Site\n1,2,3,S\n1,2,3,S\n1,2,3,S\n1,2,3,S\n", {Layout::found, "", "", "", "", {"Zn", "cu"}, 0, 0, ""}, TableFault::none, {"Zn", "Cu"}, {"S"}, 3.0f},
      {"wide with bare positions", "Site;S1A1;S1A2;S2A1;S2A2\nP1;1,5;2;3;4\n", {Layout::found, "", "", "", "Hg", {}, 0, 0, ""}, TableFault::none, {"Hg"}, {"P1"}, 1.5f},
      {"wide, titles of each form", "id,S1A1 Cu,cu.s1a2,Cu-S2A1,Cu_s2a2,Site\n1,1,2,3,4,P\n", {Layout::found, "Site", "", "", "", {}, 0, 0, ""}, TableFault::none, {"Cu"}, {"P"}, 1.0f},
      {"wide with a position twice", "Site,Cu_S1A1,Cu_S1A2,Cu_S2A1,Cu.s2a1\nP,1,2,3,4\n", {}, TableFault::wide_positions, {}, {}, 0.0f},
      {"stacked rows not in fours", "Cu,Site\n1,S\n2,S\n3,S\n", {}, TableFault::row_count, {}, {}, 0.0f},
      {"a header alone", "Cu,Pb,Site\n", {}, TableFault::no_data_rows, {}, {}, 0.0f},
      {"lone CR line ends", "Cu,Pb,Site\r1,2,S\r1,2,S\r1,2,S\r1,2,S\r", {}, TableFault::none, {"Cu", "Pb"}, {"S"}, 1.0f},
      {"two separators as often", "a,b;c\n1,2;3\n", {}, TableFault::two_separators, {}, {}, 0.0f},
      {"one field", "Cu\n1\n", {}, TableFault::no_separator, {}, {}, 0.0f},
      {"an empty file", "", {}, TableFault::no_header, {}, {}, 0.0f},
      {"both wide and long", "Site,Sample,Rep,Cu_S1A1\n", {}, TableFault::two_layouts, {}, {}, 0.0f},
      {"an unclosed quote", "Cu,Site\n\"1,S\n", {}, TableFault::unclosed_quote, {}, {}, 0.0f},
      {"a missing --site column", "Cu,Site\n", {Layout::found, "Where", "", "", "", {}, 0, 0, ""}, TableFault::column_not_found, {}, {}, 0.0f},
      {"a missing --variables name", "Cu,Site\n1,S\n", {Layout::found, "", "", "", "", {"Pb"}, 0, 0, ""}, TableFault::variable_not_found, {}, {}, 0.0f},
      {"long with three sample labels", "Site,Sample,Rep,Cu\nP,1,1,1\nP,2,1,1\nP,3,1,1\n", {}, TableFault::labels, {}, {}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableRead t;
    read_table(c.text, c.choice, t);
    EXPECT_EQ(t.fault, c.fault);
    // Also leaves the case when a table was refused against expectation, since its first value may
    // then not exist to be read.
    if (c.fault != TableFault::none || t.fault != TableFault::none) continue;
    EXPECT_EQ(t.names, c.names);
    EXPECT_EQ(t.sites, c.sites);
    EXPECT_EQ(t.value(0, 0, 1), c.first);
  }
}

// 400 names of 30 characters: a header of 12,400 characters, every name
// read (the dialogue reads 10501 of them).
TEST(ReadTable, HeaderOfAnyLength) {
  std::string header;
  std::string row;
  std::vector<std::string> names;
  for (int v = 0; v < 400; ++v) {
    std::string n = "Element_" + std::to_string(1000 + v);
    // "Element_1000" has 12 characters and gets 18 more. The number near the front keeps the names
    // distinct, and 30 characters and a comma, 400 times, make the 12,400.
    n += std::string(30 - n.size(), 'x');
    names.push_back(n);
    header += n + ",";
    row += std::to_string(v) + ".5,";
  }
  std::string text = header + "Site\n";
  for (int k = 0; k < 4; ++k) text += row + "S\n";
  TableRead t;
  read_table(text, {}, t);
  ASSERT_EQ(t.fault, TableFault::none);
  EXPECT_EQ(t.names, names);
  // The last variable at the last position: it is right only if the whole row was read and no
  // column slipped.
  EXPECT_EQ(t.value(0, 399, 4), 399.5f);
}

TEST(ReadTable, DescriptionNamesWhatWasPassedOver) {
  TableRead t;
  read_table("Cu,Note,Pb,Site,Label,,\nppm,,ppm,,\n1,a,2,S,x\n1,b,2,S,x\n\n1,c,2,S,x\n1,d,2,S,x\n", {}, t);
  ASSERT_EQ(t.fault, TableFault::none);
  EXPECT_EQ(t.passed_over, (std::vector<std::string>{"Note", "Label"}));
  EXPECT_EQ(t.empty_columns, 2);
  EXPECT_EQ(t.empty_rows, 1);
  EXPECT_EQ(t.units_line, 2);
}

TEST(ReadTable, CellsThatAreNotValuesAreEachNamed) {
  TableRead t;
  // An empty cell is a value that does not exist, not a fault.
  read_table("Cu;Pb;Site\n<0,5;1,5;S\nn.d.;1;S\n;1;S\n1.234,5;1;S\n", {}, t);
  ASSERT_EQ(t.fault, TableFault::bad_cells);
  ASSERT_EQ(t.bad.size(), 3u);
  const BadCell::Kind kinds[] = {BadCell::Kind::below_limit, BadCell::Kind::below_limit, BadCell::Kind::thousands};
  const char* texts[] = {"<0,5", "n.d.", "1.234,5"};
  const long lines[] = {2, 3, 5};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(t.bad[static_cast<std::size_t>(k)].kind, kinds[k]);
    EXPECT_EQ(t.bad[static_cast<std::size_t>(k)].line, lines[k]);
    EXPECT_EQ(t.bad[static_cast<std::size_t>(k)].column, "Cu");
    EXPECT_EQ(t.bad[static_cast<std::size_t>(k)].text, texts[k]);
  }
  // A thousands separator where a decimal point stands elsewhere.
  read_table("Cu,Site\n\"61,900\",S\n1.5,S\n1,S\n1,S\n", {}, t);
  ASSERT_EQ(t.fault, TableFault::bad_cells);
  EXPECT_EQ(t.bad[0].kind, BadCell::Kind::thousands);
  EXPECT_EQ(t.bad[0].line, 2);
}

// The reading in two parts beside the reading in one: the same result,
// line numbers of refused cells included.
TEST(ReadTable, TwoPartsReadAsOne) {
  const DataSet d = make_data(30, 11);
  std::vector<std::string> tables;
  for (const Layout layout : {Layout::stacked, Layout::wide, Layout::long_rows})
    for (const std::string eol : {"\n", "\r\n", "\r"})
      tables.push_back(write_table(d, {layout, ';', ',', false, Encoding::utf8, eol}, 3));
  std::string with_faults = write_table(d, {Layout::stacked, ',', '.', false, Encoding::utf8, "\n"});
  // Puts faults at about 1/3, 8/15, 11/15 and 14/15 of the text, so that both halves hold some.
  // Those in the second half get the right line only if the lines of the first are counted in.
  // Each lands just after a line end, so no written row is broken.
  for (std::size_t at = with_faults.size() / 3; at < with_faults.size(); at += with_faults.size() / 5) {
    const std::size_t eol = with_faults.find('\n', at);
    with_faults.insert(eol + 1, "\n,,n.d.,,\n");  // an empty row, then a row of faults
  }
  tables.push_back(with_faults);
  // Nearly all of this text is blank lines, so a cut near the middle falls among them and the
  // first part has a header and units but no data row.
  tables.push_back("Cu,Site\nppm,\n" + std::string(4000, '\n') + "1,S\n2,S\n3,S\n4,S\n");
  WorkerPool pool(2);  // the second part on a worker's thread
  for (std::size_t k = 0; k < tables.size(); ++k) {
    SCOPED_TRACE(k);
    TableRead one;
    TableRead two;
    TableChoices whole;
    // No text is as long as this, so the table is read in one part and gives the result to compare
    // with.
    whole.two_part_size = std::numeric_limits<std::size_t>::max();
    read_table(tables[k], whole, one);
    // A limit of 1 has even the shortest table read in halves. The same TableRead takes each
    // result in turn, so nothing of the table before may remain in it.
    for (const std::size_t size : {std::size_t(1), std::size_t(200)}) {
      TableChoices halves;
      halves.two_part_size = size;
      read_table(tables[k], halves, two, &pool);
      EXPECT_EQ(two.fault, one.fault);
      EXPECT_EQ(two.names, one.names);
      EXPECT_EQ(two.sites, one.sites);
      EXPECT_EQ(two.empty_rows, one.empty_rows);
      EXPECT_EQ(two.units_line, one.units_line);
      ASSERT_EQ(two.bad.size(), one.bad.size());
      for (std::size_t b = 0; b < one.bad.size(); ++b) {
        EXPECT_EQ(two.bad[b].line, one.bad[b].line);
        EXPECT_EQ(two.bad[b].column, one.bad[b].column);
        EXPECT_EQ(two.bad[b].text, one.bad[b].text);
      }
      // A refused table is compared by its fault and bad cells; its values are not looked at.
      if (one.fault != TableFault::none) continue;
      for (std::size_t i = 0; i < one.sites.size(); ++i)
        for (std::size_t v = 0; v < one.names.size(); ++v)
          for (int p = 1; p <= 4; ++p) {
            EXPECT_EQ(two.value(i, v, p), one.value(i, v, p));
          }
    }
  }
}

// The floating-point flags that the cells' conversions raise are those of
// the reading in one part, wherever the cell lies: a value that overflows
// or is below the smallest normal float in the second part, read on the
// second thread, raises its flag on the reading thread as in one part.
TEST(ReadTable, TwoPartsRaiseTheFlagsOfOne) {
  struct Case {
    const char* what;
    int row;           // the data row (from 0 of 160) whose Cu is `text`
    const char* text;
    unsigned flag;     // the flag it raises
  };
  // The largest float is about 3.40e38, so 3.5e38 overflows by a little and 1e39 clearly; the
  // smallest normal float is about 1.18e-38, above 1e-40. Row 10 of 160 lies well inside the first
  // half and row 150 well inside the second. "-2e38e1" is refused as a whole and must leave no
  // flag from a try at converting it.
  const Case cases[] = {
      {"overflow in the second part", 150, "1e39", fp_overflow},
      {"underflow in the second part", 150, "1e-40", fp_underflow},
      {"a cell that is not a value", 10, "-2e38e1", 0},
      {"overflow in the first part", 10, "3.5e38", fp_overflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string t = "Cu,Pb,Site\n";
    for (int r = 0; r < 160; ++r)
      t += (r == c.row ? std::string(c.text) : std::to_string(10 + r % 7) + ".25") + "," +
           std::to_string(3 + r % 5) + ".5,S" + std::to_string(r / 4 + 1) + "\n";
    unsigned flags[2] = {};
    TableRead read[2];
    WorkerPool pool(2);  // the second part on a worker's thread
    for (int parts = 1; parts <= 2; ++parts) {
      TableChoices choices;
      choices.two_part_size = parts == 1 ? std::numeric_limits<std::size_t>::max() : 1;
      // Cleared before the reading so that only its own flags are seen, and again after they are
      // taken so that none reach the next round. Both rounds get the same pool and differ in the
      // limit alone.
      fp_clear();
      read_table(t, choices, read[parts - 1], &pool);
      // Other flags are masked out: ordinary decimal conversions raise inexact all the time, which
      // says nothing here.
      flags[parts - 1] = fp_flags() & (fp_overflow | fp_underflow);
      fp_clear();
    }
    EXPECT_EQ(read[1].fault, read[0].fault);
    EXPECT_EQ(read[1].bad.size(), read[0].bad.size());
    EXPECT_EQ(flags[0], c.flag);
    EXPECT_EQ(flags[1], flags[0]);
  }
}

TEST(CellValue, HeaderExamples) {
  struct Case {
    const char* cell;
    char decimal;
    bool ok;
    float value;
  };
  // Blanks around a number are allowed, blanks inside it are not. The mark decides: "61,9" is a
  // value under a comma, while "1.5" under a comma and "61,900" under a point are refused instead
  // of being read as something else.
  const Case cases[] = {
      {"61.9", '.', true, 61.9f}, {"61,9", ',', true, 61.9f}, {"61,900", '.', false, 0},
      {" 7 ", '.', true, 7.0f},   {"1,5e3", ',', true, 1500.0f}, {"1.5", ',', false, 0},
      {"", '.', false, 0},        {"1 2", '.', false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    float v = 0;
    EXPECT_EQ(cell_value(c.cell, c.decimal, v), c.ok);
    // What v holds after a refusal is not part of the check.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

// The fast path beside cell_value, on texts of every form near its limits.
TEST(PlainCell, GivesWhatCellValueGives) {
  std::mt19937 rnd(99);
  const char alphabet[] = "0123456789.,-e ";
  int fast = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string t;
    const int len = 1 + static_cast<int>(rnd() % 18);
    // The first character is a digit, a mark or a minus (indexes 0 to 12), each later one a digit
    // or a mark (0 to 11). This gives many texts with two marks, with none or with a mark at an
    // end.
    for (int k = 0; k < len; ++k) t += alphabet[rnd() % (k == 0 ? 13 : 12)];
    // Every third text is a well-formed number of at most 9 + 5 = 14 digits, below the 16 at which
    // the fast path gives up, so that enough of them take it.
    if (n % 3 == 0) t = std::to_string(rnd() % 1000000000) + "." + std::to_string(rnd() % 100000);
    for (const char mark : {'.', ','}) {
      SCOPED_TRACE(t);
      float a = 0;
      float b = 0;
      FlagKeeper flags;
      // plain_cell may decline a cell that cell_value accepts; the caller then needs the full
      // conversion. What it does accept, cell_value must accept too, with the same bits.
      if (!plain_cell(t, mark, a)) continue;
      ++fast;
      ASSERT_TRUE(cell_value(t, mark, b));
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << mark;  // -0 and 0 apart
    }
  }
  // Declined texts are skipped above, so a plain_cell that declined everything would pass the
  // loop. About 66,667 well-formed texts make 50000 a bound that a working fast path clears.
  EXPECT_GT(fast, 50000);
  FlagKeeper flags;
  float v = 0;
  // Blanks and exponents are valid forms for cell_value, but the fast path leaves them to it.
  EXPECT_FALSE(plain_cell(" 7", '.', v));
  EXPECT_FALSE(plain_cell("1e3", '.', v));
  EXPECT_FALSE(plain_cell("1234567890123456", '.', v));  // 16 digits: the full conversion
  EXPECT_TRUE(plain_cell("-0,5", ',', v));
  EXPECT_EQ(v, -0.5f);
}

TEST(WidePosition, HeaderExamples) {
  struct Case {
    const char* title;
    int position;
    const char* name;
  };
  // The position is 2 * (sample - 1) + analysis, so S2A1 is 3 and S2A2 is 4; 0 means the title has
  // none. The tag may stand before or after the name in either case, but needs a separator:
  // "CuS1A1" has no position. A tag at both ends is ambiguous and gives 0, and a tag alone gives
  // its position with an empty name.
  const Case cases[] = {{"Cu_S1A1", 1, "Cu"}, {"s2a2 Pb", 4, "Pb"}, {"S1A2", 2, ""}, {"Cu.S2A1", 3, "Cu"},
                        {"CuS1A1", 0, ""},    {"S1A1_S1A2", 0, ""}, {"Zn", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::string name;
    EXPECT_EQ(wide_position(c.title, name), c.position);
    // The name is compared only where a position was found.
    if (c.position) {
      EXPECT_EQ(name, c.name);
    }
  }
}

TEST(Titles, HeaderExamples) {
  // Case does not matter, and a blank and an underscore are alike in "Site ID" and "site_id". The
  // title must match as a whole, so "Sites" is not one.
  EXPECT_TRUE(is_site_title("Site ID"));
  EXPECT_TRUE(is_site_title("site_id"));
  EXPECT_TRUE(is_site_title("TARGET"));
  EXPECT_FALSE(is_site_title("Sites"));
  EXPECT_TRUE(is_analysis_title("Replicate"));
  EXPECT_TRUE(is_sample_title("dup"));
  // "id" after the word is accepted for a site but not for a sample: a column of sample numbers
  // must not be taken for the labels of the first and second sample.
  EXPECT_FALSE(is_sample_title("sample id"));
}

}  // namespace
}  // namespace velmaro
