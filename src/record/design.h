// The design arrays: one variable's values, by site, sample and analysis.
#pragma once

#include "record/capacities.h"

namespace velmaro {

// Indexed from 1; slot 0 of every dimension is spare.
struct Design {
  float data[mlabs + 1][mbatch + 1][mrep + 1];    // raw values
  float dataln[mlabs + 1][mbatch + 1][mrep + 1];  // their natural logarithms
  int nlabs = 0;   // sites in the analysis
  int nbatch = 2;  // samples a site
  int nreps = 2;   // analyses a sample
};

}  // namespace velmaro
