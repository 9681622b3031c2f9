#include "input/reade.h"

#include <memory>
#include <vector>

#include "input/read_fail.h"
#include "input/texts.h"
#include "platform/fail.h"
#include "platform/fmath.h"
#include "platform/fpenv.h"
#include "platform/worker.h"
#include "text/free_read.h"
#include "text/lines.h"

namespace velmaro {

namespace {

// The line each read ended in, by site and position (ReadRoom).
using LineOf = long[nd + 1][5];

// Data line d (from 1) is line j of site i.
int site_of(long d) { return static_cast<int>((d - 1) / 4) + 1; }
int position_of(long d) { return static_cast<int>((d - 1) % 4) + 1; }

// Reads data lines first..last, ncol + 1 values each, into a. A value left
// empty (an empty field, a null repeat, a slash before the last value) would
// be analysed as a zero: the run ends at it instead, as at a failed read.
void read_lines(MeasurementTable& a, LineOf& line_of, TextIn& input, long first, long last, int nvalues,
                float* line) {
  for (long d = first; d <= last; ++d) {
    const int i = site_of(d);
    const int j = position_of(d);
    for (int k = 1; k <= nvalues; ++k) line[k] = 0.0f;
    const ReadResult read = read_free(input, line + 1, nvalues);
    if (read.null_item != 0 && (read.status == ReadStatus::ok || read.item > read.null_item))
      fail(IoError::empty_value, name_of(input), read.line, read.null_item);
    if (read.status != ReadStatus::ok) fail_read(input, read);
    line_of[i][j] = read.line;
    for (int k = 1; k <= nvalues; ++k) a[i][k][j] = line[k];
  }
}

// A part of the data lines after the first part, read at the same time by a
// worker, by a reader of its own, started at a line start.
struct Part {
  TextIn in;
  LineMark at;     // where its reader began
  long first = 0;  // its data lines, first..last
  long last = 0;
  float line[md + 1];
  bool taken = false;  // every read took exactly its own line, and all its values
  unsigned flags = 0;  // the floating-point flags its reads raised
  Part() = default;
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;
  ~Part() { close_in(in); }
};
using Parts = std::vector<std::unique_ptr<Part>>;

// Reads data lines first..last as read_lines would, while every read begins
// at a line start, ends in that same line, fails nowhere and leaves no value
// empty; returns false at the first read that does not (the reads then give
// no more than read_lines, which has to read them itself). Never ends the
// run.
bool read_lines_whole(MeasurementTable& a, LineOf& line_of, TextIn& in, long first, long last, int nvalues,
                float* line) {
  for (long d = first; d <= last; ++d) {
    const int i = site_of(d);
    const int j = position_of(d);
    if (in.line_open) return false;
    const long own_line = in.line + 1;
    for (int k = 1; k <= nvalues; ++k) line[k] = 0.0f;
    const ReadResult read = read_free(in, line + 1, nvalues);
    if (read.status != ReadStatus::ok || read.null_item != 0 || read.line != own_line) return false;
    line_of[i][j] = read.line;
    for (int k = 1; k <= nvalues; ++k) a[i][k][j] = line[k];
  }
  // A file that could not be read further looked like its end: a value cut
  // there may have been read as a shorter one.
  return !in.failed;
}

// Whether the reader stands where a part began: at the start of that line,
// in the same file, still readable.
bool stands_at(const TextIn& in, const LineMark& at) {
  return !in.line_open && !in.failed && in.line == at.line - 1 &&
         offset_of(in) == static_cast<long long>(at.offset);
}

// The parts after the first, one a mark that begins a data line after the
// first and after the one the part before began with (a mark repeated or
// out of order is passed over), each with a reader opened again at its mark
// (a mark whose reader cannot be opened is passed over too: the part before
// reads on). None when the input is no file or does not stand at a line
// start.
Parts parts_at(const LineMarks& marks, const TextIn& input, long nlines) {
  Parts parts;
  if (input.line_open || input.fd <= 0) return parts;
  long before = 1;  // the first data line of the part before
  for (int m = 0; m < marks.count && m < max_line_marks; ++m) {
    const long d = marks.at[m].line - input.line;
    if (d <= before || d > nlines) continue;
    auto part = std::make_unique<Part>();
    if (!open_again_at(part->in, input, marks.at[m])) continue;
    part->at = marks.at[m];
    part->first = d;
    if (!parts.empty()) parts.back()->last = d - 1;
    part->last = nlines;
    parts.push_back(std::move(part));
    before = d;
  }
  return parts;
}

// Whether the parts' values are what this reader would have read: it stands
// where the first part began, each part's reads took one whole line of its
// own, and each part's reader stands where the next part began.
bool chained(const Parts& parts, const TextIn& input) {
  const TextIn* before = &input;
  for (const auto& part : parts) {
    if (!stands_at(*before, part->at) || !part->taken) return false;
    before = &part->in;
  }
  return true;
}

// The logarithms of the values of data lines first..last.
void take_logarithms(const MeasurementTable& a, MeasurementTable& aln, int ncol, long first, long last) {
  for (long d = first; d <= last; ++d) {
    const int i = site_of(d);
    const int j = position_of(d);
    for (int k = 1; k <= ncol; ++k) aln[i][k][j] = log_f(a[i][k][j]);
  }
}

// The first site whose four identifiers are not all equal, or 0.
int first_failing_site(const MeasurementTable& a, int nsample, int ncol) {
  const int id = ncol + 1;
  for (int i = 1; i <= nsample; ++i)
    for (int j = 2; j <= 4; ++j)
      if (!(a[i][id][j] == a[i][id][1])) return i;
  return 0;
}

}  // namespace

void reade(MeasurementTable& a, MeasurementTable& aln, ReadRoom& room, int nsample, int ncol, TextIn& input,
           Console& console, WorkerPool& pool, Refusal* refusal, const LineMarks& marks) {
  LineOf& line_of = room.line_of;
  float* const line = room.line;
  const int nvalues = ncol + 1;
  const long nlines = 4L * nsample;
  // 1. Every line's values, ncol + 1 of them. A large table is read in
  //    parts at once: workers read the parts after the first, each by a
  //    reader of its own, while this thread reads up to them.
  const Parts parts = parts_at(marks, input, nlines);
  TaskGroup readers(pool);  // after `parts`: waited for before their readers are closed
  for (const auto& part : parts)
    readers.start([&a, &aln, &line_of, p = part.get(), nvalues, ncol] {
      // The flags of its reads and logarithms are kept apart, and given
      // back only if they are taken (the task leaves none behind to merge).
      p->flags = flags_of([&] {
        p->taken = read_lines_whole(a, line_of, p->in, p->first, p->last, nvalues, p->line);
        if (p->taken) take_logarithms(a, aln, ncol, p->first, p->last);
      });
    });
  read_lines(a, line_of, input, 1, parts.empty() ? nlines : parts.front()->first - 1, nvalues, line);
  if (parts.empty()) {
    // 3. The logarithms, all of them before any site is checked.
    take_logarithms(a, aln, ncol, 1, nlines);
  } else {
    const long rest = parts.front()->first;  // the first data line after this thread's part
    // This thread's part's logarithms, while the workers still read; their
    // flags are kept apart until the rest is read, so that a read of it
    // that fails ends the run with the flags it always had.
    const unsigned first_logs = flags_of([&] { take_logarithms(a, aln, ncol, 1, rest - 1); });
    // 2. The other parts' values are what this reader would have read when
    //    they chain up to it: it now stands where the first of them began,
    //    and each was read whole and ended where the next began. Else it
    //    reads them all itself, as if they had never been read, flags and
    //    errors included. The workers took the logarithms of the values
    //    they read.
    readers.wait();
    if (chained(parts, input)) {
      for (const auto& part : parts) fp_add(part->flags);
    } else {
      read_lines(a, line_of, input, rest, nlines, nvalues, line);
      take_logarithms(a, aln, ncol, rest, nlines);
    }
    fp_add(first_logs);
  }

  // 4. The site check: the lowest failing site is reported.
  if (const int site = first_failing_site(a, nsample, ncol)) {
    if (refusal != nullptr) {
      *refusal = {};
      refusal->check = Refusal::Check::site;
      refusal->data_lines = 4L * nsample;
      refusal->variables = ncol;
      refusal->site = site;
      for (int j = 1; j <= 4; ++j) {
        refusal->lines[j - 1] = line_of[site][j];
        refusal->identifiers[j - 1] = a[site][ncol + 1][j];
      }
    }
    put_line(console.out, text(Say::sample_incorrect));
    put_text(console.out, text(Say::check_sample));
    put_i(console.out, 4, site);
    put_line(console.out, text(Say::of_input_file));
    put_line(console.out, text(Say::try_again));
    put_line(console.out, text(Say::will_stop));
    end_line(console.out);
    put_line(console.out, text(Say::press_enter_checked));
    stop_after_enter(console);
  }

  // 5. The success report and the wait.
  put_text(console.out, text(Say::sites_found));
  put_i(console.out, 4, nsample);
  end_line(console.out);
  put_text(console.out, text(Say::vars_found));
  put_i(console.out, 4, ncol);
  end_line(console.out);
  end_line(console.out);
  end_line(console.out);
  put_line(console.out, text(Say::correct));
  end_line(console.out);
  put_line(console.out, text(Say::press_enter_checked));
  wait_for_enter(console);
}

}  // namespace velmaro
