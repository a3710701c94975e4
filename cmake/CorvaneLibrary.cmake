# One helper declares every subsystem library so that all our code is built
# with the same flags. Third-party headers come in as SYSTEM includes, so
# -Werror applies only to our own code.
set(CORVANE_WARNINGS -Wall -Wextra -Wshadow -Werror)
# GCC 12 at -O3 reports -Wrestrict inside std::string's own code for plain
# concatenations (a known false positive), which would break Release builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND CORVANE_WARNINGS -Wno-restrict)
endif()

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

# corvane_folder_library(<name> DEPS <targets...>): a subsystem library made of
# every .cc file of the calling folder. A folder without sources yet gives an
# interface library, so the dependency graph can be declared up front.
function(corvane_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  if(sources)
    corvane_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()
endfunction()
