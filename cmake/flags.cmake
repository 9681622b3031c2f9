# Every warning and floating-point flag of the project, in one place.
#
# The numbers the program prints rest on single-precision arithmetic with
# every operation rounded at once: SSE2 on every x86 build (never the x87
# unit), no contraction into fused multiply-adds, no reassociation.

set(VELMARO_FP_FLAGS -ffp-contract=off -fno-math-errno -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND VELMARO_FP_FLAGS -msse2 -mfpmath=sse)
endif()

set(VELMARO_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wdouble-promotion -Wshadow)
option(VELMARO_WERROR "Treat warnings as errors" OFF)
if(VELMARO_WERROR)
  list(APPEND VELMARO_WARNINGS -Werror)
endif()

option(VELMARO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VELMARO_TSAN "Build with ThreadSanitizer" OFF)
set(VELMARO_SANITIZE_FLAGS)
if(VELMARO_SANITIZE)
  set(VELMARO_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                             -fno-omit-frame-pointer)
elseif(VELMARO_TSAN)
  set(VELMARO_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()

function(velmaro_flags target)
  target_compile_options(${target} PRIVATE ${VELMARO_FP_FLAGS} ${VELMARO_WARNINGS}
                                           ${VELMARO_SANITIZE_FLAGS})
  target_link_options(${target} PRIVATE ${VELMARO_SANITIZE_FLAGS})
  # 32-bit Linux: the 64-bit file interfaces, so that reading a folder does
  # not fail with EOVERFLOW where the file system's entry offsets or inode
  # numbers need more than 32 bits (ext4's hashed folders under a 64-bit
  # kernel, as qemu-i386 runs the 32-bit build).
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_definitions(${target} PRIVATE _FILE_OFFSET_BITS=64)
  endif()
  target_compile_features(${target} PUBLIC cxx_std_17)
endfunction()
