#include "input/read_fail.h"

#include <cstddef>
#include <string_view>

#include "platform/fail.h"

namespace velmaro {

void read_free_or_fail(TextIn& in, float* values, int n) {
  const ReadResult r = read_free(in, values, n);
  if (r.status != ReadStatus::ok) fail_read(in, r);
}

void fail_read(const TextIn& in, const ReadResult& r) {
  const std::string_view text(r.text, static_cast<std::size_t>(r.text_len));
  switch (r.status) {
    case ReadStatus::ok:
    case ReadStatus::end_of_file:
      break;
    case ReadStatus::bad_number:
      fail(IoError::bad_number, name_of(in), r.line, r.item, text);
    case ReadStatus::bad_repeat:
      fail(IoError::bad_repeat, name_of(in), r.line, r.item, text);
  }
  // The end of the file, or a file that could not be read further.
  fail(in.failed ? IoError::read_failed : IoError::end_of_file, name_of(in), r.line, r.item);
}

}  // namespace velmaro
