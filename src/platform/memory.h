// How the system backs the program's big tables with memory.
#pragma once

#include <cstddef>

namespace velmaro {

// Asks the system to back the whole large pages within [p, p + n) with
// large pages where it offers them on request, so that filling a big table
// the first time takes a page fault every 2 MB instead of every 4 KB. Has
// no other effect, and none where the system does not offer it.
void prefer_large_pages(void* p, std::size_t n);

}  // namespace velmaro
