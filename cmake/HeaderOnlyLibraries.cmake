# The header-only libraries the command line is built with: CLI11 (arguments) and
# nlohmann-json (JSON output), from Debian's libcli11-dev and nlohmann-json3-dev.
#
# A cross build must not search the build machine's /usr/include (its C library headers
# would stand in for MinGW's), so each library's own folder is linked into a folder of the
# build that holds nothing else.
set(ORVANE_HEADER_ONLY_ROOT "/usr/include" CACHE PATH
    "Where CLI/CLI.hpp and nlohmann/json.hpp are found")

function(orvane_header_only_library target folder probe)
  if(NOT EXISTS "${ORVANE_HEADER_ONLY_ROOT}/${probe}")
    message(FATAL_ERROR "${ORVANE_HEADER_ONLY_ROOT}/${probe} is missing: run scripts/install-deps.sh")
  endif()
  set(private_root "${CMAKE_BINARY_DIR}/header-only/${target}")
  file(MAKE_DIRECTORY "${private_root}")
  if(NOT EXISTS "${private_root}/${folder}")
    file(CREATE_LINK "${ORVANE_HEADER_ONLY_ROOT}/${folder}" "${private_root}/${folder}" SYMBOLIC)
  endif()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE "${private_root}")
endfunction()

orvane_header_only_library(orvane_cli11 CLI CLI/CLI.hpp)
orvane_header_only_library(orvane_json nlohmann nlohmann/json.hpp)
