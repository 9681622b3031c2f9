// The writer of lines: the opens of a file (refused when it is open in the
// program or is the input table), of the console and of nowhere; the
// buffered bytes and the CR LF line ends; and the deferred cut, so that a
// file keeps its old content until its first line is written.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fail.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/syscalls.h"

namespace velmaro {

void open_out(TextOut& out, std::string_view name) {
  const SysName sys = sys_name(name);
  IoError why = IoError::open_failed;
  if (refused_for_writing(identity_of_name(sys.text), why)) fail(why, shown_path(name));
  const int fd = sys_open_for_writing(sys.text);
  if (fd < 0) fail_because(IoError::open_failed, shown_path(name), errno);
  const FileId id = identity_of_fd(fd);
  if (refused_for_writing(id, why)) {
    sys_close(fd);
    fail(why, shown_path(name));
  }
  keep_name(out, name);
  out.fd = fd;
  out.id = id;
  out.written = false;
  out.cut = false;
  out.console = false;
  out.used = 0;
  enlist(out);
}

void open_console_out(TextOut& out) {
  keep_name(out, "standard output");
  out.fd = 1;
  out.id = {};
  out.written = true;
  out.cut = true;  // the console is never cut
  out.console = true;
  out.used = 0;
  enlist(out);
}

void open_discard_out(TextOut& out) {
  keep_name(out, "nowhere");
  out.fd = -1;
  out.id = {};
  out.written = true;
  out.cut = true;
  out.console = false;
  out.used = 0;
}

void close_out(TextOut& out) {
  flush(out);
  delist(out);
  if (out.fd > 1 && sys_close(out.fd) != 0) {
    const int err = errno;
    out.fd = -1;
    fail_because(IoError::write_failed, shown_path(name_of(out)), err);
  }
  out.fd = -1;
}

void put(TextOut& out, const char* text, std::size_t n) {
  out.written = true;
  while (n > 0) {
    if (out.used == out_buffer_size) flush(out);
    const std::size_t room = static_cast<std::size_t>(out_buffer_size - out.used);
    const std::size_t k = std::min(n, room);
    std::memcpy(out.buf + out.used, text, k);
    out.used += static_cast<int>(k);
    text += k;
    n -= k;
  }
}

void end_line(TextOut& out) {
  out.written = true;
  if (out_buffer_size - out.used < 2) flush(out);
  out.buf[out.used++] = '\r';
  out.buf[out.used++] = '\n';
  if (out.console) flush(out);
}

namespace {

// Writes n bytes from p, as many calls as the system needs; false when the
// file does not take them.
bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const long got = sys_write(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// Writes the buffered bytes, then n bytes from `more`; the first write of a
// file cuts it first, so that it holds exactly the lines written since its
// open. Returns false when the file does not take them.
bool write_out(TextOut& out, const char* more = nullptr, std::size_t n = 0) {
  if (out.fd < 0) {
    out.used = 0;  // a discarding TextOut, or a file that failed: the bytes go nowhere
    return true;
  }
  if (!out.written) return true;
  if (!out.cut) {
    out.cut = true;
    if (!out.console && (sys_truncate(out.fd) != 0 || sys_seek0(out.fd) != 0)) return false;
  }
  const std::size_t buffered = static_cast<std::size_t>(out.used);
  out.used = 0;
  return write_all(out.fd, out.buf, buffered) && write_all(out.fd, more, n);
}

}  // namespace

void write_failed(TextOut& out, int err) {
  out.fd = -1;  // no second attempt while the run ends
  fail_because(IoError::write_failed, shown_path(name_of(out)), err);
}

bool write_buffer(TextOut& out) { return write_out(out); }

int put_through_quietly(TextOut& out, const char* text, std::size_t n) {
  if (n <= static_cast<std::size_t>(out_buffer_size - out.used)) {
    put(out, text, n);
    return 0;
  }
  out.written = true;
  errno = 0;
  if (write_out(out, text, n)) return 0;
  out.fd = -1;  // the bytes from now on go nowhere
  return errno;
}

void put_through(TextOut& out, const char* text, std::size_t n) {
  if (const int err = put_through_quietly(out, text, n); err != 0) write_failed(out, err);
}

void flush(TextOut& out) {
  errno = 0;
  if (!write_out(out)) write_failed(out, errno);
}

}  // namespace velmaro
