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

# The prefix records the script that built it; a changed script rebuilds it.
set(_dravik_xlsxwriter_script "${PROJECT_SOURCE_DIR}/scripts/build-xlsxwriter")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_dravik_xlsxwriter_script}")
file(SHA256 "${_dravik_xlsxwriter_script}" _dravik_xlsxwriter_script_hash)
set(_dravik_xlsxwriter_stamp "${DRAVIK_XLSXWRITER_PREFIX}/built-by-script.sha256")
set(_dravik_xlsxwriter_built "")
if(EXISTS "${_dravik_xlsxwriter_stamp}")
  file(READ "${_dravik_xlsxwriter_stamp}" _dravik_xlsxwriter_built)
endif()

if(NOT EXISTS "${DRAVIK_XLSXWRITER_PREFIX}/lib/libxlsxwriter.a"
   OR NOT _dravik_xlsxwriter_built STREQUAL _dravik_xlsxwriter_script_hash)
  message(STATUS "Building libxlsxwriter (${_dravik_xlsxwriter_platform}) into ${DRAVIK_XLSXWRITER_PREFIX}")
  execute_process(
    COMMAND "${_dravik_xlsxwriter_script}" --rebuild ${_dravik_xlsxwriter_platform}
            "${DRAVIK_XLSXWRITER_PREFIX}"
    RESULT_VARIABLE _dravik_xlsxwriter_status)
  if(NOT _dravik_xlsxwriter_status EQUAL 0)
    message(FATAL_ERROR "scripts/build-xlsxwriter failed (${_dravik_xlsxwriter_status}); "
                        "its logs are in ${DRAVIK_XLSXWRITER_PREFIX}.work")
  endif()
  file(WRITE "${_dravik_xlsxwriter_stamp}" "${_dravik_xlsxwriter_script_hash}")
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
