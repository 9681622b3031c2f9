// The reader's parts that the split read (platform/split_read.cpp) shares:
// only the file layer's own parts use them.
#pragma once

#include "platform/files.h"

namespace velmaro {

// Empties the reader's buffer and puts it before the first line.
void reset_reader(TextIn& in);

}  // namespace velmaro
