# libxlsxwriter, built by scripts/build-xlsxwriter from Debian's source package
# into a prefix of this build tree (the first configure builds it; later ones
# reuse it), as the imported target XlsxWriter::XlsxWriter. Not Debian's binary
# package: see the script for why.
#   DRAVIK_XLSXWRITER_PREFIX  the prefix (default: xlsxwriter/ in the build tree)
set(DRAVIK_XLSXWRITER_PREFIX "${PROJECT_BINARY_DIR}/xlsxwriter"
    CACHE PATH "Where scripts/build-xlsxwriter installs libxlsxwriter")

if(CMAKE_CROSSCOMPILING AND WIN32)
  set(_dravik_xlsxwriter_platform windows)
else()
  set(_dravik_xlsxwriter_platform linux)
endif()

if(NOT EXISTS "${DRAVIK_XLSXWRITER_PREFIX}/lib/libxlsxwriter.a")
  message(STATUS "Building libxlsxwriter (${_dravik_xlsxwriter_platform}) into ${DRAVIK_XLSXWRITER_PREFIX}")
  execute_process(
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/build-xlsxwriter" ${_dravik_xlsxwriter_platform}
            "${DRAVIK_XLSXWRITER_PREFIX}"
    RESULT_VARIABLE _dravik_xlsxwriter_status)
  if(NOT _dravik_xlsxwriter_status EQUAL 0)
    message(FATAL_ERROR "scripts/build-xlsxwriter failed (${_dravik_xlsxwriter_status}); "
                        "its logs are in ${DRAVIK_XLSXWRITER_PREFIX}.work")
  endif()
endif()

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
