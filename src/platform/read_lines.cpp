// The reader of lines: the opens of an input file (by its name, placed in
// the output folder, or by the command line's UTF-8 path), of bytes in
// memory and of the console; the buffer's refill; the lines taken byte by
// byte, passed over and counted; and text input of a width.
#include "platform/read_lines.h"

#include <cerrno>
#include <cstring>

#include "platform/fail.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/syscalls.h"

namespace velmaro {

void reset_reader(TextIn& in) {
  in.cur = in.end = in.buf;
  in.at_end = false;
  in.failed = false;
  in.line_open = false;
  in.line = 0;
}

namespace {

// An input file opened as fd becomes `in`; a folder ends the run.
void take_input(TextIn& in, int fd, std::string_view name) {
  if (is_folder_fd(fd)) {
    sys_close(fd);
    fail(IoError::is_folder, name);
  }
  in.fd = fd;
  in.id = identity_of_fd(fd);
  reset_reader(in);
  enlist(in);
}

}  // namespace

void open_in(TextIn& in, std::string_view name) {
  const SysName sys = sys_name(name);
  keep_name(in, name);
  const int fd = sys_open_for_reading(sys.text);
  if (fd < 0) {
    const int err = errno;
    if (is_folder_name(sys.text)) fail(IoError::is_folder, shown_path(name));
    if (err == ENOENT) fail(IoError::no_such_file, shown_path(name));
    fail_because(IoError::open_failed, shown_path(name), err);
  }
  take_input(in, fd, name);
}

void open_in_path(TextIn& in, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) fail(IoError::nul_in_name, path);
  keep_name(in, path);
  bool folder = false;
  const int fd = sys_open_path(path, folder);
  if (fd < 0) {
    if (folder) fail(IoError::is_folder, path);
    if (errno == ENOENT) fail(IoError::no_such_file, path);
    fail_because(IoError::open_failed, path, errno);
  }
  take_input(in, fd, path);
}

void skip_byte_order_mark(TextIn& in) {
  if (in.line != 0 || in.line_open) return;
  if (refill(in, 3) >= 3 && static_cast<unsigned char>(in.cur[0]) == 0xEF &&
      static_cast<unsigned char>(in.cur[1]) == 0xBB && static_cast<unsigned char>(in.cur[2]) == 0xBF)
    in.cur += 3;
}

void open_memory(TextIn& in, std::string_view name, const char* data, std::size_t size) {
  keep_name(in, name);
  in.fd = -1;
  in.id = {};
  in.cur = data;
  in.end = data + size;
  in.at_end = true;
  in.line_open = false;
  in.line = 0;
}

void open_console_in(TextIn& in) {
  keep_name(in, "standard input");
  in.fd = 0;
  in.id = {};
  reset_reader(in);
}

void close_in(TextIn& in) {
  if (in.fd > 0) sys_close(in.fd);
  delist(in);
  in.fd = -1;
  in.cur = in.end = in.buf;
  in.at_end = true;
}

std::uint64_t size_of(const TextIn& in) {
  if (in.fd < 0) return 0;
  return sys_size(in.fd);
}

void rewind_in(TextIn& in) {
  if (in.fd < 0) return;
  if (sys_seek0(in.fd) != 0) fail_because(IoError::read_failed, shown_path(name_of(in)), errno);
  reset_reader(in);
}

std::ptrdiff_t refill(TextIn& in, std::ptrdiff_t want) {
  if (in.at_end || in.fd < 0) return in.end - in.cur;
  // Whatever the console shows must be on the screen before the user is
  // waited for.
  if (in.fd == 0) flush_console_outs();
  // Keep the bytes in hand at the front of the buffer and read behind them.
  const std::ptrdiff_t kept = in.end - in.cur;
  if (in.cur != in.buf) std::memmove(in.buf, in.cur, static_cast<std::size_t>(kept));
  in.cur = in.buf;
  in.end = in.buf + kept;
  while (in.end - in.cur < want) {
    const long got = sys_read(in.fd, const_cast<char*>(in.end),
                              static_cast<std::size_t>(in.buf + in_buffer_size - in.end));
    if (got < 0) {
      if (errno == EINTR) continue;
      // Reading stops here; whoever needed more reports the error, so that
      // a read on another thread never ends the run itself.
      in.failed = true;
      in.error = errno;
      in.at_end = true;
      break;
    }
    if (got == 0) {
      in.at_end = true;
      break;
    }
    in.end += got;
  }
  return in.end - in.cur;
}

void fail_at_end(const TextIn& in) {
  if (in.failed) fail_because(IoError::read_failed, shown_path(name_of(in)), in.error);
  fail(IoError::end_of_file, name_of(in), in.line + 1);
}

void finish_line(TextIn& in) {
  while (in.line_open) {
    // Fast path: look for the line end in the bytes in hand.
    const void* lf = std::memchr(in.cur, '\n', static_cast<std::size_t>(in.end - in.cur));
    if (lf != nullptr) {
      in.cur = static_cast<const char*>(lf) + 1;
      in.line_open = false;
      return;
    }
    in.cur = in.end;
    if (refill(in, 1) == 0) in.line_open = false;
  }
}

bool skip_line(TextIn& in) {
  const int c = get(in);
  if (c == k_eof) return false;
  if (c != k_eol) finish_line(in);
  return true;
}

long count_lines(TextIn& in) {
  long n = 0;
  finish_line(in);
  while (refill(in, 1) > 0) {
    // Every LF ends a line; bytes after the last LF form one more line.
    const char* p = in.cur;
    while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(in.end - p))) {
      ++n;
      p = static_cast<const char*>(lf) + 1;
    }
    in.line_open = p != in.end;
    in.cur = in.end;
  }
  if (in.line_open) {
    ++n;
    in.line_open = false;
  }
  in.line += n;
  return n;
}

bool read_text(TextIn& in, char* out, int w, bool* longer) {
  int c = get(in);
  if (c == k_eof) return false;
  int n = 0;
  while (c != k_eol && n < w) {
    out[n++] = static_cast<char>(c);
    if (n < w) c = get(in);
  }
  if (n < w) std::memset(out + n, ' ', static_cast<std::size_t>(w - n));
  if (longer != nullptr) {
    *longer = false;
    if (c != k_eol) {
      while ((c = get(in)) != k_eol && c != k_eof)
        if (c != ' ') *longer = true;
      return true;
    }
  }
  if (c != k_eol) finish_line(in);
  return true;
}

bool read_text_seeking(TextIn& in, char* out, int w, char sought, bool& found) {
  found = false;
  int c = get(in);
  if (c == k_eof) return false;
  int n = 0;
  while (c != k_eol && n < w) {
    out[n++] = static_cast<char>(c);
    if (n < w) c = get(in);
  }
  if (n < w) {
    std::memset(out + n, ' ', static_cast<std::size_t>(w - n));
    return true;
  }
  if (c == k_eol) return true;
  while ((c = get(in)) != k_eol && c != k_eof)
    if (c == static_cast<unsigned char>(sought)) found = true;
  return true;
}

}  // namespace velmaro
