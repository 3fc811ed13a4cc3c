# nlohmann-json (Debian nlohmann-json3-dev), header-only: the model files'
# reader and writer. The native build uses the package's CMake config. The
# cross build cannot put the host's /usr/include on its include path (the
# host's C library headers would shadow MinGW's), so it sees the package's
# one folder through a link of its own in the build tree.
if(TARGET nlohmann_json::nlohmann_json)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  find_path(DRAVIK_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(link_dir ${CMAKE_BINARY_DIR}/nlohmann-json-include)
  file(MAKE_DIRECTORY ${link_dir})
  if(NOT EXISTS ${link_dir}/nlohmann)
    file(CREATE_LINK ${DRAVIK_NLOHMANN_JSON_DIR}/nlohmann ${link_dir}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${link_dir}
    INTERFACE_INCLUDE_DIRECTORIES ${link_dir})
else()
  find_package(nlohmann_json 3.11 REQUIRED)
endif()
