# Release packages made by CPack: the program, README.md, the example
# tables and the page VELMARO4B_EN.html, in one folder named after the
# package.
#
#   Windows builds: VELMARO4B_EN-<version>-windows.zip
#   Linux builds:   VELMARO4B_EN-<version>-linux.tar.gz
#
# A build folder makes one program (64-bit or 32-bit), so a package that
# holds both is put together from two build folders: the program of each
# (component `program`) and the documents once (component `documents`).
# scripts/package.sh builds the four programs and names the two folders of
# each package in CPACK_INSTALL_CMAKE_PROJECTS, and the page of the
# WebAssembly build folder (component `page`) in both; `cpack` run in one
# build folder alone packs that folder's program only.

install(TARGETS velmaro RUNTIME DESTINATION . COMPONENT program)
if(VELMARO_WASM)
  install(FILES ${CMAKE_BINARY_DIR}/VELMARO4B_EN.html DESTINATION . COMPONENT page)
endif()
install(FILES README.md DESTINATION . COMPONENT documents)
install(DIRECTORY examples/ DESTINATION examples COMPONENT documents)

if(WIN32)
  set(VELMARO_PACKAGE_SYSTEM windows)
  set(CPACK_GENERATOR ZIP)
else()
  set(VELMARO_PACKAGE_SYSTEM linux)
  set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_PACKAGE_NAME VELMARO4B_EN)
set(CPACK_PACKAGE_VENDOR "VELMARO4B_EN developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Measurement uncertainty from duplicate sampling: classical and robust nested ANOVA")
set(CPACK_PACKAGE_FILE_NAME
    "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${VELMARO_PACKAGE_SYSTEM}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
