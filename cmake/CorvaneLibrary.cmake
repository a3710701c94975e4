# One helper declares every subsystem library so that all our code is built
# with the same flags. Third-party headers come in as SYSTEM includes, so
# -Werror applies only to our own code.
set(CORVANE_WARNINGS -Wall -Wextra -Wshadow -Werror)

function(corvane_apply_flags target)
  target_compile_options(${target} PRIVATE ${CORVANE_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# corvane_library(<name> SOURCES <files...> DEPS <targets...>)
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  corvane_apply_flags(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()
