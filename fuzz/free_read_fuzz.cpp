// Fuzz target: free-format input and the number fields.
//
// The first byte chooses the lengths of the reads (its two halves, 0 to 15,
// taken in turn); the other bytes are the text. The text is read with
// read_free until a read fails or the text ends, and every read must agree
// with the slow reference read (status, item, line, every value bit for bit)
// and raise no flag but overflow and underflow. Every token of the text goes
// through to_number and must agree with the reference number (strtof),
// flags included. Every four bytes, taken as a float's bits, are written
// with free_item, which must read back bit for bit, and with Fw.d and Iw
// fields of widths chosen by the bytes, which must match an snprintf
// reference and keep to their width.
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bits.h"
#include "platform/files.h"
#include "platform/fpenv.h"
#include "reference.h"
#include "text/fields.h"
#include "text/free_read.h"

using namespace velmaro;
using namespace velmaro::fuzz;

namespace {

constexpr unsigned reading_may_raise = fp_overflow | fp_underflow | fp_inexact;

TextIn source;  // large: static

// 1. Reads with read_free beside the reference read, to the end.
void check_reads(std::string_view text, const int lengths[2]) {
  open_memory(source, "fuzz", text.data(), text.size());
  const std::vector<std::string> lines = lines_of(text);
  std::size_t next = 0;
  for (std::size_t round = 0;; ++round) {
    check(round <= text.size() + 1, "reads make no progress");
    const int n = lengths[round % 2];
    // Exactly n floats on the heap, so that a write past them is caught.
    const std::size_t count = static_cast<std::size_t>(n);
    std::unique_ptr<float[]> got(new float[count + (n == 0)]);
    std::vector<float> want(count + 1);
    for (std::size_t k = 0; k < count; ++k) got[k] = want[k] = 1000.0f + static_cast<float>(k);
    fp_clear();
    const ReadResult r = read_free(source, got.get(), n);
    const unsigned flags = fp_flags();
    const RefRead e = ref_read(lines, next, want.data(), n);
    check(static_cast<int>(r.status) == static_cast<int>(e.status), "read status differs");
    check((flags & ~reading_may_raise) == 0, "a read raised a flag besides overflow and underflow");
    if (r.status != ReadStatus::ok) check(r.item == e.item, "item of a failed read differs");
    check(r.line == e.line, "line where the read stopped differs");
    for (std::size_t k = 0; k < count; ++k) check(same_float(got[k], want[k]), "read value differs");
    check(r.text_len >= 0 && r.text_len <= ReadResult::text_capacity, "offending text length");
    if (r.status == ReadStatus::bad_number || r.status == ReadStatus::bad_repeat)
      check(r.text_len > 0, "a bad item without its text");
    if (r.status != ReadStatus::ok) return;
  }
}

// 2. Every token through to_number beside the reference number.
void check_tokens(std::string_view text) {
  auto separator = [](char c) {
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '/' || c == '\n' || c == '\r';
  };
  std::size_t p = 0;
  for (int count = 0; p < text.size() && count < 64; ++count) {
    while (p < text.size() && separator(text[p])) ++p;
    std::size_t q = p;
    while (q < text.size() && !separator(text[q])) ++q;
    if (q == p) break;
    const std::string_view token = text.substr(p, q - p);
    p = q;
    const RefNumber want = ref_number(token);
    float got = -7.0f;
    fp_clear();
    const NumberStatus status = to_number(token, got);
    const unsigned flags = fp_flags();
    check((status == NumberStatus::ok) == want.ok, "to_number accepts what the grammar does not");
    if (!want.ok) continue;
    check(same_float(got, want.value), "to_number value differs from strtof");
    const bool overflow = !want.is_word && std::isinf(want.value);
    const float mag = std::fabs(want.value);
    const bool tiny = !want.is_word && mag < FLT_MIN;
    const bool underflow =
        tiny && (mag == 0.0f ? want.nonzero : !ref_exact(token, want.value));
    check(((flags & fp_overflow) != 0) == overflow, "overflow flag of a conversion");
    check(((flags & fp_underflow) != 0) == underflow, "underflow flag of a conversion");
    check((flags & ~reading_may_raise) == 0, "a conversion raised another flag");
  }
}

// The Fw.d field by the rules, from glibc's exact decimal conversion.
std::string reference_field_f(int w, int d, float x) {
  const std::uint32_t b = bits_of(x);
  const bool negative = has_sign(b);
  std::string t;
  if (std::isnan(x) || std::isinf(x)) {
    const int col = w <= 2 ? 0 : w == 3 ? 1 : w <= 7 ? 2 : w == 8 ? 3 : 4;
    static const char* const texts[3][5] = {{"", "Inf", "Inf", "Infinity", "Infinity"},
                                            {"", "", "-Inf", "-Inf", "-Infinity"},
                                            {"", "NaN", "NaN", "NaN", "NaN"}};
    t = texts[std::isnan(x) ? 2 : negative ? 1 : 0][col];
    if (t.empty()) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
  }
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", d, static_cast<double>(std::fabs(x)));
  t = text;
  if (d == 0) t += '.';
  if (t[0] == '0' && t[1] == '.') t.erase(0, 1);  // no digits before the point
  if (negative) t.insert(0, "-");
  if (t.size() > static_cast<std::size_t>(w)) return std::string(static_cast<std::size_t>(w), '*');
  const bool no_whole = t[negative ? 1 : 0] == '.';
  if (no_whole && t.size() < static_cast<std::size_t>(w)) t.insert(negative ? 1 : 0, "0");
  return std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
}

// 3. Floats from the bytes: free-format items and fields.
void check_fields(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at + 4 <= size && at < 256; at += 4) {
    std::uint32_t b;
    std::memcpy(&b, data + at, 4);
    const float x = from_bits(b);
    // A free-format item: exactly 16 characters, back bit for bit.
    std::unique_ptr<char[]> item(new char[free_item_width]);
    check(free_item(item.get(), x) == free_item_width, "free_item width");
    std::string_view text(item.get(), free_item_width);
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    check(first != std::string_view::npos, "free_item is blank");
    const std::string_view token = text.substr(first, last - first + 1);
    float back = 0.0f;
    check(to_number(token, back) == NumberStatus::ok, "free_item does not read back");
    check(same_float(back, x), "free_item reads back another float");
    const float mag = std::fabs(x);
    if (std::isfinite(x) && (mag == 0.0f || (mag >= 0.100000001f && mag < 1e9f)))
      check(text.substr(12) == "    " && token.find('E') == std::string_view::npos,
            "fixed free_item form");
    else if (std::isfinite(x))
      check(text[12] == 'E' && (text[13] == '+' || text[13] == '-'), "scientific free_item form");
    // The same item read with read_free from a line of its own.
    std::string line = " ";
    line.append(text);
    line += "\r\n";
    open_memory(source, "item", line.data(), line.size());
    float v = 0.0f;
    check(read_free(source, &v, 1).status == ReadStatus::ok && same_float(v, x),
          "free-format line does not read back");

    // Fw.d and Iw of widths chosen by the next bytes.
    const int w = 1 + data[(at + 4) % size] % 24;
    const int d = data[(at + 5) % size] % (w < 10 ? w : 10);
    std::unique_ptr<char[]> field(new char[static_cast<std::size_t>(w)]);
    check(field_f(field.get(), w, d, x) == w, "field_f width");
    check(std::string(field.get(), static_cast<std::size_t>(w)) == reference_field_f(w, d, x),
          "field_f differs from the reference");
    std::int32_t n;
    std::memcpy(&n, &b, sizeof n);
    check(field_i(field.get(), w, n) == w, "field_i width");
    std::string digits = std::to_string(n);
    const std::string want = digits.size() > static_cast<std::size_t>(w)
                                 ? std::string(static_cast<std::size_t>(w), '*')
                                 : std::string(static_cast<std::size_t>(w) - digits.size(), ' ') + digits;
    check(std::string(field.get(), static_cast<std::size_t>(w)) == want, "field_i differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int lengths[2] = {data[0] & 15, data[0] >> 4};
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  check_reads(text, lengths);
  check_tokens(text);
  check_fields(data, size);
  return 0;
}
