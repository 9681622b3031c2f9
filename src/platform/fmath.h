// The natural logarithm and the power function of the analysis, and pos.
//
// Both are evaluated in double precision on the single-precision arguments
// and rounded once to single precision, which gives the correctly rounded
// result on every platform (the platforms' own single-precision functions
// differ from each other in the last bit on some arguments). The flags of
// the special cases are raised here, through single-precision operations,
// so that they are the same everywhere.
#pragma once

namespace velmaro {

// pos(x): x when above zero, otherwise +0 (NaN included).
inline float pos(float x) { return x > 0.0f ? x : 0.0f; }

// Natural logarithm: ln(+-0) is -infinity and raises divide-by-zero; of a
// value below zero NaN and raises invalid; of NaN NaN with no flag.
float log_f(float x);

// x to the power y, with the IEEE rules for the special cases.
float pow_f(float x, float y);

}  // namespace velmaro
