// The robust analysis of up to four variables side by side, one variable in
// each lane of the SSE2 registers: each lane's sums run in the order of
// rivada's, so each variable's results have the same bits as rivada's.
#pragma once

#include "record/analysis.h"
#include "record/capacities.h"
#include "record/design.h"
#include "robust/rivada.h"

namespace velmaro {

constexpr int lane_count = 4;

// Working storage of the lanes: every entry holds one float a lane, lane k
// for variable k. Indexed from 0, the site outermost, the analysis
// innermost (entry (i - 1) * nbatch + j - 1 is sample j of site i). About
// 7.4 MB: keep one a thread (static or on the heap), never on the stack.
struct LaneWork {
  alignas(16) float data[mlabs * mbatch * mrep][lane_count];  // the analyses
  alignas(16) float batch[mlabs * mbatch][lane_count];        // sample centres
  alignas(16) float labs[mlabs][lane_count];                  // site centres
  // The states of the level in hand, in a ring as rivada keeps them: the
  // state after pass n in slot n mod 17, its scales beside its centres.
  alignas(16) float state_centres[remembered_states + 1][mlabs * mbatch][lane_count];
  float state_scale[remembered_states + 1][lane_count];
  float start[lane_count];  // each lane's start scale, as take_lane found it
};

// Runs rivada(*d[k], *r[k], *w[k]) for k from 0 to count - 1 (count from 1
// to 4) side by side. Afterwards r[k] holds what rivada leaves there (batch,
// labs, am, mse, msb, msl, se, sb, sl, sm, smo) and w[k].level and w[k].scale how its
// levels ended and their last scales, with the same bits; w[k]'s other members are only work
// space. On entry r[k] holds anova's results for d[k], as for rivada, and
// every d[k] has the same nlabs, nbatch and nreps.
//
// Every level starts all its lanes at pass 0; a lane stops at its own end
// and stays as it is while the others go on, its lane then computing on
// zeros, which raise no floating-point flag. So the flags raised are those
// that the count runs of rivada raise.
void rivada_lanes(const Design* const d[], Anova* const r[], RobustWork* const w[], int count,
                  LaneWork& lw);

// The same in two steps, so that lane k's design is needed only while it is
// taken and one design may be filled again for the next lane (the
// bootstrap's resamples): take_lane(*d[k], *r[k], *w[k], k, lw) for k from 0
// to count - 1, in any order, then rivada_taken_lanes with a design of the
// same nlabs, nbatch and nreps (only its shape is read) gives what
// rivada_lanes(d, r, w, count, lw) gives, with the same bits and flags.
void take_lane(const Design& d, const Anova& r, RobustWork& w, int k, LaneWork& lw);
// The same with the start scale that analytical_start(d, r, w) gives, found
// by the caller another way (the bootstrap's, from the whole table's
// residuals).
void take_lane(const Design& d, const Anova& r, float start, int k, LaneWork& lw);
void rivada_taken_lanes(const Design& shape, Anova* const r[], RobustWork* const w[], int count,
                        LaneWork& lw);

}  // namespace velmaro
