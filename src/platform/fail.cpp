#include "platform/fail.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/worker.h"

namespace velmaro {

namespace {

bool end_by_exception = false;

// What happened, in two pieces around the file name.
struct Wording {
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
  }
  return {"input/output error in file", ""};
}

// Writes bytes that may hold control characters or NUL as visible text.
void put_visible(std::string_view text) {
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      static constexpr char hex[] = "0123456789ABCDEF";
      const char code[] = {'\\', 'x', hex[c >> 4], hex[c & 15], '\0'};
      std::fputs(code, stderr);
    } else {
      std::fputc(c, stderr);
    }
  }
}

void put_number(const char* label, long n) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits - 1, n);
  *r.ptr = '\0';
  std::fputs(label, stderr);
  std::fputs(digits, stderr);
}

}  // namespace

void set_end_by_exception(bool on) { end_by_exception = on; }
bool ends_by_exception() { return end_by_exception; }

void end_run(int status) {
  join_all_workers();
  flush_all();
  if (end_by_exception) {
    close_all();
    throw RunEnded{status};
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

void fail_out_of_memory() {
  std::fputs("Error: out of memory: the system gave the program no more memory; "
             "close other programs and run it again\n", stderr);
  end_run(1);
}

void fail(IoError kind, std::string_view file, long line, int item, std::string_view text) {
  // The message first, so that it is there even if flushing a file fails.
  const Wording w = wording(kind);
  std::fputs("Error: ", stderr);
  std::fputs(w.before, stderr);
  std::fputs(" \"", stderr);
  put_visible(file);
  std::fputc('"', stderr);
  std::fputs(w.after, stderr);
  if (line > 0) put_number(", line ", line);
  if (item > 0) put_number(", item ", item);
  if (!text.empty()) {
    std::fputs(": \"", stderr);
    put_visible(text);
    std::fputc('"', stderr);
  }
  std::fputs("\r\n", stderr);
  std::fflush(stderr);
  end_run(1);
}

}  // namespace velmaro
