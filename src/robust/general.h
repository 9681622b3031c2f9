// The robust analysis of the general designs: two samples a site, each
// analysed once or twice (the three-value design, its mixes with four-value
// sites, duplicate samples alone). Double precision.
#pragma once

#include "record/general.h"

namespace velmaro {

// Huber's proposal 2 (Huber, P. J., 1981, "Robust Statistics", Wiley,
// sec. 6.4: the scale s solves sum_i psi_c(x_i / s)^2 = beta n, with
// psi_c(x) = max(-c, min(c, x)), c = 1.5 and beta = E psi_c(Z)^2 = 0.7785
// for a standard normal Z), written for the nested levels with each
// difference standardised by its own variance. With two samples a site and
// at most two analyses a sample the centres of the analytical and sampling
// levels never move (the two residuals of a pair are opposite), so each of
// these levels is one equation for its variance:
//
// 1. Analytical: d_p = y_p1 - y_p2 for the P samples analysed twice; va is
//    the root of   sum_p min(d_p^2 / (2 va), c^2) = beta P.
// 2. Sampling: e_i = m_i1 - m_i2, h_i = (1/r_i1 + 1/r_i2) / 2, so that
//    Var(e_i) = 2 (vs + h_i va); vs* is the root of
//      sum_i min(e_i^2 / (2 (vs* + h_i va)), c^2) = beta a
//    on vs* > -min_i(h_i) va (the lower end where the left side is at most
//    beta a there), vs = max(vs*, 0).
// 3. Geochemical: the site centres M_i = (m_i1 + m_i2) / 2 by the iterated
//    winsorising of the balanced analysis (median start, 1.483 times the
//    median absolute deviation, or sqrt(MS_T / k3) when that is zero;
//    bound c sqrt((a - 1) / a) s, scale sqrt(sum w^2 / (beta (a - 1))),
//    centre moved by the mean of the winsorised residuals; passes until the
//    scale changes by less than 1e-12 relative): centre am, scale s3, and
//    since Var(M_i) = vg + vs/2 + h_i va / 2,
//      vg* = s3^2 - vs*/2 - va mean_i(h_i) / 2,  vg = max(vg*, 0).
// 4. vm = vs + va, mean = am.
//
// The left side of each equation falls as the variance grows, so a
// bracketing root finder (the Illinois variant of regula falsi, with
// bisection where it stalls) solves it to 1e-12 relative: no start value or
// bound on the passes changes a result. passes[] counts the evaluations of
// each equation and the geochemical passes.
//
// On a balanced 2 x 2 table these are the fixed points of the balanced
// robust analysis (va = mse, vs* = (msb - mse) / 2, vg* = (msl - msb) / 4).
//
// Duplicate samples alone: vm is the root of
// sum_i min(e_i^2 / (2 vm), c^2) = beta a, vg = max(s3^2 - vm/2, 0), the
// analytical and sampling variances not numbers (parts_told_apart false)
// unless analytical_sd (not a number when not given) gives va = its square
// and vs = max(vm - va, 0).
//
// A table with a value that is not finite, or no site, gives figures that
// are not numbers (no pass is made); so do differences whose squares
// overflow double precision (values beyond about 1e154). One site: the geochemical figures are
// not numbers. The mean squares, degrees of freedom and k-coefficients of
// the figures stay not numbers (they belong to the classical analysis).
//
//   sites {1, 2 | 3}, {11, 12 | 13}, {21, 22 | 23}, {31, 32 | 33} (no term
//   reaches c^2): va = 1 / (2 beta) = 0.64226, vs* = 0.75 / beta = 0.96339,
//   am = 17.25, s3^2 = 500 / (3 beta), vg* = 166.104167 / beta = 213.364
//   one site: va and vs as its equations give them, vg and am's scale not
//   numbers
GeneralFigures robust_general(const GeneralTable& t, double analytical_sd);

}  // namespace velmaro
