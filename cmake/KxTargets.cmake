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
# need not build the program: every core-labelled test, the calculation
# tests, and the tests whose threads ThreadSanitizer watches.
add_custom_target(kx_core_tests)
add_custom_target(kx_calc_tests)
add_custom_target(kx_tsan_tests)
# Besides the calculation tests, which run in one process: the common ones
# (the progress window's state between a worker and the window's thread),
# the kernel's (lifetimes of calculated objects), the dialogs' state and the
# wizards' core. In a ThreadSanitizer build their tests carry the label tsan
# instead of core.
set(KX_TSAN_TEST_FOLDERS test_common test_kernel test_dialogs test_wizard)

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
  if(KX_TSAN AND name IN_LIST KX_TSAN_TEST_FOLDERS)
    set(ARG_LABEL tsan)
  endif()
  add_executable(${name} ${sources})
  if(name IN_LIST KX_TSAN_TEST_FOLDERS OR name STREQUAL "test_calc")
    add_dependencies(kx_tsan_tests ${name})
  endif()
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

# kx_gui_test(<name> <target> [WINDOW_MANAGER]): the test <name> runs the
# GoogleTest program <target> in an X server of its own (scripts/run-xvfb), so
# that no two window tests share a display, under the label gui. With
# WINDOW_MANAGER openbox manages that display, as a desktop would. The test
# fails when the program's error output carries a complaint of the toolkit or
# its drawing library.
function(kx_gui_test name target)
  cmake_parse_arguments(ARG "WINDOW_MANAGER" "" "" ${ARGN})
  set(wrapper ${PROJECT_SOURCE_DIR}/scripts/run-xvfb --clean-stderr)
  if(ARG_WINDOW_MANAGER)
    list(APPEND wrapper --openbox)
  endif()
  add_test(NAME ${name} COMMAND ${wrapper} $<TARGET_FILE:${target}>)
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT 300)
endfunction()

# kx_string_table(<target> <namespace> <folder>): compiles every .txt string
# table of <folder> into one sorted table in <namespace> (kx for the kernel's
# texts) and adds it to <target>. A malformed line or an id given two
# different texts fails the build with the file and line.
function(kx_string_table target namespace folder)
  file(GLOB tables CONFIGURE_DEPENDS ${folder}/*.txt)
  list(SORT tables)
  string(REPLACE "::" "_" stem ${namespace})
  set(out ${PROJECT_BINARY_DIR}/generated/strings/${stem}_${target}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated/strings
    COMMAND kx_stringgen --namespace ${namespace} ${out} ${tables}
    DEPENDS kx_stringgen ${tables}
    COMMENT "Compiling the string tables of ${folder}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
