# nlohmann/json (Debian's nlohmann-json3-dev, header-only) for the summary
# files and their tests.
#
# The headers are copied into a folder of the build that holds nothing
# else, and that folder is the include folder: the host's /usr/include is
# never put on a compiler's search path, which would hand a cross compiler
# (MinGW-w64) the host's C library headers. The same copy serves every
# build, native, 32-bit and Windows.
find_path(VELMARO_JSON_SOURCE nlohmann/json.hpp
  PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELMARO_JSON_SOURCE)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install Debian's nlohmann-json3-dev")
endif()
set(VELMARO_JSON_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(COPY ${VELMARO_JSON_SOURCE}/nlohmann DESTINATION ${VELMARO_JSON_INCLUDE})
