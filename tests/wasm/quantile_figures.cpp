// The classical intervals on a grid of designs, confidence levels and mean
// squares, each figure in full (its double's bits, as %a) and as the
// summary files print it (rounded to single precision, shortest text):
// built natively and for WebAssembly, whose C libraries' exp, log and pow
// (which Boost.Math's quantiles call) are not the same code. The printed
// columns must agree; the full ones show how often the doubles differ.
//
//   quantile_figures   -> one line a case: "n P | full ... | printed ..."
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

#include "intervals/classical_ci.h"

namespace {

std::uint64_t state = 0x9e3779b97f4a7c15u;
double uniform() {
  state = state * 6364136223846793005u + 1442695040888963407u;
  return static_cast<double>(state >> 11) / 9007199254740992.0;
}

std::string printed(double x) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, static_cast<float>(x));
  return std::string(text, r.ptr);
}

}  // namespace

int main() {
  const int sites[] = {1, 2, 3, 4, 5, 7, 8, 10, 12, 15, 20, 25, 30, 40, 50, 75, 100, 150, 200, 300, 500, 1000, 2000};
  const double levels[] = {50.0, 68.27, 80.0, 90.0, 95.0, 97.5, 99.0, 99.5, 99.9, 99.99};
  for (const int n : sites)
    for (const double P : levels)
      for (int k = 0; k < 12; ++k) {
        velmaro::ClassicalResult c{};
        c.mse = static_cast<float>(0.001 + 100.0 * uniform() * uniform());
        c.msb = static_cast<float>(static_cast<double>(c.mse) * (0.2 + 20.0 * uniform()));
        c.ybar = static_cast<float>(1.0 + 1000.0 * uniform());
        c.sd[3] = static_cast<float>(0.5 * (static_cast<double>(c.msb) + static_cast<double>(c.mse)));
        const velmaro::ClassicalIntervals q = velmaro::classical_intervals(c, n, 2.0, P);
        const double figures[] = {q.sd_analytical.lo,  q.sd_analytical.hi,   q.sd_sampling.lo,
                                  q.sd_sampling.hi,    q.sd_measurement.lo,  q.sd_measurement.hi,
                                  q.urel_measurement.lo, q.urel_measurement.hi, q.dof_measurement,
                                  q.k_t,               q.urel_measurement_kt};
        std::printf("%d %g |", n, P);
        for (const double x : figures) std::printf(" %a", x);
        std::printf(" |");
        for (const double x : figures) std::printf(" %s", printed(x).c_str());
        std::printf("\n");
      }
  return 0;
}
