// How the system backs the program's big tables with memory.
#pragma once

#include <cstddef>

namespace velmaro {

// Asks the system to back the whole large pages within [p, p + n) with
// large pages where it offers them on request, so that filling a big table
// the first time takes a page fault every 2 MB instead of every 4 KB. Has
// no other effect, and none where the system does not offer it.
void prefer_large_pages(void* p, std::size_t n);

// Asks the processor to bring the memory at p into its cache ahead of a
// read: a column of a big table is read a site at a time, each site in a
// line of memory (and a page) of its own, which no prefetcher foresees.
// Never faults, and has no other effect.
inline void prefetch(const void* p) { __builtin_prefetch(p); }

// Gives the memory of the whole pages within [p, p + n) back to the system:
// a big table that is no longer needed then takes no memory while the rest
// of the run goes on. What those pages hold afterwards is unspecified (where
// they are given back, zeros), so the caller writes before reading them
// again; everything outside them is left as it is. Has no effect where the
// system does not offer it.
void release_pages(void* p, std::size_t n);

// Gives the free memory of the heap back to the system, where its allocator
// keeps what was freed (the many small blocks of a table's reading, freed
// before the big tables are filled). Changes nothing that is allocated; has
// no effect where the allocator offers no such call.
void release_free_heap();

// Lets every thread but the first allocate from one heap: an allocator that
// gives each thread a heap of its own (glibc, up to 8 a processor) keeps
// the blocks a thread freed for that thread, so that a run's memory would
// grow with its threads (at 64 threads, 70 MB against 60 MB at 12). Called
// once, before the run's threads start; has no effect where the allocator
// has one heap for all, or offers no such setting.
void share_thread_heaps();

}  // namespace velmaro
