#include "platform/memory.h"

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmaro {

#if defined(__linux__)
namespace {

// Gives the system's advice for the whole pages of `page` bytes (a power of
// two) within [p, p + n), where there are any.
void advise_whole_pages(void* p, std::size_t n, std::uintptr_t page, int advice) {
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t last = (start + n) & ~(page - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace
#endif

void prefer_large_pages(void* p, std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only advice: where the system declines it, the pages stay small.
  advise_whole_pages(p, n, std::uintptr_t{1} << 21, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

void release_pages(void* p, std::size_t n) {
#if defined(__linux__) && defined(MADV_DONTNEED)
  const long size = ::sysconf(_SC_PAGESIZE);
  if (size > 0) advise_whole_pages(p, n, static_cast<std::uintptr_t>(size), MADV_DONTNEED);
#else
  (void)p;
  (void)n;
#endif
}

void release_free_heap() {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

void share_thread_heaps() {
#if defined(__GLIBC__)
  // The first thread's heap and one more.
  (void)mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace velmaro
