# Warnings, sanitizers and the helpers every subsystem folder uses to declare
# its library, its tests, its fuzz targets and its benchmarks.

add_compile_options(-Wall -Wextra -Werror)
# Relative __FILE__ so assertion and log texts name sources the way people read them.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

if(ZN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(ZN_FUZZ)
  # Every library carries coverage counters, so a fuzz target's feedback
  # reaches the code it drives; only fuzz targets link the fuzzer itself.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(ZN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# zn_add_library(NAME DIRS dir... LINKS lib...)
# Sources are every .cpp below the listed folders, tests excluded.
function(zn_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  zn_use_library_pch(${name})
endfunction()

# Precompiled headers: the standard headers most sources parse, compiled once
# per build for the libraries and once for the test programs (each set with
# its own flags, which every user must share), in place of once per source.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them, which shows a
# header that lacks an include.
set(ZN_PCH_HEADERS
  <algorithm> <array> <atomic> <cctype> <cerrno> <chrono> <cstddef> <cstdint>
  <cstdio> <cstdlib> <cstring> <ctime> <functional> <map> <memory> <mutex>
  <span> <string> <string_view> <thread> <vector>)
set(ZN_TEST_PCH_HEADERS ${ZN_PCH_HEADERS}
  <gtest/gtest.h> <gmock/gmock.h> <condition_variable> <regex> <set>)
# With clang, which instantiates the test header's templates once, in the
# header, and where it can makes their code once too (zn_test_pch_code), the
# header also holds the other standard headers the tests use, the shared test
# helpers that need nothing but those (so every test program can link what
# their inline functions call) and the instantiations most test sources make.
# g++ would instead instantiate those again in every source.
set(ZN_TEST_PCH_CODE_HEADERS
  <deque> <filesystem> <fstream> <iostream> <list> <optional> <random>
  <sstream> <unordered_map>
  [["testing/common_instantiations.h"]] [["testing/deadline.h"]]
  [["testing/external_tools.h"]] [["testing/h248_mgc.h"]]
  [["testing/h248_transactions.h"]] [["testing/loopback.h"]]
  [["testing/read_file.h"]] [["testing/spawned_process.h"]]
  [["testing/text_count.h"]] [["testing/udp_peer.h"]])

# zn_pch_holder(NAME header...)
# An object library of no source of its own that holds a precompiled header
# for others to reuse; built only for the targets that use it.
function(zn_pch_holder name)
  set(source ${PROJECT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "")
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

# zn_use_library_pch(TARGET)
# A library's sources (the preset's flags, as the holder's) use the libraries' header.
function(zn_use_library_pch name)
  # g++ takes longer to load the header than to parse what a library's
  # source includes (measured: the armel libraries build in about two thirds
  # of the time without it).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  if(NOT TARGET zn_library_pch)
    zn_pch_holder(zn_library_pch ${ZN_PCH_HEADERS})
  endif()
  target_precompile_headers(${name} REUSE_FROM zn_library_pch)
endfunction()

# The flags of every test source. A precompiled header is used only with the
# flags it was built with, so the program holding it gets the same.
function(zn_test_flags name)
  # Most of a build's time goes to the test sources, so they are compiled
  # without optimisation; the libraries under test keep the preset's level.
  target_compile_options(${name} PRIVATE -O0)
  # Coverage counters serve only the fuzz targets, which link no test source.
  get_target_property(options ${name} COMPILE_OPTIONS)
  list(REMOVE_ITEM options -fsanitize=fuzzer-no-link)
  set_target_properties(${name} PROPERTIES COMPILE_OPTIONS "${options}")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Without the file's time inside, a precompiled header rebuilt with the
    # same contents leaves its users' compiler-cache entries valid.
    target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  target_compile_definitions(${name} PRIVATE
    ZN_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared"
    ZN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # The programs a test starts run under the emulator that runs the test.
    string(REPLACE ";" " " emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
    target_compile_definitions(${name} PRIVATE ZN_TEST_EMULATOR="${emulator}")
  endif()
endfunction()

# zn_pch_code_compiles(RESULT flag...)
# Whether clang, with these flags, compiles the code of a precompiled header
# that assigns a std::pair. clang 14, with debug info beyond line tables (the
# -g of Debug and RelWithDebInfo), emits an instantiation the header made
# twice into that object and takes the second for a clash wherever the class
# has another member of the same mangled name, as std::pair has: its
# assignments are overloads that differ only in their constraints.
function(zn_pch_code_compiles result)
  set(dir ${PROJECT_BINARY_DIR}/CMakeFiles/zn_pch_code_probe)
  file(CONFIGURE OUTPUT ${dir}/probe.hxx CONTENT
    "#include <utility>\ninline void znPchCodeProbe() { std::pair<int, int> a, b; a = b; }\n")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${ARGN} ${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION}
      ${CMAKE_CXX_COMPILE_OPTIONS_INSTANTIATE_TEMPLATES_PCH}
      -Xclang -emit-pch -x c++-header -c ${dir}/probe.hxx -o ${dir}/probe.pch
    RESULT_VARIABLE header OUTPUT_QUIET ERROR_QUIET)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${ARGN} -ffunction-sections -fdata-sections -c ${dir}/probe.pch -o ${dir}/probe.o
    RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
  if(header EQUAL 0 AND code EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# zn_test_pch_code()
# With clang, the code of the test header's inline functions and of the
# templates it instantiates is made once, into an object every test program
# links (zn_test_pch_code), rather than into the object of each test source
# that uses them: most of a test source's code generation otherwise.
function(zn_test_pch_code)
  # A multi-config generator puts the header under a folder per
  # configuration, which this object's one path cannot follow.
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_DISABLE_PRECOMPILE_HEADERS OR multi)
    return()
  endif()
  target_precompile_headers(zn_test_pch PRIVATE ${ZN_TEST_PCH_CODE_HEADERS})
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  get_target_property(options zn_test_pch COMPILE_OPTIONS)
  # clang makes the object with the presets' line tables; where it cannot,
  # each test source makes the code it uses: slower to build, but with the
  # debug info the build asked for.
  zn_pch_code_compiles(works ${flags} ${options} -fpch-codegen)
  if(NOT works)
    message(STATUS "The test programs' precompiled header's code is made in each test source: "
      "clang cannot compile it apart with these flags")
    return()
  endif()
  target_compile_options(zn_test_pch PRIVATE -fpch-codegen)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/zn_test_pch.dir)
  set(object ${dir}/cmake_pch_code.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} $<TARGET_PROPERTY:zn_test_pch,COMPILE_OPTIONS>
      -ffunction-sections -fdata-sections -c ${dir}/cmake_pch.hxx.pch -o ${object}
    DEPENDS zn_test_pch ${dir}/cmake_pch.hxx.pch
    COMMENT "Compiling the test programs' precompiled header's code"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(zn_test_pch_object DEPENDS ${object})
  add_library(zn_test_pch_code OBJECT IMPORTED GLOBAL)
  set_target_properties(zn_test_pch_code PROPERTIES IMPORTED_OBJECTS ${object})
endfunction()

# The measured seconds of the cases (cmake/test-costs.txt) as CTest reads
# them: after a program's cases are listed, each case the table holds gets
# its cost, named without the value a parameterised case's name may end
# with ("  # GetParam() = ..."), which can change from one listing to the
# next.
function(zn_test_costs_script out)
  set(table ${PROJECT_SOURCE_DIR}/cmake/test-costs.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} rows REGEX "^[0-9]")
  set(text "")
  foreach(row IN LISTS rows)
    if(row MATCHES "^([0-9]+) (.+)$")
      string(APPEND text "set([==[zn_test_cost_${CMAKE_MATCH_2}]==] ${CMAKE_MATCH_1})\n")
    endif()
  endforeach()
  string(APPEND text [=[
foreach(test IN LISTS ${zn_test_program}_TESTS)
  string(REGEX REPLACE " +#.*" "" key "${test}")
  if(DEFINED "zn_test_cost_${key}")
    set_tests_properties("${test}" PROPERTIES COST "${zn_test_cost_${key}}")
  endif()
endforeach()
]=])
  file(WRITE ${out} "${text}")
endfunction()

# How long listing a test program's cases may take: a build CI runs at the
# lowest priority beside a busy one lists them with a small share of a
# processor, and the cross build under the emulator.
set(ZN_TEST_LISTING_TIMEOUT 600)

# zn_add_suite_tests(NAME LABEL)
# A CTest test per suite of a test program, listed once it is built
# (cmake/ZnSuiteTests.cmake): a `unit` case takes a fraction of the third of
# a second of processor time that starting a sanitized program costs, so its
# suite shares one start. A program not built yet shows as a failing test.
function(zn_add_suite_tests name label)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  get_property(emulator TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D NAME=${name} -D PROGRAM=$<TARGET_FILE:${name}>
      "-D EMULATOR=${emulator}" -D LABEL=${label} -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR}
      -D TIMEOUT=${ZN_TEST_LISTING_TIMEOUT} -D OUT=${out} -P ${PROJECT_SOURCE_DIR}/cmake/ZnSuiteTests.cmake
    BYPRODUCTS ${out}
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include} "if(EXISTS [==[${out}]==])\n  include([==[${out}]==])\nelse()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# zn_add_tests(NAME DIR dir LABEL label LINKS lib...)
# One GoogleTest program per folder of *_test.cpp files; each test is a CTest
# case carrying the label (unit, process, netns, interop).
function(zn_add_tests name)
  cmake_parse_arguments(ARG "" "DIR;LABEL" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT TARGET zn_test_pch)
    zn_pch_holder(zn_test_pch ${ZN_TEST_PCH_HEADERS})
    zn_test_flags(zn_test_pch)
    target_link_libraries(zn_test_pch PRIVATE zn_testing GTest::gtest GTest::gmock Threads::Threads)
    zn_test_pch_code()
  endif()
  add_executable(${name} ${sources})
  zn_test_flags(${name})
  target_precompile_headers(${name} REUSE_FROM zn_test_pch)
  if(TARGET zn_test_pch_code)
    target_link_libraries(${name} PRIVATE zn_test_pch_code)
    # An imported object carries no rule of its own outside its folder for
    # generators other than Ninja.
    add_dependencies(${name} zn_test_pch_object)
    # The header's object holds every inline function of the headers, some
    # calling what no library defines (GoogleTest's printers of char8_t):
    # only the sections a test reaches are kept, and only they must resolve.
    target_link_options(${name} PRIVATE -Wl,--gc-sections)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(NOT ZN_TESTS OR (ZN_TEST_PROGRAMS AND NOT name MATCHES "${ZN_TEST_PROGRAMS}"))
    # Declared, so the folders' own settings for it still apply, but built
    # only when asked for by name. A build that runs a slice of the tests
    # (ThreadSanitizer, the cross build) compiles only that slice.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  add_dependencies(zn_test_programs ${name})
  # CTest starts the costliest cases first, so none is left running alone
  # at the end: each case the checked-in table of measured times holds
  # costs its seconds, in a fresh build folder too (a case with a cost of
  # its own never takes CTest's own timings). A case it does not hold yet
  # costs its label's guess: the cases that start programs take the
  # longest, the end-to-end flows most, so a new one starts early; a unit
  # suite costs nothing.
  if(ARG_LABEL STREQUAL "unit")
    zn_add_suite_tests(${name} ${ARG_LABEL})
  else()
    if(ARG_LABEL STREQUAL "e2e")
      set(cost 100)
    else()
      set(cost 10)
    endif()
    gtest_discover_tests(${name}
      PROPERTIES LABELS ${ARG_LABEL} COST ${cost}
      DISCOVERY_TIMEOUT ${ZN_TEST_LISTING_TIMEOUT})
  endif()
  get_property(script GLOBAL PROPERTY zn_test_costs_script)
  if(NOT script)
    set(script ${PROJECT_BINARY_DIR}/zn_test_costs.cmake)
    zn_test_costs_script(${script})
    set_property(GLOBAL PROPERTY zn_test_costs_script ${script})
  endif()
  set(costs ${CMAKE_CURRENT_BINARY_DIR}/${name}_costs.cmake)
  file(WRITE ${costs} "set(zn_test_program ${name})\ninclude([==[${script}]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${costs})
endfunction()

# zn_add_fuzzer(NAME SOURCE file LINKS lib... [SEEDS dir])
# A libFuzzer target, run for a fixed short time as a CTest case labelled fuzz.
# New inputs go to a folder in the build tree; the seed folder is only read.
function(zn_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE;SEEDS" "LINKS" ${ARGN})
  if(NOT ZN_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCE})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=20 -rss_limit_mb=2048 ${corpus} ${ARG_SEEDS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()

# zn_add_benchmark(NAME SOURCE file LINKS lib...)
function(zn_add_benchmark name)
  cmake_parse_arguments(ARG "" "SOURCE" "LINKS" ${ARGN})
  if(NOT ZN_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark_main)
endfunction()
