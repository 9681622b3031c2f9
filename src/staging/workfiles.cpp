#include "staging/workfiles.h"

#include <algorithm>
#include <string>

#include "platform/bits.h"
#include "platform/memory.h"
#include "platform/worker.h"
#include "text/fields.h"
#include "text/lines.h"
#include "text/shortest.h"
#include "text/utf8.h"

namespace velmaro {

bool removed_from_stem(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return (c >= 32 && c <= 38) || (c >= 40 && c <= 47) || (c >= 58 && c <= 64) ||
         (c >= 91 && c <= 95) || (c >= 123 && c <= 125);
}

std::string_view raw_name(const char* af, const int* ikoma, int j) {
  const int start = j == 1 ? 1 : ikoma[j - 1] + 1;
  const int length = ikoma[j] - start;
  return {af + start - 1, static_cast<std::size_t>(length > 0 ? length : 0)};
}

int file_stem(std::string_view raw, char* ff) {
  int nc = 0;
  for (const char ch : raw)
    if (!removed_from_stem(ch) && nc < name_length) ff[nc++] = ch;
  return nc;
}

namespace {

char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether two stems name one file where letter case does not count (ASCII
// letters; the file systems that fold other letters too are left alone).
bool same_file(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower_case(a[i]) != lower_case(b[i])) return false;
  return true;
}

// The combined file's stem: resultsX.txt.
constexpr std::string_view combined_stem = "results";

bool taken(std::string_view stem, const std::vector<FileStem>& earlier, std::size_t count) {
  if (same_file(stem, combined_stem)) return true;
  for (std::size_t k = 0; k < count; ++k)
    if (same_file(stem, {earlier[k].text, static_cast<std::size_t>(earlier[k].length)})) return true;
  return false;
}

}  // namespace

std::vector<FileStem> file_stems(const std::vector<std::string_view>& raw, bool keep_apart) {
  std::vector<FileStem> stems(raw.size());
  for (std::size_t j = 0; j < raw.size(); ++j) {
    FileStem& s = stems[j];
    s.given_length = file_stem(raw[j], s.given);
    const std::string_view given(s.given, static_cast<std::size_t>(s.given_length));
    given.copy(s.text, given.size());
    s.length = s.given_length;
    if (!keep_apart || !taken(given, stems, j)) continue;
    for (int n = 2;; ++n) {
      // 1. The digits, and room for them: the stem cut where a character
      //    begins (a byte that is no UTF-8 continuation byte).
      const std::string digits = integer_text(n);
      std::size_t cut = std::min(given.size(), static_cast<std::size_t>(name_length) - digits.size());
      while (cut > 0 && cut < given.size() && is_continuation(static_cast<unsigned char>(given[cut]))) --cut;
      // 2. The first free one is the stem.
      const std::string candidate = std::string(given.substr(0, cut)) + digits;
      if (taken(candidate, stems, j)) continue;
      candidate.copy(s.text, candidate.size());
      s.length = static_cast<int>(candidate.size());
      s.suffix = n;
      break;
    }
  }
  return stems;
}

OwnFiles own_files(const FileStem& s) {
  OwnFiles f;
  f.kept_apart = s.suffix != 0;
  if (!f.kept_apart) return f;
  std::copy(s.given, s.given + s.given_length, f.given);
  std::copy(s.text, s.text + s.length, f.stem);
  return f;
}

void printf(const std::vector<FileStem>& stems, TextOut& control) {
  open_out(control, control_name);
  for (const FileStem& s : stems) {
    const std::string_view stem(s.text, static_cast<std::size_t>(s.length));
    put_text(control, stem);
    put_line(control, "X.TXT");
    put_text(control, stem);
    put_line(control, "P.DAT");
  }
  close_out(control);
}

namespace {

// Whether reading a free-format item of x gives x back without a flag: a
// normal number or a zero.
bool reads_back_plain(float x) {
  const std::uint32_t exponent = bits_of(x) & exponent_mask;
  return exponent != exponent_mask && (exponent != 0 || (bits_of(x) & fraction_mask) == 0);
}

}  // namespace

bool plain_site(const float* values) {
  for (int k = 0; k < 4; ++k)
    if (!reads_back_plain(values[k])) return false;
  return true;
}

bool format_block(const MeasurementTable& t, int j, int first, int last, char* text) {
  bool plain = true;
  char* p = text;
  for (int i = first; i <= last; ++i) {
    prefetch_site(t, j, i + prefetch_distance);
    const float* w = &t[i][j][1];
    plain = plain && plain_site(w);
    p += free_floats(p, w, 4);
    *p++ = '\r';
    *p++ = '\n';
  }
  return plain;
}

namespace {

// Block b of column j of t for nsample sites: its lines into `text` (the
// column's text), its digest and whether it reads back plain into `blocks`.
void format_digested_block(const MeasurementTable& t, int j, int nsample, int b, char* text, BlockDigests& blocks) {
  const int first = b * site_block + 1;
  const int last = std::min(first + site_block - 1, nsample);
  char* at = text + static_cast<std::size_t>(first - 1) * written_line_width;
  blocks.plain[b] = format_block(t, j, first, last, at);
  blocks.digest[b] = digest_of(at, static_cast<std::size_t>(last - first + 1) * written_line_width);
}

int blocks_of(int nsample) { return (nsample + site_block - 1) / site_block; }

}  // namespace

void format_digested(const MeasurementTable& t, int j, int nsample, char* text, BlockDigests& blocks) {
  for (int b = 0; b < blocks_of(nsample); ++b) format_digested_block(t, j, nsample, b, text, blocks);
}

namespace {

// A variable's lines are formatted in parts, a block of sites each: the
// values' blocks, then the logarithms' blocks.
void format_part(const MeasurementTable& a, const MeasurementTable& aln, int j, int nsample, int part,
                 WriteBuffer& lines, WrittenDigests& digests) {
  const int blocks = blocks_of(nsample);
  if (part < blocks) format_digested_block(a, j, nsample, part, lines.values[0], digests.values[j]);
  else format_digested_block(aln, j, nsample, part - blocks, lines.logs[0], digests.logs[j]);
}

}  // namespace

void printe(const MeasurementTable& a, const MeasurementTable& aln, int nsample, int ncol, const char* af,
            const int* ikoma, TextOut& anov, TextOut& anovln, ValueLines& value_lines, WrittenDigests& digests,
            WorkerPool& pool) {
  WriteBuffer* const write_buffer = value_lines.write_buffer;
  // While this thread writes a variable's lines, the workers format the
  // next variable's lines part by part; this thread then takes the parts
  // that are left, so none waits long for the others.
  PartClaims claims;
  const auto format_claimed = [&a, &aln, nsample, &claims, &digests](int j, WriteBuffer& lines) {
    for (int part; claims.claim(part);) format_part(a, aln, j, nsample, part, lines, digests);
  };
  const int parts = 2 * blocks_of(nsample);
  // A few workers keep up with the writing: more would only be woken for
  // parts the others have already taken.
  const int helpers = std::min(pool.threads(), 3);
  if (ncol >= 1)
    share_parts(pool, parts, [&](int part) { format_part(a, aln, 1, nsample, part, write_buffer[0], digests); });
  for (int j = 1; j <= ncol; ++j) {
    const int now = (j - 1) % 2;
    claims.reset(parts);
    TaskGroup formatter(pool);
    if (j < ncol)
      for (int t = 0; t < std::max(1, helpers); ++t)
        formatter.start([&format_claimed, write_buffer, j, now] { format_claimed(j + 1, write_buffer[1 - now]); });
    // 1. The name line, its first 20 characters, to both files.
    const std::string_view name = raw_name(af, ikoma, j).substr(0, name_length);
    put_line(anov, name);
    put_line(anovln, name);
    // 2. One line of the four values a site, each with its line end,
    //    straight from where they were formatted: the variable's lines to
    //    this file here and to the other one by a worker at the same time,
    //    where a worker is left beside the helpers (else to the other one
    //    after this one: a helper would only be kept from formatting, as
    //    on two processors, where both are busy anyway). A failed write
    //    ends the run here, this file's first where both fail; the other
    //    file may then hold this variable's lines too.
    const std::size_t lines = static_cast<std::size_t>(nsample) * written_line_width;
    TaskGroup writer(pool);
    const bool beside = pool.threads() > helpers;
    int logs_error = 0;
    if (beside)
      writer.start([&anovln, &logs_error, write_buffer, now, lines] {
        logs_error = put_through_quietly(anovln, write_buffer[now].logs[0], lines);
      });
    put_through(anov, write_buffer[now].values[0], lines);
    if (!beside) put_through(anovln, write_buffer[now].logs[0], lines);
    if (j < ncol) format_claimed(j + 1, write_buffer[1 - now]);
    formatter.wait();
    writer.wait();
    if (logs_error != 0) write_failed(anovln, logs_error);
  }
  // The lines are formatted again for each variable before they are
  // written: their memory goes back to the system for the rest of the run.
  release_pages(&value_lines, sizeof value_lines);
}

}  // namespace velmaro
