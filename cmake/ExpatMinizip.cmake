# expat (the XML parser) and minizip's unzip (the zip archive), static, for
# the workbook reader, as the imported targets Dravik::Expat and
# Dravik::Minizip. On Linux Debian's static libraries (libexpat1-dev,
# libminizip-dev); for Windows built by scripts/build-expat-minizip from
# Debian's source packages into a prefix of the build tree (the first
# configure builds them; later ones reuse them, until the script changes).
#   DRAVIK_EXPAT_MINIZIP_PREFIX  the Windows prefix (default: expat-minizip/ in the build tree)
if(TARGET Dravik::Expat)
  return()
endif()

if(CMAKE_CROSSCOMPILING AND WIN32)
  set(DRAVIK_EXPAT_MINIZIP_PREFIX "${PROJECT_BINARY_DIR}/expat-minizip"
      CACHE PATH "Where scripts/build-expat-minizip installs expat and minizip")
  # minizip's sources come with libxlsxwriter's, which cmake/XlsxWriter.cmake
  # has unpacked beside its prefix (the script fetches them when not).
  include(${PROJECT_SOURCE_DIR}/cmake/BuiltByScript.cmake)
  dravik_build_by_script(SCRIPT build-expat-minizip PLATFORM windows
                         PREFIX "${DRAVIK_EXPAT_MINIZIP_PREFIX}" WHAT "expat and minizip"
                         PRODUCTS lib/libexpat.a lib/libminizip.a
                         ARGS "${DRAVIK_XLSXWRITER_PREFIX}.work/source")
  set(_dravik_em_paths PATHS "${DRAVIK_EXPAT_MINIZIP_PREFIX}/lib" NO_DEFAULT_PATH
                       NO_CMAKE_FIND_ROOT_PATH)
  set(_dravik_em_include_paths PATHS "${DRAVIK_EXPAT_MINIZIP_PREFIX}/include" NO_DEFAULT_PATH
                               NO_CMAKE_FIND_ROOT_PATH)
else()
  set(_dravik_em_paths "")
  set(_dravik_em_include_paths "")
endif()

# Static libraries (libexpat.a, not libexpat.so): the programs carry them.
# The Debian package links Debian's shared ones instead and depends on their
# packages, as Debian's policy asks of a library the system has (lintian
# calls a static copy of expat an embedded library).
option(DRAVIK_SHARED_EXPAT_MINIZIP
       "Link Debian's shared expat and minizip (libexpat1, libminizip1) instead of static ones" OFF)
if(DRAVIK_SHARED_EXPAT_MINIZIP AND NOT WIN32)
  set(_dravik_em_kind "shared")
  set(_dravik_expat_names expat)
  set(_dravik_minizip_names minizip)
else()
  set(_dravik_em_kind "static")
  set(_dravik_expat_names libexpat.a)
  set(_dravik_minizip_names libminizip.a)
endif()
find_library(DRAVIK_EXPAT_LIBRARY NAMES ${_dravik_expat_names} ${_dravik_em_paths})
find_path(DRAVIK_EXPAT_INCLUDE_DIR expat.h ${_dravik_em_include_paths})
find_library(DRAVIK_MINIZIP_LIBRARY NAMES ${_dravik_minizip_names} ${_dravik_em_paths})
find_path(DRAVIK_MINIZIP_INCLUDE_DIR minizip/unzip.h ${_dravik_em_include_paths})
if(NOT DRAVIK_EXPAT_LIBRARY OR NOT DRAVIK_EXPAT_INCLUDE_DIR)
  message(FATAL_ERROR "No ${_dravik_em_kind} expat (expat.h and its library): install libexpat1-dev")
endif()
if(NOT DRAVIK_MINIZIP_LIBRARY OR NOT DRAVIK_MINIZIP_INCLUDE_DIR)
  message(FATAL_ERROR
          "No ${_dravik_em_kind} minizip (minizip/unzip.h and its library): install libminizip-dev")
endif()
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

add_library(Dravik::Expat UNKNOWN IMPORTED)
set_target_properties(Dravik::Expat PROPERTIES
  IMPORTED_LOCATION "${DRAVIK_EXPAT_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${DRAVIK_EXPAT_INCLUDE_DIR}"
  # Linked statically: on Windows expat.h would otherwise declare its
  # functions as imported from a DLL.
  INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
add_library(Dravik::Minizip UNKNOWN IMPORTED)
set_target_properties(Dravik::Minizip PROPERTIES
  IMPORTED_LOCATION "${DRAVIK_MINIZIP_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${DRAVIK_MINIZIP_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
