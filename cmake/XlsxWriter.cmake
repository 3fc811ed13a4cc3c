# libxlsxwriter, built by scripts/build-xlsxwriter from Debian's source package
# into a prefix of this build tree (the first configure builds it; later ones
# reuse it, until the script changes), as the imported target
# XlsxWriter::XlsxWriter. Not Debian's binary package: see the script for why.
#   DRAVIK_XLSXWRITER_PREFIX  the prefix (default: xlsxwriter/ in the build tree)
set(DRAVIK_XLSXWRITER_PREFIX "${PROJECT_BINARY_DIR}/xlsxwriter"
    CACHE PATH "Where scripts/build-xlsxwriter installs libxlsxwriter")

if(CMAKE_CROSSCOMPILING AND WIN32)
  set(_dravik_xlsxwriter_platform windows)
else()
  set(_dravik_xlsxwriter_platform linux)
endif()

include(${PROJECT_SOURCE_DIR}/cmake/BuiltByScript.cmake)
dravik_build_by_script(SCRIPT build-xlsxwriter PLATFORM ${_dravik_xlsxwriter_platform}
                       PREFIX "${DRAVIK_XLSXWRITER_PREFIX}" WHAT libxlsxwriter
                       PRODUCTS lib/libxlsxwriter.a)

# Only the prefix: never the system's libxlsxwriter, whose numbers lose bits.
find_library(DRAVIK_XLSXWRITER_LIBRARY NAMES libxlsxwriter.a
             PATHS "${DRAVIK_XLSXWRITER_PREFIX}/lib" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(DRAVIK_XLSXWRITER_INCLUDE_DIR xlsxwriter.h
          PATHS "${DRAVIK_XLSXWRITER_PREFIX}/include" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT DRAVIK_XLSXWRITER_LIBRARY OR NOT DRAVIK_XLSXWRITER_INCLUDE_DIR)
  message(FATAL_ERROR "No libxlsxwriter in ${DRAVIK_XLSXWRITER_PREFIX}; "
                      "remove that folder and configure again to rebuild it")
endif()
# The workbook's zip compression; for Windows Debian's MinGW-w64 zlib, linked
# in statically (libz.a, not the import library of zlib1.dll).
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

if(NOT TARGET XlsxWriter::XlsxWriter)
  add_library(XlsxWriter::XlsxWriter STATIC IMPORTED)
  set_target_properties(XlsxWriter::XlsxWriter PROPERTIES
    IMPORTED_LOCATION "${DRAVIK_XLSXWRITER_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${DRAVIK_XLSXWRITER_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
