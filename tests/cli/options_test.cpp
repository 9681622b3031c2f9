/*
 * Tests the command line parser and the naming of result folders. Tables of arguments go through
 * parse_options(), and shown() turns each result into one line of text, so a single string
 * comparison covers the action, the message or the options of a run together. Other tests read the
 * options directly: one holds -k to the dialogue's own number reader bit for bit, one checks the
 * floating-point flags, one the fit share and the digits. output_folder() and table_stem() are
 * called with an explicit path style, so the Windows and POSIX rules are both tested on either
 * system.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "platform/bits.h"
#include "platform/fpenv.h"
#include "report/free_read.h"

namespace velmaro {
namespace {

// A parse in one line: the action, then for a run every option and the
// tables; for a usage error its message. Floats as their shortest text that
// reads back as the same float, so two floats never look alike.
std::string shown(const Parsed& p) {
  // Three of the actions return here, so the options below are read for a run only. Without a
  // default label, a compiler can warn when an action is added and not handled here.
  switch (p.action) {
    case Action::help: return "help";
    case Action::version: return "version";
    case Action::usage_error: return "error: " + p.error;
    case Action::run: break;
  }
  const Options& o = p.options;
  char text[32];
  // to_chars without a precision writes the shortest text that reads back as the same float,
  // whatever the locale. It writes no terminating zero, so the string is built from the range
  // between text and the returned end pointer. 32 characters are ample for a float.
  std::string s = "k=" + std::string(text, std::to_chars(text, text + sizeof text, o.cf).ptr);
  s += " c=" + std::string(text, std::to_chars(text, text + sizeof text, o.cl).ptr);
  s += " o=" + o.output;
  s += o.quiet ? " quiet" : "";
  s += o.report ? "" : " no-report";
  s += " b=" + std::to_string(o.bootstrap);
  s += " seed=" + std::to_string(o.seed);
  // The thread count shows only when it is not 0, so that cases without --threads need not mention
  // it. The fit share and the digits are not part of this line: a change in their defaults shows
  // in the test FitShareAndDigits, not in the cases that use this text.
  s += o.threads != 0 ? " threads=" + std::to_string(o.threads) : "";
  s += " |";
  for (const std::string& t : o.tables) s += " " + t;
  return s;
}

// The common path of the table-driven tests: arguments in, one line of text out, to compare with
// Case::expected.
std::string parsed(const std::vector<std::string>& args) { return shown(parse_options(args)); }

// One command line and the text that shown() must give for it. The arguments leave out the
// program's name, as parse_options() takes them. For a usage error the expected text begins with
// "error: ", which shown() adds; the parser's own message starts after it.
struct Case {
  std::vector<std::string> args;
  const char* expected;
};

// Command lines that must run. In a group of short options the first one that takes a value ends
// the group: in "-qk3" the q is a flag and k takes the rest, "3", while in "-qc" nothing is left
// after c, so it takes the next argument, "90". A repeated option is no mistake; the later value
// replaces the earlier one, so "--threads=64 --threads=3" gives 3.
TEST(ParseOptions, ValuesFormsAndDefaults) {
  // The limits of single precision at work: the smallest subnormal is 2^-149, about 1.4013e-45,
  // and half of it is about 7.006e-46. So "7.1e-46" rounds up to the smallest subnormal, shown as
  // 1e-45, and is taken, while "7e-46" in the next test rounds to 0 and is refused. Exponents may
  // also be written without a letter, so "1.5+1" is 1.5 times 10, which shows as k=15. Leading
  // zeros do not make a number octal: "007" is 7.
  const Case cases[] = {
      // The defaults.
      {{"lead.csv"},                                   "k=2 c=95 o= b=0 seed=12345 | lead.csv"},
      {{"a.csv", "b.csv", "c.csv"},                    "k=2 c=95 o= b=0 seed=12345 | a.csv b.csv c.csv"},
      // The four forms of a value.
      {{"-k", "2.5", "lead.csv"},                      "k=2.5 c=95 o= b=0 seed=12345 | lead.csv"},
      {{"-k2.5", "lead.csv"},                          "k=2.5 c=95 o= b=0 seed=12345 | lead.csv"},
      {{"--coverage-factor", "2.5", "lead.csv"},       "k=2.5 c=95 o= b=0 seed=12345 | lead.csv"},
      {{"--coverage-factor=2.5", "lead.csv"},          "k=2.5 c=95 o= b=0 seed=12345 | lead.csv"},
      {{"-c", "99", "lead.csv"},                       "k=2 c=99 o= b=0 seed=12345 | lead.csv"},
      {{"-c99.5", "lead.csv"},                         "k=2 c=99.5 o= b=0 seed=12345 | lead.csv"},
      {{"--confidence=90", "lead.csv"},                "k=2 c=90 o= b=0 seed=12345 | lead.csv"},
      {{"--confidence", "68.27", "lead.csv"},          "k=2 c=68.27 o= b=0 seed=12345 | lead.csv"},
      {{"-o", "out", "lead.csv"},                      "k=2 c=95 o=out b=0 seed=12345 | lead.csv"},
      {{"-oout", "lead.csv"},                          "k=2 c=95 o=out b=0 seed=12345 | lead.csv"},
      {{"--output=my results", "lead.csv"},            "k=2 c=95 o=my results b=0 seed=12345 | lead.csv"},
      // Flags, grouped flags, a value after grouped flags.
      {{"-q", "--no-report", "lead.csv"},              "k=2 c=95 o= quiet no-report b=0 seed=12345 | lead.csv"},
      {{"--quiet", "lead.csv"},                        "k=2 c=95 o= quiet b=0 seed=12345 | lead.csv"},
      {{"-qk3", "lead.csv"},                           "k=3 c=95 o= quiet b=0 seed=12345 | lead.csv"},
      {{"-qc", "90", "lead.csv"},                      "k=2 c=90 o= quiet b=0 seed=12345 | lead.csv"},
      // The bootstrap and its seed, at their bounds.
      {{"--bootstrap", "1000", "--seed", "42", "x"},   "k=2 c=95 o= b=1000 seed=42 | x"},
      {{"--bootstrap=1", "x"},                         "k=2 c=95 o= b=1 seed=12345 | x"},
      {{"--bootstrap=100000", "x"},                    "k=2 c=95 o= b=100000 seed=12345 | x"},
      {{"--bootstrap=007", "x"},                       "k=2 c=95 o= b=7 seed=12345 | x"},
      // The workers, at their bounds; without --threads, 0 (the cores the run may use).
      {{"--threads", "1", "x"},                        "k=2 c=95 o= b=0 seed=12345 threads=1 | x"},
      {{"--threads=64", "--threads=3", "x"},           "k=2 c=95 o= b=0 seed=12345 threads=3 | x"},
      {{"--seed=0", "x"},                              "k=2 c=95 o= b=0 seed=0 | x"},
      {{"--seed=18446744073709551615", "x"},           "k=2 c=95 o= b=0 seed=18446744073709551615 | x"},
      // Options after and between tables; the last of a repeated option.
      {{"a.csv", "-k", "3", "b.csv"},                  "k=3 c=95 o= b=0 seed=12345 | a.csv b.csv"},
      {{"-k", "3", "-k", "4", "x"},                    "k=4 c=95 o= b=0 seed=12345 | x"},
      // "--" ends the options; "-" alone is a table's name.
      {{"--", "-k", "lead.csv"},                       "k=2 c=95 o= b=0 seed=12345 | -k lead.csv"},
      {{"-k", "3", "--", "--help"},                    "k=3 c=95 o= b=0 seed=12345 | --help"},
      {{"-"},                                          "k=2 c=95 o= b=0 seed=12345 | -"},
      // Numbers as the dialogue reads them: its exponent forms, the nearest
      // float, a positive subnormal (above 0), the float just below 100.
      {{"-k", "1.5+1", "x"},                           "k=15 c=95 o= b=0 seed=12345 | x"},
      {{"-k", "2D0", "x"},                             "k=2 c=95 o= b=0 seed=12345 | x"},
      {{"-k", "1.96", "x"},                            "k=1.96 c=95 o= b=0 seed=12345 | x"},
      {{"-k", "+3", "x"},                              "k=3 c=95 o= b=0 seed=12345 | x"},
      {{"-k", "1e-40", "x"},                           "k=1e-40 c=95 o= b=0 seed=12345 | x"},
      {{"-k", "3.4028235e38", "x"},                    "k=3.4028235e+38 c=95 o= b=0 seed=12345 | x"},
      {{"-c", "99.99999", "x"},                        "k=2 c=99.99999 o= b=0 seed=12345 | x"},
      {{"-c", "1e-45", "x"},                           "k=2 c=1e-45 o= b=0 seed=12345 | x"},
      {{"-k", "3.40282346e38", "x"},                   "k=3.4028235e+38 c=95 o= b=0 seed=12345 | x"},  // rounds down to the largest float
      {{"-k", "7.1e-46", "x"},                         "k=1e-45 c=95 o= b=0 seed=12345 | x"},  // above half the smallest subnormal: rounds up to it
  };
  for (const Case& c : cases) {
    // The expected text serves as the trace, since it tells the rows apart when one of them fails.
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(parsed(c.args), c.expected);
  }
}

// Command lines that must be refused, each with its whole message. The message names the option as
// it was typed, so the same mistake reads "-k:" in one row and "--coverage-factor:" in another. It
// also quotes the value unchanged, blanks included, which shows the user why " 2" is not taken.
TEST(ParseOptions, UsageErrorsSayWhatIsWrong) {
  // The range is checked on the rounded float. Just below 100 the floats lie 2^-17 apart, about
  // 0.0000076, so the largest one below 100 is about 99.9999924. "99.99999" rounds to that and
  // runs; "99.999999" is nearer to 100 and is refused. The message adds a note on single precision
  // only where rounding made the value fail: "100" and "-1e-50" are out of range as written and
  // get none. Whole numbers must not wrap: 2147483648 is 2^31 and 18446744073709551616 is 2^64,
  // one beyond the signed 32-bit and the unsigned 64-bit range.
  const Case cases[] = {
      {{},                                "error: no table given"},
      {{"-k", "3"},                       "error: no table given"},
      // Numbers: a decimal point, one number, nothing around it.
      {{"-k", "2,5", "x"},                "error: -k: \"2,5\" is not a number (write it with a decimal point, as in 2.5)"},
      {{"-k", "abc", "x"},                "error: -k: \"abc\" is not a number (write it with a decimal point, as in 2.5)"},
      {{"--coverage-factor=2,5", "x"},    "error: --coverage-factor: \"2,5\" is not a number (write it with a decimal point, as in 2.5)"},
      {{"-c", "99,5", "x"},               "error: -c: \"99,5\" is not a number (write it with a decimal point, as in 99.5)"},
      {{"-k", " 2", "x"},                 "error: -k: \" 2\" is not a number (write it with a decimal point, as in 2.5)"},
      {{"-k", "2 ", "x"},                 "error: -k: \"2 \" is not a number (write it with a decimal point, as in 2.5)"},
      {{"-k", "2 3", "x"},                "error: -k: \"2 3\" is not a number (write it with a decimal point, as in 2.5)"},
      {{"-k", "", "x"},                   "error: -k: \"\" is not a number (write it with a decimal point, as in 2.5)"},
      {{"-k=2", "x"},                     "error: -k: \"=2\" is not a number (write it with a decimal point, as in 2.5)"},
      // -k: finite, above 0.
      {{"-k", "0", "x"},                  "error: -k: the coverage factor must be a finite number above 0, not \"0\""},
      {{"-k", "-0", "x"},                 "error: -k: the coverage factor must be a finite number above 0, not \"-0\""},
      {{"-k", "-1", "x"},                 "error: -k: the coverage factor must be a finite number above 0, not \"-1\""},
      {{"-k", "inf", "x"},                "error: -k: the coverage factor must be a finite number above 0, not \"inf\""},
      {{"-k", "NaN", "x"},                "error: -k: the coverage factor must be a finite number above 0, not \"NaN\""},
      // A number that single precision takes to infinity or to 0 says so,
      // and names the nearest value taken.
      {{"-k", "1e39", "x"},               "error: -k: the coverage factor must be a finite number above 0, not \"1e39\": in single precision it is infinity; give at most 3.4028235e+38"},
      {{"-k", "3.40282357e38", "x"},      "error: -k: the coverage factor must be a finite number above 0, not \"3.40282357e38\": in single precision it is infinity; give at most 3.4028235e+38"},  // halfway to 2^128: ties to even, up
      {{"-k", "1e-50", "x"},              "error: -k: the coverage factor must be a finite number above 0, not \"1e-50\": in single precision it is 0; give at least 1e-45"},
      {{"-k", "7e-46", "x"},              "error: -k: the coverage factor must be a finite number above 0, not \"7e-46\": in single precision it is 0; give at least 1e-45"},  // just below half the smallest subnormal
      {{"-k", "-1e-50", "x"},             "error: -k: the coverage factor must be a finite number above 0, not \"-1e-50\""},  // below 0 whatever its rounding
      {{"-k", "0.0e-50", "x"},            "error: -k: the coverage factor must be a finite number above 0, not \"0.0e-50\""},  // 0 exactly
      // -c: above 0, below 100.
      {{"-c", "100", "x"},                "error: -c: the confidence level must be above 0 and below 100 (percent), not \"100\""},
      {{"-c", "99.999999", "x"},          "error: -c: the confidence level must be above 0 and below 100 (percent), not \"99.999999\": in single precision it is 100; give at most 99.99999"},  // the nearest float is 100
      {{"-c", "99.9999999", "x"},         "error: -c: the confidence level must be above 0 and below 100 (percent), not \"99.9999999\": in single precision it is 100; give at most 99.99999"},
      {{"-c", "100.000001", "x"},         "error: -c: the confidence level must be above 0 and below 100 (percent), not \"100.000001\": in single precision it is 100; give at most 99.99999"},
      {{"-c", "1e-50", "x"},              "error: -c: the confidence level must be above 0 and below 100 (percent), not \"1e-50\": in single precision it is 0; give at least 1e-45"},
      {{"-c", "1e39", "x"},               "error: -c: the confidence level must be above 0 and below 100 (percent), not \"1e39\""},  // above 100 whatever its rounding
      {{"-c", "0", "x"},                  "error: -c: the confidence level must be above 0 and below 100 (percent), not \"0\""},
      {{"-c", "-95", "x"},                "error: -c: the confidence level must be above 0 and below 100 (percent), not \"-95\""},
      {{"-c", "nan", "x"},                "error: -c: the confidence level must be above 0 and below 100 (percent), not \"nan\""},
      // Whole numbers.
      {{"--bootstrap", "0", "x"},         "error: --bootstrap: the number of resamplings must be a whole number from 1 to 100000, not \"0\""},
      {{"--bootstrap", "1e3", "x"},       "error: --bootstrap: the number of resamplings must be a whole number from 1 to 100000, not \"1e3\""},
      {{"--bootstrap", "-5", "x"},        "error: --bootstrap: the number of resamplings must be a whole number from 1 to 100000, not \"-5\""},
      {{"--bootstrap", "+5", "x"},        "error: --bootstrap: the number of resamplings must be a whole number from 1 to 100000, not \"+5\""},
      {{"--bootstrap", "100001", "x"},    "error: --bootstrap: the number of resamplings must be a whole number from 1 to 100000, not \"100001\""},
      {{"--bootstrap", "2147483648", "x"},"error: --bootstrap: the number of resamplings must be a whole number from 1 to 100000, not \"2147483648\""},
      {{"--threads", "0", "x"},           "error: --threads: the number of threads must be a whole number from 1 to 64, not \"0\""},
      {{"--threads=65", "x"},             "error: --threads: the number of threads must be a whole number from 1 to 64, not \"65\""},
      {{"--threads", "-2", "x"},          "error: --threads: the number of threads must be a whole number from 1 to 64, not \"-2\""},
      {{"--threads", "two", "x"},         "error: --threads: the number of threads must be a whole number from 1 to 64, not \"two\""},
      {{"--threads=", "x"},               "error: --threads: the number of threads must be a whole number from 1 to 64, not \"\""},
      {{"x", "--threads"},                "error: option --threads needs a value"},
      {{"--seed", "18446744073709551616", "x"}, "error: --seed: the seed must be a whole number from 0 to 18446744073709551615, not \"18446744073709551616\""},
      {{"--seed", "-1", "x"},             "error: --seed: the seed must be a whole number from 0 to 18446744073709551615, not \"-1\""},
      {{"--seed", "0x10", "x"},           "error: --seed: the seed must be a whole number from 0 to 18446744073709551615, not \"0x10\""},
      // Options: unknown ones, abbreviations, missing and needless values.
      {{"-x", "x"},                       "error: unknown option -x"},
      {{"-qx", "x"},                      "error: unknown option -x"},
      {{"--coverage", "2", "x"},          "error: unknown option --coverage"},
      {{"--Quiet", "x"},                  "error: unknown option --Quiet"},
      {{"--=2", "x"},                     "error: unknown option --"},
      {{"x", "-k"},                       "error: option -k needs a value"},
      {{"x", "--output"},                 "error: option --output needs a value"},
      {{"--quiet=yes", "x"},              "error: option --quiet takes no value"},
      {{"-o", "", "x"},                   "error: -o: the folder name is empty"},
      {{"--output=", "x"},                "error: --output: the folder name is empty"},
      // A value is whatever follows its option, even an option's name.
      {{"-k", "--help"},                  "error: -k: \"--help\" is not a number (write it with a decimal point, as in 2.5)"},
      // The first mistake is the one named.
      {{"-x", "-k", "abc", "x"},          "error: unknown option -x"},
      // Tables.
      {{""},                              "error: a table name is empty"},
      {{"data/"},                         "error: \"data/\" names a folder, not a table"},
      {{"data/.."},                       "error: \"data/..\" names a folder, not a table"},
      {{"."},                             "error: \".\" names a folder, not a table"},
      // Two tables whose results would go to one folder.
      {{"lead.csv", "lead.txt"},          "error: the results of \"lead.csv\" and \"lead.txt\" would both go to \"lead-results\""},
      {{"lead.csv", "./lead.csv"},        "error: the results of \"lead.csv\" and \"./lead.csv\" would both go to \"./lead-results\""},
      {{"a/x.csv", "b/../a/x.csv"},       "error: the results of \"a/x.csv\" and \"b/../a/x.csv\" would both go to \"b/../a/x-results\""},
      {{"-o", "out/", "a/lead.csv", "b/lead.csv"}, "error: the results of \"a/lead.csv\" and \"b/lead.csv\" would both go to \"out/lead\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The whole text is compared, so a row also settles which mistake is reported when the command
    // line holds several, and which folder a clash names: the one made from the later table's
    // spelling. For "lead.csv" and "./lead.csv" that is "./lead-results".
    EXPECT_EQ(parsed(c.args), c.expected);
  }
}

// Two spellings of one folder clash as the system compares names: on
// Windows whatever the letter case and the separator.
TEST(ParseOptions, FoldersCompareAsTheSystemComparesNames) {
#ifdef _WIN32
  // On Windows "data\..\LEAD.CSV" resolves to LEAD.CSV in the current folder, and its results
  // folder differs from that of Lead.csv in letter case alone, so the two would write over each
  // other.
  const char* clash = "error: the results of \"Lead.csv\" and \"data\\..\\LEAD.CSV\" would both go to \"data\\..\\LEAD-results\"";
  const char* separators = "error: the results of \"a/x.csv\" and \"a\\x.csv\" would both go to \"a\\x-results\"";
#else
  // On POSIX systems a backslash is an ordinary character of a name, so "data\..\LEAD.CSV" is one
  // file name without any folder. The results go to two different folders, and both tables run.
  const char* clash = "k=2 c=95 o= b=0 seed=12345 | Lead.csv data\\..\\LEAD.CSV";
  const char* separators = "k=2 c=95 o= b=0 seed=12345 | a/x.csv a\\x.csv";
#endif
  EXPECT_EQ(parsed({"Lead.csv", "data\\..\\LEAD.CSV"}), clash);
  EXPECT_EQ(parsed({"a/x.csv", "a\\x.csv"}), separators);
}

// Help comes before version, and both come before any mistake, wherever they stand. The parser
// therefore cannot stop at the first mistake: in "--unknown --help" the help is still found after
// it. What counts is an argument read as an option. After "--" the word is a table's name, and
// "--help=1" is a mistake of its own, not a request for help.
TEST(ParseOptions, HelpAndVersionWinOverEverythingElse) {
  const Case cases[] = {
      {{"--help"},                        "help"},
      {{"-h"},                            "help"},
      {{"-qh"},                           "help"},
      {{"lead.csv", "--help"},            "help"},
      {{"-h", "-k", "abc"},               "help"},   // a mistake after it
      {{"--unknown", "--help"},           "help"},   // a mistake before it
      {{"--version"},                     "version"},
      {{"--version", "lead.csv"},         "version"},
      {{"--version", "-k", "2,5"},        "version"},
      {{"--version", "--help"},           "help"},
      {{"--", "--help"},                  "k=2 c=95 o= b=0 seed=12345 | --help"},  // after "--" a table
      {{"--help=1"},                      "error: option --help takes no value"},
      {{"--vers"},                        "error: unknown option --vers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(parsed(c.args), c.expected);
  }
}

// The dialogue's read of its answer is the reference: the option's value is
// the same float, bit for bit.
TEST(ParseOptions, CoverageFactorIsTheDialoguesAnswer) {
  // The last text guards against rounding twice. 1 + 2^-24 lies halfway between the floats 1 and 1
  // + 2^-23, and the text is larger by 1e-35. Read as a double first, that excess is lost, the
  // value becomes the exact tie, and the tie goes to even, 1. Rounded once from the text, it gives
  // 1 + 2^-23. Likewise 16777217 is 2^24 + 1, halfway between 16777216 and 16777218.
  const char* texts[] = {
      "2", "2.5", "1.96", "0.1", "2.675", "1.645", "3", "16777217",  // a tie: to even, 16777216
      "3.4028235e38",      // the largest float
      "1.5+3", "2d0", "1Q1",
      "7.038531e-26",
      "1e-40",             // subnormal
      "0.30000000000000000000000000000000000000000000000000000000000000000000000001",  // beyond 64 characters
      "1.00000005960464477539062500000000001",  // just above a tie: rounds up
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Parsed p = parse_options({"-k", text, "x"});
    ASSERT_EQ(p.action, Action::run) << p.error;
    // The newline ends the answer as the Enter key does in the dialogue. The string is a named
    // variable because the reader gets a pointer to its characters, which must stay valid until
    // read_free() is done.
    const std::string answer = std::string(text) + "\n";
    auto in = std::make_unique<TextIn>();
    open_memory(*in, "answers", answer.data(), answer.size());
    // No accepted coverage factor is negative, so if the read stored nothing, this start value
    // would show up as a difference below.
    float dialogue = -1.0f;
    ASSERT_EQ(read_free(*in, &dialogue, 1).status, ReadStatus::ok);
    // Comparing the bits demands the very same float; a tolerance would hide a difference in the
    // last place, which is just what the ties above are meant to find.
    EXPECT_EQ(bits_of(p.options.cf), bits_of(dialogue));
  }
}

TEST(ParseOptions, LeavesTheFloatingPointFlagsAsTheyWere) {
  // Each line holds a number whose conversion can raise flags: 1e39 overflows a float, 1e-40 and
  // 1e-50 underflow, and 0.1 is inexact. The first line ends as a usage error, so the flags must
  // also be kept on that way out.
  const std::vector<std::string> lines[] = {
      {"-k", "1e39", "x"},    // overflow in the conversion
      {"-k", "1e-40", "x"},   // underflow in the conversion
      {"-c", "1e-50", "x"},
      {"-k", "2.5", "-c", "0.1", "x"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(args[1]);
    // The first parse starts with no flag up, and none may be up after it.
    fp_clear();
    parse_options(args);
    EXPECT_EQ(fp_flags(), 0u);
    // The second parse starts with the invalid flag up. It must still be up afterwards, and alone.
    // A parser that merely cleared the flags at its end would pass the first half and fail here.
    raise_invalid();
    parse_options(args);
    EXPECT_EQ(fp_flags(), fp_invalid);
  }
  // The last round leaves the invalid flag up; it is taken down so that later tests in the same
  // process start clean.
  fp_clear();
}

// One call of output_folder() and its result. The field tables is the number of tables in the run,
// which matters only together with an output folder; an empty output stands for a run without -o.
struct FolderCase {
  const char* table;
  const char* output;
  std::size_t tables;
  PathStyle style;
  const char* folder;
};

TEST(OutputFolder, BesideTheTableOrInsideTheOutputFolder) {
  constexpr PathStyle posix = PathStyle::posix;
  constexpr PathStyle windows = PathStyle::windows;
  // With -o and several tables the folder is the output folder, a separator if needed, and the
  // table's stem without "-results": "data/lead.csv" with "out" gives "out/lead". A separator
  // already at the end is kept and not doubled, so "out/" stays "out/lead" even in the Windows
  // style, which otherwise adds a backslash. "D:" gets none, because "D:\lead" would be in the
  // root of the drive, whereas "D:lead" is relative to the current folder on it.
  const FolderCase cases[] = {
      // table                        -o         tables  style    folder
      // Beside the table, named after it, however many tables.
      {"lead.csv",                    "",        1,      posix,   "lead-results"},
      {"lead.csv",                    "",        3,      posix,   "lead-results"},
      {"data/lead.csv",               "",        1,      posix,   "data/lead-results"},
      {"/srv/data/lead.csv",          "",        2,      posix,   "/srv/data/lead-results"},
      {"/lead.csv",                   "",        1,      posix,   "/lead-results"},
      {"lead.2024.csv",               "",        1,      posix,   "lead.2024-results"},  // only the last extension goes
      {"lead",                        "",        1,      posix,   "lead-results"},
      {".csv",                        "",        1,      posix,   ".csv-results"},       // a leading dot is no extension
      {"data.v2/lead",                "",        1,      posix,   "data.v2/lead-results"},
      {"a\\lead.csv",                 "",        1,      posix,   "a\\lead-results"},    // a name's character on POSIX
      // With -o: that folder for one table, a folder inside it for each of several.
      {"data/lead.csv",               "out",     1,      posix,   "out"},
      {"data/lead.csv",               "out",     2,      posix,   "out/lead"},
      {"data/lead.csv",               "out/",    2,      posix,   "out/lead"},
      {"lead.csv",                    "/tmp/r",  2,      posix,   "/tmp/r/lead"},
      {"lead.csv",                    "/",       2,      posix,   "/lead"},
      // Windows: both separators, drives, shares.
      {"C:\\data\\lead.csv",          "",        1,      windows, "C:\\data\\lead-results"},
      {"C:/data/lead.csv",            "",        1,      windows, "C:/data/lead-results"},
      {"C:lead.csv",                  "",        1,      windows, "C:lead-results"},
      {"\\\\server\\share\\lead.csv", "",        1,      windows, "\\\\server\\share\\lead-results"},
      {"data\\lead.csv",              "out",     1,      windows, "out"},
      {"data\\lead.csv",              "out",     2,      windows, "out\\lead"},
      {"data\\lead.csv",              "out\\",   2,      windows, "out\\lead"},
      {"data\\lead.csv",              "out/",    2,      windows, "out/lead"},
      {"data\\lead.csv",              "D:",      2,      windows, "D:lead"},
  };
  for (const FolderCase& c : cases) {
    // The trace joins the table and the output folder, as many rows share the same table name.
    SCOPED_TRACE(std::string(c.table) + " -o " + c.output);
    EXPECT_EQ(output_folder(c.table, c.output, c.tables, c.style), c.folder);
  }
}

// The stem is what names a table's folder inside the output folder, so two tables with the same
// stem clash there, as a/lead.csv and b/lead.csv do above.
TEST(TableStem, FileNameWithoutItsLastExtension) {
  struct StemCase {
    const char* table;
    PathStyle style;
    const char* stem;
  };
  // A dot at the end counts as an empty extension and goes, so "lead." becomes "lead", while a dot
  // at the very start belongs to the name. The Blei.CSV path appears twice to show the effect of
  // the style: for Windows the backslashes separate folders and only "Blei" is left, for POSIX
  // they are part of the name and stay.
  const StemCase cases[] = {
      {"data/lead.csv",      PathStyle::posix,   "lead"},
      {"lead.2024.csv",      PathStyle::posix,   "lead.2024"},
      {".csv",               PathStyle::posix,   ".csv"},
      {"lead.",              PathStyle::posix,   "lead"},
      {"C:\\t\\Blei.CSV",    PathStyle::windows, "Blei"},
      {"C:\\t\\Blei.CSV",    PathStyle::posix,   "C:\\t\\Blei"},
      {"Bl\xC3\xA9.csv",     PathStyle::posix,   "Bl\xC3\xA9"},  // UTF-8 passes as it is
  };
  for (const StemCase& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(table_stem(c.table, c.style), c.stem);
  }
}


// The fitness criterion and the report's digits, their defaults and bounds.
TEST(ParseOptions, FitShareAndDigits) {
  // For a row with an error the two numbers are not compared; they just repeat the defaults. The
  // error text has no "error: " in front, since this test reads Parsed::error directly and not
  // through shown().
  struct Row {
    std::vector<std::string> args;
    float fit_share;
    int digits;
    const char* error;  // "" when it runs
  };
  // The fit share obeys the same open range as the confidence level, so both 0 and 100 are
  // refused. The digits must be written as a whole number: "4.0" is refused although its value is
  // in range. In the last row --digits takes "x" as its value, so the complaint is about the
  // digits and not about a missing table.
  const Row rows[] = {
      {{"x"},                            20.0f, 4, ""},
      {{"--fit-share", "10", "x"},       10.0f, 4, ""},
      {{"--fit-share=37.5", "x"},        37.5f, 4, ""},
      {{"--fit-share=99.99", "x"},       99.99f, 4, ""},
      {{"--digits", "2", "x"},           20.0f, 2, ""},
      {{"--digits=9", "x"},              20.0f, 9, ""},
      {{"--fit-share", "0", "x"},        20.0f, 4, "--fit-share: the measurement share fit for purpose must be above 0 and below 100 (percent), not \"0\""},
      {{"--fit-share", "100", "x"},      20.0f, 4, "--fit-share: the measurement share fit for purpose must be above 0 and below 100 (percent), not \"100\""},
      {{"--fit-share", "20,5", "x"},     20.0f, 4, "--fit-share: \"20,5\" is not a number (write it with a decimal point, as in 20)"},
      {{"--digits", "1", "x"},           20.0f, 4, "--digits: the significant digits must be a whole number from 2 to 9, not \"1\""},
      {{"--digits", "10", "x"},          20.0f, 4, "--digits: the significant digits must be a whole number from 2 to 9, not \"10\""},
      {{"--digits", "4.0", "x"},         20.0f, 4, "--digits: the significant digits must be a whole number from 2 to 9, not \"4.0\""},
      {{"--digits", "x"},                20.0f, 4, "--digits: the significant digits must be a whole number from 2 to 9, not \"x\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args[0]);
    const Parsed p = parse_options(r.args);
    if (*r.error != '\0') {
      EXPECT_EQ(p.action, Action::usage_error);
      EXPECT_EQ(p.error, r.error);
      // After a usage error the options are left unchecked, as the run they would describe does
      // not take place.
      continue;
    }
    ASSERT_EQ(p.action, Action::run) << p.error;
    // Exact equality holds even for 99.99, which has no exact binary form: the literal in the row
    // and the parsed text both round to the nearest float.
    EXPECT_EQ(p.options.fit_share, r.fit_share);
    EXPECT_EQ(p.options.digits, r.digits);
  }
}

}  // namespace
}  // namespace velmaro
