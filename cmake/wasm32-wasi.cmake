# WebAssembly for a WASI host (the browser page, node): Debian's clang-22,
# lld-22 and llvm-22 with the WASI C library and libc++ built for wasm32
# (wasi-libc, libc++-22-dev-wasm32, libc++abi-22-dev-wasm32,
# libclang-rt-22-dev-wasm32). No threads, no std::filesystem and no C++
# exceptions in that library: the platform room has variants for them.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-22)
set(CMAKE_CXX_COMPILER clang++-22)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
# The archiver of the same LLVM (llvm-22): an older llvm-ar found first on
# the path cannot read its bitcode, and GNU ar gives wasm-ld no index.
find_program(CMAKE_AR NAMES llvm-ar-22 REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-22 REQUIRED)
# clang-22 calls the wasm32-wasi triple by its older name (wasm32-wasip1),
# but Debian's libraries are installed under that older name: the warning
# about it is silenced. SIMD128 for the robust analysis's lanes; -fexceptions
# only so that the sources' try blocks compile (nothing unwinds: see
# src/platform/ends_wasi.cpp).
set(CMAKE_C_FLAGS_INIT "-Wno-deprecated -msimd128")
set(CMAKE_CXX_FLAGS_INIT "-Wno-deprecated -msimd128 -fexceptions")
# The program's stack: as much as the native one's 8 MiB.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-z,stack-size=8388608 -Wl,--strip-debug")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(VELMARO_WASM ON)
