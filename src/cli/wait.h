// Whether the program waits for Enter before it ends.
#pragma once

namespace velmaro {

// True only when the program has its console to itself: Windows opened a
// new console for it, as when tables are dropped on it in Explorer, and the
// console would close with the results still unread. A console shared with
// the shell that started the program (2 or more processes), or none at all
// (0, and on every other system), needs no wait.
//   0 -> false    1 -> true    2 -> false
bool wait_at_end(unsigned console_process_count);

}  // namespace velmaro
