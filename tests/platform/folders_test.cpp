/*
 * Checks the code that recognises a result folder, builds a new one beside it and puts it in
 * place. The tests work on real folders below a scratch root, which the fixture makes before a
 * test and removes after it. A folder is first judged by its entries, then filled under a partial
 * name, and only then placed under its final name. Placing judges the target again, so the tests
 * change the target between these steps. Tests that need symbolic links or inode numbers are left
 * out under Windows.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/fail.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

// Letter case counts: CuX.TXT is a result name and CuX.txt is not, although resultsX.txt is. A
// known ending is not enough either, since a dot or a blank in the stem rules the name out.
TEST(ResultName, NamesTheProgramGivesItsFiles) {
  struct Case {
    const char* name;
    bool ours;
  };
  const Case cases[] = {
      {"CuX.TXT", true},        {"CuP.DAT", true},          {"X.TXT", true},  // a name of punctuation only
      {"ANOV.TXT", true},       {"ANOVLN.TXT", true},       {"FILETP.CTL", true},
      {"resultsX.txt", true},   {"summary.csv", true},      {"summary.json", true},
      {"report.html", true},    {".velmaro-results", true}, {"Zo\xC3\xAB" "X.TXT", true},
      {"notes.txt", false},     {"a.bX.TXT", false},        {"Cu X.TXT", false},  // a stem never holds them
      {"CuX.txt", false},       {"lead.csv", false},        {"CuX.TXT.bak", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_result_name(c.name), c.ours);
  }
}

TEST(ReasonText, TheSystemsReasonsInWords) {
  struct Case {
    int err;
    const char* text;
  };
  const Case cases[] = {
      {ENOSPC, "no space left on the device"}, {EROFS, "read-only file system"},
      {EACCES, "permission denied"},           {ENOTDIR, "not a folder"},
      {ENAMETOOLONG, "name too long"},
#ifdef ELOOP
      {ELOOP, "it is a symbolic link, which is not followed"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(reason_text(c.err), c.text);
  }
  // The wording for this error differs between systems, so the test asks only that there is some.
  EXPECT_FALSE(reason_text(EILSEQ).empty());  // the system's own words
}

// Gives each test a root of its own. The working folder stays as it was, so names must go through
// at() to land below the root.
class Folders : public ::testing::Test {
 public:
  void SetUp() override {
    // The random number keeps runs at the same time apart, and the test name tells whose folder it
    // is.
    root_ = fs::temp_directory_path() / ("velmaro-folders-" + std::to_string(std::random_device{}()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    fs::remove_all(root_);
  }
  // A full path on the right side of "/" replaces root_, so at() and file() also take paths that
  // at() returned earlier. The cases of LookTellsWhatStandsThere rely on this when they pass d +
  // "/CuX.TXT".
  std::string at(const std::string& name) const { return (root_ / name).string(); }
  void file(const std::string& name, const std::string& bytes = "x") const {
    fs::create_directories(fs::path(at(name)).parent_path());
    std::ofstream(at(name), std::ios::binary) << bytes;
  }
  // A file that is missing reads as an empty string, so comparing with text that is not empty also
  // proves that the file exists.
  std::string bytes(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_;
};

TEST_F(Folders, LookTellsWhatStandsThere) {
  struct Case {
    const char* name;
    void (*make)(Folders&, const std::string&);
    FolderState state;
    // The entry that makes the folder foreign, or empty when no single entry is to blame, as in a
    // folder with only result names but no marker.
    const char* entry;
    bool links = false;  // the case makes symbolic links (not under Windows)
  };
  const Case cases[] = {
      {"missing", [](Folders&, const std::string&) {}, FolderState::missing, ""},
      {"empty", [](Folders&, const std::string& d) { fs::create_directory(d); }, FolderState::empty, ""},
      {"marked", [](Folders& f, const std::string& d) { f.file(d + "/.velmaro-results"); f.file(d + "/CuX.TXT"); },
       FolderState::ours, ""},
      {"earlier version", [](Folders& f, const std::string& d) { f.file(d + "/summary.json"); },
       FolderState::ours, ""},
      {"marked, a link in it", [](Folders& f, const std::string& d) {
         f.file(d + "/.velmaro-results");
         // Beside a real marker, a link with a result name does not make the folder foreign.
         fs::create_symlink("/nowhere", d + "/CuX.TXT");
       }, FolderState::ours, "", true},
      {"marker a link", [](Folders& f, const std::string& d) {
         f.file(d + "/CuX.TXT");
         fs::create_directory(d);
         // A link under the marker's name does not mark the folder, so it counts as foreign
         // although both names in it are result names.
         fs::create_symlink("/nowhere", d + "/.velmaro-results");
       }, FolderState::foreign, "", true},
      {"a stranger", [](Folders& f, const std::string& d) { f.file(d + "/.velmaro-results"); f.file(d + "/notes.txt"); },
       FolderState::foreign, "notes.txt"},
      {"a subfolder", [](Folders& f, const std::string& d) { f.file(d + "/summary.json"); fs::create_directory(d + "/CuX.TXT"); },
       FolderState::foreign, "CuX.TXT"},
      {"unmarked", [](Folders& f, const std::string& d) { f.file(d + "/CuX.TXT"); }, FolderState::foreign, ""},
      {"a link", [](Folders& f, const std::string& d) { f.file("else/x"); fs::create_directory_symlink(f.at("else"), d); },
       FolderState::link, "", true},
      {"a file", [](Folders& f, const std::string& d) { f.file(fs::path(d).filename().string()); }, FolderState::not_folder, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one root, so each gets a fresh name: r1, r2 and so on.
    const std::string d = at("r" + std::to_string(++n));
#ifdef _WIN32
    if (c.links) continue;
#endif
    c.make(*this, d);
    const FolderLook look = look_at_folder(d, {});
    EXPECT_EQ(look.state, c.state);
    EXPECT_EQ(look.entry, c.entry);
  }
}

#ifndef _WIN32
TEST_F(Folders, TheInputTableMakesAFolderForeign) {
  file("r/.velmaro-results");
  file("r/CuX.TXT");
  const fs::path p = at("r/CuX.TXT");
  FileId id;
  id.dev = 0;
  const FolderLook plain = look_at_folder(at("r"), id);
  EXPECT_EQ(plain.state, FolderState::ours);
  struct stat st;
  // lstat describes the entry itself and does not follow a link.
  ASSERT_EQ(::lstat(p.c_str(), &st), 0);
  id.dev = static_cast<std::uint64_t>(st.st_dev);
  id.ino = static_cast<std::uint64_t>(st.st_ino);
  id.valid = true;
  // Same folder, same entries: only the file id differs from the first look, so it alone turns the
  // marked folder foreign and names CuX.TXT.
  const FolderLook look = look_at_folder(at("r"), id);
  EXPECT_EQ(look.state, FolderState::foreign);
  EXPECT_EQ(look.entry, "CuX.TXT");
}
#endif

// Both ways of putting a folder in place, at once and by renaming aside,
// give the same folders.
TEST_F(Folders, PlaceReplacesAnEarlierFolderWhole) {
  for (const bool at_once : {true, false}) {
    SCOPED_TRACE(at_once ? "at once" : "aside");
    fs::remove_all(at("out"));
    file("out/.velmaro-results");
    // The new folder has no ZnX.TXT, so this file would survive if the two were merged instead of
    // exchanged.
    file("out/ZnX.TXT", "old");
    const std::string partial = make_partial_folder(at("out"));
    // The partial folder stands beside its target, which lets a rename move it without crossing
    // file systems.
    EXPECT_EQ(fs::path(partial).parent_path(), root_);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // name has this prefix.
    EXPECT_EQ(fs::path(partial).filename().string().rfind(".out.partial-", 0), 0u);
    file(fs::path(partial).filename().string() + "/CuX.TXT", "new");
    place_folder(partial, at("out"), {}, at_once);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(bytes("out/CuX.TXT"), "new");
    EXPECT_FALSE(fs::exists(at("out/ZnX.TXT")));
    int others = 0;
    // Each comparison adds 0 or 1: with only "out" in the root the sum is 0, and one leftover
    // folder would make it 1.
    for (const auto& e : fs::directory_iterator(root_)) others += e.path().filename() != "out";
    EXPECT_EQ(others, 0);  // nothing set aside is left
  }
}

TEST_F(Folders, PlaceMakesAMissingOrEmptyFolder) {
  for (const bool at_once : {true, false}) {
    for (const bool empty : {true, false}) {
      SCOPED_TRACE(std::string(at_once ? "at once" : "aside") + (empty ? ", empty" : ", missing"));
      fs::remove_all(at("out"));
      if (empty) fs::create_directory(at("out"));
      const std::string partial = make_partial_folder(at("out"));
      file(fs::path(partial).filename().string() + "/CuX.TXT", "new");
      place_folder(partial, at("out"), {}, at_once);
      EXPECT_EQ(bytes("out/CuX.TXT"), "new");
      EXPECT_FALSE(fs::exists(partial));
    }
  }
}

// A folder that became something else meanwhile is left as it is, and so is
// the finished folder.
TEST_F(Folders, PlaceRefusesWhatIsNotTheProgramsAndKeepsBoth) {
  for (const bool at_once : {true, false}) {
    SCOPED_TRACE(at_once ? "at once" : "aside");
    fs::remove_all(at("out"));
    const std::string partial = make_partial_folder(at("out"));
    file(fs::path(partial).filename().string() + "/CuX.TXT", "new");
    // Written after the partial folder was made, so the target turns foreign between the two steps
    // and only the check within place_folder can notice it.
    file("out/notes.txt", "mine");
    EXPECT_THROW(place_folder(partial, at("out"), {}, at_once), RunEnded);
    EXPECT_EQ(bytes("out/notes.txt"), "mine");
    EXPECT_TRUE(fs::exists(fs::path(partial) / "CuX.TXT"));
    // A refused placing leaves the partial folder to its caller, so each round removes its own.
    remove_folder(partial);
  }
}

#ifndef _WIN32
TEST_F(Folders, ReachedFolderFollowsALink) {
  fs::create_directories(at("real/out"));
  fs::create_directory_symlink(at("real/out"), at("out"));
  // The temporary folder may itself lie behind a link, so the expected path is made canonical too.
  // A folder that is no link, or is missing, comes back exactly as given.
  EXPECT_EQ(fs::path(reached_folder(at("out"))), fs::canonical(at("real/out")));
  EXPECT_EQ(reached_folder(at("real/out")), at("real/out"));
  EXPECT_EQ(reached_folder(at("missing")), at("missing"));
}

TEST_F(Folders, RemoveNeverFollowsALink) {
  file("keep/x", "kept");
  file("gone/a");
  // Removal must delete this link and not enter it; otherwise keep/x would be lost and read as
  // empty below.
  fs::create_directory_symlink(at("keep"), at("gone/link"));
  remove_folder(at("gone"));
  EXPECT_FALSE(fs::exists(at("gone")));
  EXPECT_EQ(bytes("keep/x"), "kept");
}
#endif

}  // namespace
}  // namespace velmaro
