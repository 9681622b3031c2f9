# xxHash (Debian's libxxhash-dev; its header alone, the functions inlined)
# for the digests of the work files' blocks. The header is copied beside
# nlohmann/json's, into the build's own include folder (see json.cmake: the
# host's /usr/include is never put on a cross compiler's search path).
find_path(VELMARO_XXHASH_SOURCE xxhash.h
  PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELMARO_XXHASH_SOURCE)
  message(FATAL_ERROR "xxhash.h not found: install Debian's libxxhash-dev")
endif()
file(COPY ${VELMARO_XXHASH_SOURCE}/xxhash.h DESTINATION ${VELMARO_JSON_INCLUDE})
