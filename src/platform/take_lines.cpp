// The comparison of the next lines with lines as they were written: a run
// that finds a file's lines as it wrote them passes over them whole,
// without reading them byte by byte.
#include <cstring>

#include "platform/digest.h"
#include "platform/files.h"

namespace velmaro {

bool take_line_if(TextIn& in, const char* text, std::size_t n) {
  if (in.line_open) return false;
  const auto want = static_cast<std::ptrdiff_t>(n) + 2;
  const std::ptrdiff_t have = in.end - in.cur < want ? refill(in, want) : in.end - in.cur;
  const auto size = static_cast<std::ptrdiff_t>(n);
  if (have < size || std::memcmp(in.cur, text, n) != 0) return false;
  // The line end after it: LF, CR LF, or the end of the file.
  std::ptrdiff_t taken = size;
  if (have > size) {
    if (in.cur[size] == '\n') taken = size + 1;
    else if (in.cur[size] == '\r' && have > size + 1 && in.cur[size + 1] == '\n') taken = size + 2;
    else return false;
  } else if (n == 0) {
    return false;  // no line left
  }
  in.cur += taken;
  ++in.line;
  return true;
}

namespace {

// Whether the next n bytes are in hand (n at most in_buffer_size), asking
// the file for more where needed. Not when a line is begun.
bool bytes_in_hand(TextIn& in, std::size_t n) {
  if (in.line_open || n > static_cast<std::size_t>(in_buffer_size)) return false;
  const auto size = static_cast<std::ptrdiff_t>(n);
  const std::ptrdiff_t have = in.end - in.cur < size ? refill(in, size) : in.end - in.cur;
  return have >= size;
}

}  // namespace

bool lines_are(TextIn& in, const char* text, std::size_t n) {
  return bytes_in_hand(in, n) && std::memcmp(in.cur, text, n) == 0;
}

bool lines_have_digest(TextIn& in, const Digest& digest, std::size_t n) {
  return bytes_in_hand(in, n) && digest_of(in.cur, n) == digest;
}

void pass_lines(TextIn& in, std::size_t n, long lines) {
  in.cur += static_cast<std::ptrdiff_t>(n);
  in.line += lines;
}

}  // namespace velmaro
