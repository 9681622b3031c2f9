// The split read's marks: the lines counted with the mark of a line start
// at a byte offset, the offset of a reader, and a second reader of the same
// file placed at a mark, from which a second thread reads on.
#include <cstring>

#include "platform/paths.h"
#include "platform/read_lines.h"
#include "platform/syscalls.h"

namespace velmaro {

long count_lines(TextIn& in, std::uint64_t from, LineMark& mark) {
  mark = {};
  finish_line(in);
  const long long start = offset_of(in);
  if (start < 0) return count_lines(in);
  // As count_lines, with `at` the offset of in.cur: the first line start at
  // or after `from` is marked, and kept if a line does begin there.
  long n = 0;
  std::uint64_t at = static_cast<std::uint64_t>(start);
  if (at >= from) mark = {at, in.line + 1};
  while (refill(in, 1) > 0) {
    const char* p = in.cur;
    while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(in.end - p))) {
      ++n;
      p = static_cast<const char*>(lf) + 1;
      const std::uint64_t next = at + static_cast<std::uint64_t>(p - in.cur);
      if (mark.line == 0 && next >= from) mark = {next, in.line + n + 1};
    }
    in.line_open = p != in.end;
    at += static_cast<std::uint64_t>(in.end - in.cur);
    in.cur = in.end;
  }
  if (in.line_open) {
    ++n;
    in.line_open = false;
  }
  if (mark.line > in.line + n) mark = {};
  in.line += n;
  return n;
}

long long offset_of(const TextIn& in) {
  if (in.fd <= 0) return -1;
  const long long pos = sys_tell(in.fd);
  return pos < 0 ? -1 : pos - (in.end - in.cur);
}

bool open_again_at(TextIn& second, const TextIn& in, const LineMark& at) {
  if (in.fd <= 0 || at.line <= 0) return false;
  const int fd = sys_open_again(in.fd);
  if (fd < 0) return false;
  if (!same_file(identity_of_fd(fd), in.id) || !sys_seek_to(fd, at.offset)) {
    sys_close(fd);
    return false;
  }
  keep_name(second, name_of(in));
  second.fd = fd;
  second.id = in.id;
  reset_reader(second);
  second.line = at.line - 1;
  return true;
}

}  // namespace velmaro
