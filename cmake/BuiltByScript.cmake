# dravik_build_by_script(SCRIPT <scripts/ name> PLATFORM <linux|windows>
#                        PREFIX <dir> WHAT <text for the log>
#                        PRODUCTS <files under PREFIX>... [ARGS <extra arguments>...])
#
# Builds a library from Debian's source package with one of scripts/build-*
# into PREFIX, at configure time. The prefix records the hash of the script
# that built it: a configure reuses the prefix while every product is there
# and the script is unchanged, and runs the script again otherwise.
include_guard(GLOBAL)

function(dravik_build_by_script)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "SCRIPT;PLATFORM;PREFIX;WHAT" "PRODUCTS;ARGS")
  set(script "${PROJECT_SOURCE_DIR}/scripts/${arg_SCRIPT}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${script}")
  file(SHA256 "${script}" script_hash)
  set(stamp "${arg_PREFIX}/built-by-script.sha256")
  set(built "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" built)
  endif()
  set(stale FALSE)
  if(NOT built STREQUAL script_hash)
    set(stale TRUE)
  endif()
  foreach(product IN LISTS arg_PRODUCTS)
    if(NOT EXISTS "${arg_PREFIX}/${product}")
      set(stale TRUE)
    endif()
  endforeach()
  if(NOT stale)
    return()
  endif()
  message(STATUS "Building ${arg_WHAT} (${arg_PLATFORM}) into ${arg_PREFIX}")
  execute_process(
    COMMAND "${script}" --rebuild ${arg_PLATFORM} "${arg_PREFIX}" ${arg_ARGS}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/${arg_SCRIPT} failed (${status}); "
                        "its logs are in ${arg_PREFIX}.work")
  endif()
  file(WRITE "${stamp}" "${script_hash}")
endfunction()
