# 64-bit Windows build with MinGW-w64 (posix threads), linked statically so
# that the .exe needs no DLL beside it. Tests run the .exe under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Called directly: /usr/bin/wine would pick a 32-bit loader where wine32 is
# installed.
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
  # Without its preloader (Debian's wine64-preloader) the loader's heap now
  # and then lies where Wine maps Windows' fixed pages, and the program ends
  # at once with status 1: tests/wine/shared_page_check.py.
  if(NOT EXISTS /usr/lib/wine/wine64-preloader)
    message(WARNING "wine64-preloader is missing: about one start in 7,000 under wine64 fails at once "
                    "(install it: scripts/setup.sh)")
  endif()
endif()
