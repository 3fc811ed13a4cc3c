# ReadStat, built by scripts/build-readstat from Debian's source package into
# a prefix of this build tree (the first configure builds it; later ones reuse
# it, until the script changes), as the imported target ReadStat::ReadStat.
# On Windows it converts texts with the project's iconv on the code page
# functions (dravik_iconv, app/core/platform/iconv/).
#   DRAVIK_READSTAT_PREFIX  the prefix (default: readstat/ in the build tree)
set(DRAVIK_READSTAT_PREFIX "${PROJECT_BINARY_DIR}/readstat"
    CACHE PATH "Where scripts/build-readstat installs ReadStat")

if(CMAKE_CROSSCOMPILING AND WIN32)
  set(_dravik_readstat_platform windows)
else()
  set(_dravik_readstat_platform linux)
endif()

include(${PROJECT_SOURCE_DIR}/cmake/BuiltByScript.cmake)
dravik_build_by_script(SCRIPT build-readstat PLATFORM ${_dravik_readstat_platform}
                       PREFIX "${DRAVIK_READSTAT_PREFIX}" WHAT ReadStat
                       PRODUCTS lib/libreadstat.a)

find_library(DRAVIK_READSTAT_LIBRARY NAMES libreadstat.a
             PATHS "${DRAVIK_READSTAT_PREFIX}/lib" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(DRAVIK_READSTAT_INCLUDE_DIR readstat.h
          PATHS "${DRAVIK_READSTAT_PREFIX}/include" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT DRAVIK_READSTAT_LIBRARY OR NOT DRAVIK_READSTAT_INCLUDE_DIR)
  message(FATAL_ERROR "No ReadStat in ${DRAVIK_READSTAT_PREFIX}; "
                      "remove that folder and configure again to rebuild it")
endif()
# .zsav's deflate; for Windows Debian's MinGW-w64 zlib, linked in statically.
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

if(WIN32 AND NOT TARGET dravik_iconv)
  add_library(dravik_iconv STATIC ${PROJECT_SOURCE_DIR}/app/core/platform/iconv/iconv_windows.cpp)
  target_include_directories(dravik_iconv PRIVATE ${PROJECT_SOURCE_DIR}
                                          INTERFACE ${PROJECT_SOURCE_DIR}/app/core/platform/iconv)
  target_link_libraries(dravik_iconv PRIVATE dravik_options)
endif()

if(NOT TARGET ReadStat::ReadStat)
  add_library(ReadStat::ReadStat STATIC IMPORTED)
  set(_dravik_readstat_links ZLIB::ZLIB)
  if(WIN32)
    list(APPEND _dravik_readstat_links dravik_iconv)
  endif()
  set_target_properties(ReadStat::ReadStat PROPERTIES
    IMPORTED_LOCATION "${DRAVIK_READSTAT_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${DRAVIK_READSTAT_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${_dravik_readstat_links}")
endif()
