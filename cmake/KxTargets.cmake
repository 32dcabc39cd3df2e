# Helpers that let every subsystem folder build from its own sources without
# anyone editing a shared list when a file is added.

set(KX_CORE_PARTS "" CACHE INTERNAL "object libraries that make up kxcore")

# kx_core_part(<name> DEPENDS <other parts>): an object library of the .cpp
# files of the current folder, part of kxcore. <name>_usage carries its
# include path and dependencies to whoever links it.
function(kx_core_part name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name}_usage INTERFACE)
  target_include_directories(${name}_usage INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name}_usage INTERFACE Threads::Threads kxplatform)
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(${name}_usage INTERFACE ${dep}_usage)
  endforeach()
  if(sources)
    add_library(${name} OBJECT ${sources})
    target_link_libraries(${name} PUBLIC ${name}_usage)
    set(KX_CORE_PARTS ${KX_CORE_PARTS} ${name} CACHE INTERNAL "")
  endif()
endfunction()

# Build targets of groups of test executables, for the sanitizer builds that
# need not build the program: every core-labelled test, and the calculation
# tests.
add_custom_target(kx_core_tests)
add_custom_target(kx_calc_tests)

# kx_test_folder(<name> LIBS <libs> [LABEL <label>] [ENVIRONMENT <env>...]):
# one GoogleTest executable of the .cpp files of the current folder.
function(kx_test_folder name)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL core)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kxtestsupport GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_LABEL STREQUAL "core")
    add_dependencies(kx_core_tests ${name})
  endif()
  if(name STREQUAL "test_calc")
    add_dependencies(kx_calc_tests ${name})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "${ARG_ENVIRONMENT}"
    DISCOVERY_TIMEOUT 60)
endfunction()
