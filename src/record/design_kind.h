// The designs a variable's values can make.
#pragma once

namespace velmaro {

enum class DesignKind {
  balanced,    // every site 2 samples x 2 analyses
  extended,    // every site b samples x r analyses, 2..5 each, not 2 x 2
  unbalanced,  // every site 2 samples of 1 or 2 analyses, not all with 2
  duplicates,  // every site 2 samples of 1 analysis
};

}  // namespace velmaro
