# Helpers shared by every subsystem folder.
#
# playhost_subsystem(NAME [DEPS ...] [NO_UNITY file.cpp ...] [EXTRA_DIRS dir ...]): one static library from the
# sources at the top of the folder (and detail/, and each extra sub-folder named), with the repository root on the
# include path. DEPS names every library the folder's sources include or call, each built before it; the calls are
# kept in building order for the layer test (tests/layers/).
# playhost_tests(NAME [DEPS ...] [NO_UNITY tests/file.cpp ...] [THREADED pattern ...]): one GoogleTest program from the
# folder's tests/*.cpp, run by CTest with the headless environment. THREADED names (as GoogleTest
# filter patterns) the cases that start a thread or run code another thread touches: CTest labels
# them "threads", and the program joins playhost_threaded_tests, the ThreadSanitizer run's target
# (scripts/test-tsan.sh).
# playhost_x11_test(NAME TARGET FILTER [SCREEN] [NEEDS program ...]): the cases of the test program
# TARGET that match the GoogleTest FILTER once more on a real X server (xvfb-run); left out when
# xvfb-run or a program named after NEEDS is missing.
#
# Build cost: both are unity builds (PLAYHOST_UNITY, batches of PLAYHOST_UNITY_BATCH sources), so
# the shared headers are parsed once per batch instead of once per file; a source that cannot
# share a batch (a helper of the same name in another file's anonymous namespace, a use of
# `testing::` that a project namespace named `testing` in an earlier file would capture) is named
# after NO_UNITY and compiled on its own. The test programs also share one precompiled GoogleTest
# header (playhost_test_pch).

option(PLAYHOST_UNITY "Compile each subsystem and test program in unity batches" ON)
set(PLAYHOST_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

# LP_NUM_THREADS=0: Mesa's software rasteriser draws on the calling thread. With its worker
# threads still winding down at exit, LeakSanitizer's final scan of the threads crashes now and
# then ("Tracer caught signal 11") and fails a test that passed. MESA_SHADER_CACHE_DISABLE: the
# same for the thread that writes Mesa's shader cache to disk (and tests leave no cache behind).
# intercept_tls_get_addr=0: AddressSanitizer's record of the dynamic TLS blocks (those of the
# libraries loaded at run time, here Mesa's driver and LLVM) was seen holding a block at a garbage
# address, which the final leak scan then reads: "Tracer caught signal 11" after a test passed,
# and whether it happens depends only on the program's memory layout (the length of its command
# line was enough). Without the record the whole suite runs clean and reports no leak it did not
# report before. The other options are the defaults that scripts/test.sh also sets.
set(PLAYHOST_TEST_ENV
  "SDL_VIDEODRIVER=offscreen"
  "SDL_AUDIODRIVER=dummy"
  "PLAYHOST_NOTICE=stderr"
  "LP_NUM_THREADS=0"
  "MESA_SHADER_CACHE_DISABLE=true"
  "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:intercept_tls_get_addr=0")

# A discovered test's ENVIRONMENT property keeps only the first entry of a list (the discovery
# script splits it again), so every test program is started through env(1) with the whole list;
# the same prefix runs the listing.
function(playhost_test_environment target)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "env;${PLAYHOST_TEST_ENV}")
endfunction()

function(playhost_unity target)
  if(PLAYHOST_UNITY)
    foreach(src ${ARGN})
      set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${src}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${PLAYHOST_UNITY_BATCH})
  endif()
endfunction()

function(playhost_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;NO_UNITY;EXTRA_DIRS" ${ARGN})
  # One line of the layer list: the folder, the library and what it declares.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  list(JOIN ARG_DEPS " " deps)
  set_property(GLOBAL APPEND PROPERTY PLAYHOST_LAYERS "${folder} ${name} ${deps}")
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.cpp)
  foreach(dir ${ARG_EXTRA_DIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  if(NOT srcs)
    # A folder whose first sources have not landed yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  playhost_unity(${name} ${ARG_NO_UNITY})
endfunction()

# The precompiled header every test program reuses: GoogleTest and the standard headers most
# tests take. Reuse needs the same compile flags, so the test programs keep their own
# definitions on single sources or in headers, not on the target.
function(playhost_test_pch)
  if(TARGET playhost_test_pch)
    return()
  endif()
  # An executable like the test programs, so that its header is built with their flags
  # (position-independent executable code, not shared-library code).
  file(WRITE ${PROJECT_BINARY_DIR}/playhost_test_pch.cpp "int main() { return 0; }\n")
  add_executable(playhost_test_pch EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/playhost_test_pch.cpp)
  # Every test program links the platform layer, whose usage flags (_REENTRANT from SDL) a
  # precompiled header has to be built with too.
  target_link_libraries(playhost_test_pch PRIVATE platform GTest::gtest)
  target_precompile_headers(playhost_test_pch PRIVATE
    <gtest/gtest.h> <string> <vector> <cstdint> <cstring> <functional> <memory>)
endfunction()

function(playhost_tests name)
  if(NOT PLAYHOST_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS;NO_UNITY;THREADED" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  playhost_test_pch()
  add_executable(${name}_tests ${srcs})
  target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_precompile_headers(${name}_tests REUSE_FROM playhost_test_pch)
  playhost_unity(${name}_tests ${ARG_NO_UNITY})
  playhost_test_environment(${name}_tests)
  # Listing a sanitizer build's tests can take seconds on a busy machine; the default limit of
  # five would fail the run for that alone.
  if(NOT ARG_THREADED)
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120)
    return()
  endif()
  # Two listings of the one program: the threaded cases with their label, then all the others.
  list(JOIN ARG_THREADED ":" threaded)
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_FILTER "${threaded}"
    PROPERTIES LABELS threads)
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_FILTER "-${threaded}")
  if(NOT TARGET playhost_threaded_tests)
    add_custom_target(playhost_threaded_tests)
  endif()
  add_dependencies(playhost_threaded_tests ${name}_tests)
endfunction()

# The X server's run: SDL on X11, Mesa's softpipe (it keeps the front buffer readable after a swap
# under Xvfb, where llvmpipe reads black), and the suppressions of the X libraries' own leaks.
# SCREEN gives the server a 1280 x 1024 screen, room for a whole game window.
function(playhost_x11_test name target filter)
  cmake_parse_arguments(ARG "SCREEN" "" "NEEDS" ${ARGN})
  if(NOT PLAYHOST_TESTS OR NOT TARGET ${target})
    return()
  endif()
  find_program(XVFB_RUN xvfb-run)
  if(NOT XVFB_RUN)
    return()
  endif()
  foreach(program ${ARG_NEEDS})
    find_program(PLAYHOST_X11_${program} ${program})
    if(NOT PLAYHOST_X11_${program})
      return()
    endif()
  endforeach()
  set(screen)
  if(ARG_SCREEN)
    set(screen -s "-screen 0 1280x1024x24")
  endif()
  add_test(NAME ${name}
    COMMAND ${XVFB_RUN} -a ${screen} $<TARGET_FILE:${target}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "SDL_VIDEODRIVER=x11;GALLIUM_DRIVER=softpipe;SDL_AUDIODRIVER=dummy;PLAYHOST_NOTICE=stderr;\
LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/tests/window_x11_lsan.supp")
endfunction()

# playhost_component(NAME [EXPORTS name ...] [DEPS ...] [USES component ...]): one component shared
# object from the sources at the top of the folder, built as build/bin/NAME.so (no "lib" prefix,
# so the load-list entry "NAME.dll" finds it). Only the names after EXPORTS leave it (default
# CreateInterface): everything else is hidden and a version script keeps the list; it links
# component_common and the DEPS, resolves every symbol when it is linked and binds its own symbols
# to itself. USES names the components whose interface headers it includes (for the layer test;
# nothing is linked). A CTest check compares the exported symbols with the list.
function(playhost_component name)
  cmake_parse_arguments(ARG "" "" "EXPORTS;DEPS;USES" ${ARGN})
  if(NOT ARG_EXPORTS)
    set(ARG_EXPORTS CreateInterface)
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  list(JOIN ARG_DEPS " " deps)
  list(JOIN ARG_USES " " uses)
  set_property(GLOBAL APPEND PROPERTY PLAYHOST_LAYERS
    "${folder} ${name} component_common platform ${deps} ${uses}")
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} SHARED ${srcs})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE component_common ${ARG_DEPS})
  # Plain data for its inline statics, so that unloading it really unmaps it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  endif()
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  list(JOIN ARG_EXPORTS "; " globals)
  file(WRITE ${map} "{\n  global: ${globals};\n  local: *;\n};\n")
  set(link_options -Wl,--version-script=${map} -Wl,-Bsymbolic)
  # Clang's sanitizer runtimes live in the program, not in the shared objects: there the
  # sanitizers' symbols stay open until the program provides them.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (PLAYHOST_SANITIZE OR PLAYHOST_TSAN OR PLAYHOST_FUZZ)))
    list(APPEND link_options -Wl,--no-undefined)
  endif()
  target_link_options(${name} PRIVATE ${link_options})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  if(PLAYHOST_TESTS)
    add_test(NAME ${name}_exports
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECT=$<TARGET_FILE:${name}>
        "-DEXPORTS=${ARG_EXPORTS}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
  endif()
endfunction()
