# 32-bit x86 Linux build on an x86-64 host (Debian's g++-multilib).
# The host kernel may not run 32-bit programs: tests run them under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
find_program(VELMARO_QEMU_I386 qemu-i386)
if(VELMARO_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMARO_QEMU_I386})
endif()
