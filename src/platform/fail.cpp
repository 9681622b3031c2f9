/*
 * Turns an error into one line of text and ends the run with status 1. For an I/O error the kind
 * picks a wording, message() sets the quoted file name inside it and appends the position,
 * offending text and system reason where they are given, and end_run takes the finished string.
 * That string is complete before the files are closed and copies what the views point at, so
 * callers may pass temporaries that the end of the run destroys.
 */
#include "platform/fail.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "platform/files.h"

namespace velmaro {

namespace {

// What happened, in two pieces around the file name.
struct Wording {
  // Neither piece holds the quotes, and `after` brings its own leading space or colon, because
  // message() sets it directly behind the closing quote.
  const char* before;
  const char* after;
};

Wording wording(IoError kind) {
  switch (kind) {
    case IoError::open_failed: return {"cannot open or create file", ""};
    case IoError::write_failed: return {"cannot write file", ""};
    case IoError::read_failed: return {"cannot read file", ""};
    case IoError::already_open:
      return {"cannot open file", " for writing: it is already open in this program"};
    case IoError::is_input_table:
      return {"cannot open file", " for writing: it is the input table, which is only read"};
    case IoError::nul_in_name: return {"cannot open file", ": its name holds a NUL byte"};
    case IoError::end_of_file: return {"unexpected end of file", ""};
    case IoError::bad_number: return {"cannot read a number from file", ""};
    case IoError::bad_repeat: return {"bad repeat count in file", ""};
    case IoError::no_such_file: return {"cannot open file", ": no such file"};
    case IoError::is_folder: return {"cannot open file", " for reading: it is a folder"};
    case IoError::name_too_long:
      return {"cannot open file", ": the name is longer than 40 characters"};
    case IoError::empty_value: return {"empty value in file", ""};
    case IoError::make_folder_failed: return {"cannot make folder", ""};
    case IoError::place_folder_failed:
      return {"cannot put the finished results in the place of folder", ""};
    case IoError::folder_is_link:
      return {"cannot write the results into folder",
              ": it is a symbolic link, which is not followed (remove the link, or name the folder"
              " it points at with -o)"};
    // This wording runs on into the text that message() appends, giving such as: "notes.txt";
    // without a text the sentence would break off.
    case IoError::folder_not_ours:
      return {"cannot write the results into folder",
              ": it holds what this program did not write, and is left as it is (move that away, or"
              " name another folder with -o), such as"};
    case IoError::folder_unmarked:
      return {"cannot write the results into folder",
              ": it holds result files but not the file .velmaro-results that marks the program's"
              " results folders, and is left as it is (delete it, or name another folder with -o)"};
    case IoError::folder_unreadable: return {"cannot read folder", ""};
    case IoError::folder_is_file: return {"cannot write the results into folder", ": it is not a folder"};
    case IoError::folder_raced:
      return {"cannot put the finished results in the place of folder",
              ": another run put its results there at the same time (run again)"};
  }
  // The switch has a case for each named kind and no default, so a compiler that checks enum
  // switches can point out a kind added without a wording; only a value outside the list gets
  // here.
  return {"input/output error in file", ""};
}

// The reasons the system gives, in the program's words.
struct Reason {
  int err;
  const char* text;
};
constexpr Reason reasons[] = {
    {ENOSPC,       "no space left on the device"},
    {EROFS,        "read-only file system"},
    {EACCES,       "permission denied"},
    {EPERM,        "permission denied"},
    {ENOTDIR,      "not a folder"},
    {ENAMETOOLONG, "name too long"},
    {ENOENT,       "no such file or folder"},
    {EISDIR,       "it is a folder"},
    {EEXIST,       "it exists already"},
    {ENOTEMPTY,    "the folder is not empty"},
    {EFBIG,        "the file is larger than allowed"},
    {EIO,          "input/output error"},
    {EMFILE,       "too many open files"},
    {ENFILE,       "too many open files"},
    {EBUSY,        "it is in use"},
    {EXDEV,        "not on the same device"},
#ifdef ELOOP
    {ELOOP,        "it is a symbolic link, which is not followed"},
#endif
#ifdef EDQUOT
    {EDQUOT,       "the disk quota is used up"},
#endif
};

// Adds bytes that may hold control characters or NUL as visible text.
void put_visible(std::string& out, std::string_view text) {
  for (const char ch : text) {
    // Taken as unsigned, since where char is signed the bytes of a non-ASCII UTF-8 name would be
    // negative, count as below 32 and be escaped. A tab, 9, becomes \x09: 9 >> 4 is 0 and 9 & 15
    // is 9.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      static constexpr char hex[] = "0123456789ABCDEF";
      const char code[] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
      // The four characters have no NUL after them, so the length must be given.
      out.append(code, sizeof code);
    } else {
      out += ch;
    }
  }
}

void put_number(std::string& out, const char* label, long n) {
  // A 64-bit long needs at most 19 digits and a sign, so 24 characters are enough and the error
  // code of to_chars is left unread.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  out += label;
  out.append(digits, r.ptr);
}

}  // namespace

void fail_out_of_memory() {
  end_run(1, "Error: out of memory: the system gave the program no more memory; "
             "close other programs and run it again\n");
}

std::string reason_text(int err) {
  // The first match wins, so two names that share a value on some system do no harm.
  for (const Reason& r : reasons)
    if (r.err == err) return r.text;
  return std::strerror(err);
}

namespace {

std::string message(IoError kind, std::string_view file, long line, int item, std::string_view text,
                    int err) {
  const Wording w = wording(kind);
  std::string out = "Error: ";
  out += w.before;
  out += " \"";
  put_visible(out, file);
  out += '"';
  out += w.after;
  if (line > 0) put_number(out, ", line ", line);
  if (item > 0) put_number(out, ", item ", item);
  if (!text.empty()) {
    out += ": \"";
    put_visible(out, text);
    out += '"';
  }
  if (err != 0) {
    out += ": ";
    out += reason_text(err);
  }
  out += "\r\n";
  return out;
}

}  // namespace

void fail(IoError kind, std::string_view file, long line, int item, std::string_view text) {
  end_run(1, message(kind, file, line, item, text, 0));
}

void fail_because(IoError kind, std::string_view file, int err) {
  end_run(1, message(kind, file, 0, 0, {}, err));
}

// Both arguments pass through put_visible, so a line break inside either cannot split the message.
void fail_internal(std::string_view what, std::string_view name) {
  std::string out = "Error: internal error: ";
  put_visible(out, what);
  if (!name.empty()) {
    out += ": \"";
    put_visible(out, name);
    out += '"';
  }
  out += " (a fault of the program: please report it)\r\n";
  end_run(1, std::move(out));
}

}  // namespace velmaro
