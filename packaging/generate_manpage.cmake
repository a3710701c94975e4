# Writes the man page: the template with the executable's own usage text
# ("corvane help") in its USAGE section, compressed for installation.
# cmake -DCORVANE_EXE=... -DTEMPLATE=... -DOUTPUT=<page.1.gz> -DVERSION=...
#       -DAPPDIR=... -P generate_manpage.cmake
foreach(var CORVANE_EXE TEMPLATE OUTPUT VERSION APPDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "generate_manpage.cmake: ${var} is not set")
  endif()
endforeach()

# An empty data directory: the help needs no engine and must not read the
# builder's own settings.
set(scratch "${OUTPUT}.d")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env CORVANE_CONFIG_DIR=${scratch} CORVANE_DISABLE_KEYRING=1
          ${CORVANE_EXE} help
  OUTPUT_VARIABLE usage
  RESULT_VARIABLE status)
file(REMOVE_RECURSE "${scratch}")
if(NOT status EQUAL 0 OR usage STREQUAL "")
  message(FATAL_ERROR "'corvane help' failed (${status}); cannot write the man page")
endif()

# roff: a backslash is an escape, a line opening with a dot or quote is a
# request, and a plain hyphen may print as a dash.
string(REPLACE "\\" "\\e" usage "${usage}")
string(REPLACE "-" "\\-" usage "${usage}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" usage "${usage}")
string(REGEX REPLACE "\n+$" "" usage "${usage}")

set(CORVANE_USAGE "${usage}")
set(CORVANE_VERSION "${VERSION}")
set(CORVANE_APPDIR "${APPDIR}")
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
configure_file("${TEMPLATE}" "${page}" @ONLY)
# -n: no name or time stamp in the header, so the build is reproducible.
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed (${status})")
endif()
