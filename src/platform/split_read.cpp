// The split read's marks: the lines counted with the marks of line starts
// at byte offsets, the offset of a reader, and more readers of the same
// file placed at the marks, from which other threads read on.
#include <cstring>

#include "platform/paths.h"
#include "platform/read_lines.h"
#include "platform/syscalls.h"

namespace velmaro {

long count_lines(TextIn& in, const std::uint64_t* from, int n, LineMarks& marks) {
  marks = {};
  finish_line(in);
  const long long start = offset_of(in);
  if (start < 0) return count_lines(in);
  if (n > max_line_marks) n = max_line_marks;
  // As count_lines, with `at` the offset of in.cur: the line that begins at
  // byte `offset`, numbered `line`, is marked for every offset not yet
  // marked at or before it, and kept if a line does begin there.
  int next = 0;  // the first offset not yet marked
  const auto mark = [&](std::uint64_t offset, long line) {
    if (from[next] > offset) return;
    marks.at[marks.count++] = {offset, line};
    while (next < n && from[next] <= offset) ++next;
  };
  long lines = 0;
  std::uint64_t at = static_cast<std::uint64_t>(start);
  if (next < n) mark(at, in.line + 1);
  while (refill(in, 1) > 0) {
    const char* p = in.cur;
    while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(in.end - p))) {
      ++lines;
      p = static_cast<const char*>(lf) + 1;
      if (next < n) mark(at + static_cast<std::uint64_t>(p - in.cur), in.line + lines + 1);
    }
    in.line_open = p != in.end;
    at += static_cast<std::uint64_t>(in.end - in.cur);
    in.cur = in.end;
  }
  if (in.line_open) {
    ++lines;
    in.line_open = false;
  }
  // Only the last mark can stand after the last line: at a line end at the
  // very end of the file.
  if (marks.count > 0 && marks.at[marks.count - 1].line > in.line + lines) --marks.count;
  in.line += lines;
  return lines;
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
