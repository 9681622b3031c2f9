/* Loaded into wine64 by shared_page_check.py (LD_PRELOAD): moves the
   program break, where the C library's heap grows, over 0x7ffe0000, the
   page where Wine maps Windows' shared user data. The kernel places the
   break of a 64-bit program anywhere in the gigabyte after its image, so
   without Wine's preloader, which reserves that page before the C library
   starts, the heap of the wine64 loader lies there now and then by chance.
   Says on standard error whether the break moved. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void move_break(void) {
  /* wine64 first starts its preloader (or itself again), with
     WINELOADERNOEXEC set: only that image maps the Windows memory. */
  if (getenv("WINELOADERNOEXEC") == NULL) return;
  /* Wine's own children (the server, the system processes) start plainly. */
  unsetenv("LD_PRELOAD");
  const uintptr_t page = 0x7ffe0000, past = page + 0x1000;
  const uintptr_t start = (uintptr_t)sbrk(0);
  if (start >= past) {
    fprintf(stderr, "move_break: the break starts at %#lx, beyond the page\n", (unsigned long)start);
    return;
  }
  const int moved = sbrk((intptr_t)(past - start)) != (void*)-1;
  fprintf(stderr, "move_break: the break %s over %#lx\n", moved ? "moved" : "could not move", (unsigned long)page);
}
